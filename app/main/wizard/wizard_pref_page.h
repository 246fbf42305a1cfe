// The custom wizard's preferences page (template 3050) over mainui::WizardPrefPageModel.
#pragma once

#include "app/main/models/wizard_pref_page_model.h"
#include "app/qt/wizard/wizard_sheet.h"

namespace pexora::app {

class CWizardPrefPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CWizardPrefPage(core::CoreContext& context, core::CScanner& scanner, mainui::CWizardSetting& setting,
                    QWidget* parent = nullptr);

    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    const mainui::WizardPrefPageModel& Model() const { return model_; }

private:
    // The controls into the model, and the model into the controls.
    void readControls();
    void showModel();

    mainui::WizardPrefPageModel model_;
};

} // namespace pexora::app
