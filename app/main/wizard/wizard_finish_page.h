// The custom wizard's last page (template 3054) over mainui::WizardFinishPageModel: the group and
// the text of the current mode, and "保存", which names the setting in the save dialog and stores
// it.
#pragma once

#include "app/main/models/wizard_finish_page_model.h"
#include "app/qt/wizard/wizard_sheet.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace pexora::app {

class CWizardFinishPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CWizardFinishPage(core::CoreContext& context, mainui::CWizardSetting& setting, qt::HelpTextTable* helpTexts,
                      QWidget* parent = nullptr);

    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return model_.OnWizardNext(sheet); }
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    mainui::WizardFinishPageModel& Model() { return model_; }

private:
    void showMode();
    void save();

    core::CoreContext& context_;
    mainui::WizardFinishPageModel model_;
    QGroupBox* group_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace pexora::app
