/*
 * Shows the caption, text and save button that the model gives for its current mode, and stores
 * the setting on request. showMode follows the model calls for activation and for going back, so
 * the controls match the mode those calls leave.
 */
#include "app/main/wizard/wizard_finish_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/main/wizard/wizard_set_save_dialog.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {

CWizardFinishPage::CWizardFinishPage(core::CoreContext& context, mainui::CWizardSetting& setting,
                                     qt::HelpTextTable* helpTexts, QWidget* parent)
    : CWizardPage(mainui::kWizardFinishTemplate, parent), context_(context), model_(context, setting, helpTexts) {
    group_ = qt::Control<QGroupBox>(*this, mainui::kWizardFinishGroup);
    text_ = qt::Control<QLabel>(*this, mainui::kWizardFinishText);
    save_ = qt::Control<QPushButton>(*this, mainui::kWizardSaveButton);
    if (save_) connect(save_, &QPushButton::clicked, this, &CWizardFinishPage::save);
}

void CWizardFinishPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    showMode();
}

int CWizardFinishPage::OnWizardBack(ui::WizardSheetModel& sheet) {
    const int answer = model_.OnWizardBack(sheet);
    // Going back can change the mode while the page stays up, so it is redrawn before the sheet
    // gets the answer.
    showMode();
    return answer;
}

void CWizardFinishPage::showMode() {
    if (group_) group_->setTitle(QString::fromStdString(model_.GroupCaption()));
    if (text_) text_->setText(QString::fromStdString(model_.Text()));
    if (save_) save_->setVisible(model_.SaveShown());
}

void CWizardFinishPage::save() {
    // The dialog takes the setting's name by reference and puts the entered one there, so Save
    // must wait until it is accepted. Cancelling stores nothing.
    CWizardSetSaveDialog dialog(context_, model_.Setting().name, window());
    if (dialog.exec() == QDialog::Accepted) model_.Save();
}

} // namespace pexora::app
