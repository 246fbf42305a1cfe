// The custom wizard's Digital ICE/ROC/GEM page (template 3051) over mainui::WizardIcePageModel:
// three check boxes with the main window's icons, the GEM level's slider and number box.
#pragma once

#include "app/main/models/wizard_ice_page_model.h"
#include "app/qt/wizard/wizard_sheet.h"

class QCheckBox;
class QLineEdit;
class QSlider;

namespace pexora::app {

class CWizardIcePage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CWizardIcePage(core::CoreContext& context, mainui::CWizardSetting& setting, QWidget* parent = nullptr);

    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return leave(model_.OnWizardNext(sheet)); }
    int OnWizardBack(ui::WizardSheetModel& sheet) override { return leave(model_.OnWizardBack(sheet)); }

    const mainui::WizardIcePageModel& Model() const { return model_; }

private:
    void showModel();
    int leave(int answer);

    mainui::WizardIcePageModel model_;
    QCheckBox *ice_ = nullptr, *roc_ = nullptr, *gem_ = nullptr;
    QSlider* slider_ = nullptr;
    QLineEdit* level_ = nullptr;
};

} // namespace pexora::app
