// The custom wizard's first page (template 2065) over mainui::WizardSelectPageModel: the list of
// "新規" and the stored settings, and the delete button, enabled while a stored one is chosen.
#pragma once

#include "app/main/models/wizard_select_page_model.h"
#include "app/qt/wizard/wizard_sheet.h"

class QListWidget;
class QPushButton;

namespace pexora::app {

class CWizardSelectPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CWizardSelectPage(core::CoreContext& context, mainui::CWizardSetting& setting, QWidget* parent = nullptr);

    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;

    const mainui::WizardSelectPageModel& Model() const { return model_; }

private:
    void showModel();

    mainui::WizardSelectPageModel model_;
    ui::WizardSheetModel* sheet_ = nullptr;   // the sheet that made the page active
    QListWidget* list_ = nullptr;
    QPushButton* delete_ = nullptr;
    bool showing_ = false;
};

} // namespace pexora::app
