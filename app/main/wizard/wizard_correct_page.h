// The custom wizard's image-correction page (template 3053) over mainui::WizardCorrectPageModel.
// The job button opens the correction-job selection on the chosen frame's cached preview.
#pragma once

#include "app/main/models/wizard_correct_page_model.h"
#include "app/qt/wizard/wizard_sheet.h"

namespace pexora::app {

class CWizardCorrectPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CWizardCorrectPage(core::CoreContext& context, mainui::CWizardSetting& setting, QWidget* parent = nullptr);

    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    const mainui::WizardCorrectPageModel& Model() const { return model_; }

private:
    void chooseJob(core::CoreContext& context, const mainui::CWizardSetting& setting);
    void readControls();
    void showModel();

    mainui::WizardCorrectPageModel model_;
};

} // namespace pexora::app
