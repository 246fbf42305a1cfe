// The custom wizard's exposure page (template 2427) over mainui::WizardExposurePageModel: a slider
// and a box for master, red, green and blue, the reset button, and the load button, whose dialog
// of named exposure settings gives the page all four values.
#pragma once

#include "app/main/models/wizard_exposure_page_model.h"
#include "app/qt/wizard/wizard_sheet.h"

namespace pexora::app {

class CWizardExposurePage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CWizardExposurePage(core::CoreContext& context, mainui::CWizardSetting& setting, QWidget* parent = nullptr);

    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return model_.OnWizardNext(sheet); }
    int OnWizardBack(ui::WizardSheetModel& sheet) override { return model_.OnWizardBack(sheet); }

    const mainui::WizardExposurePageModel& Model() const { return model_; }

private:
    void showModel();

    mainui::WizardExposurePageModel model_;
};

} // namespace pexora::app
