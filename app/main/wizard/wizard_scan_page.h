// The custom wizard's scan page (template 3052) over mainui::WizardScanPageModel: the automatic
// trimming switch with its inside/outside choice, and the size panel (its own template 3033,
// control id 3033) over the place the hidden static 2389 keeps for it, editing the chosen frame.
#pragma once

#include "app/main/models/wizard_scan_page_model.h"
#include "app/qt/wizard/wizard_sheet.h"

class QCheckBox;
class QRadioButton;

namespace pexora::app {

class CSizePanel;

class CWizardScanPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CWizardScanPage(core::CoreContext& context, mainui::CWizardSetting& setting, QWidget* parent = nullptr);

    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    const mainui::WizardScanPageModel& Model() const { return model_; }
    CSizePanel& SizePanel() const { return *panel_; }

private:
    void readControls();
    void showModel();

    mainui::WizardScanPageModel model_;
    QCheckBox* autoTrim_ = nullptr;
    QRadioButton* inside_ = nullptr;
    QRadioButton* outside_ = nullptr;
    CSizePanel* panel_ = nullptr;
};

} // namespace pexora::app
