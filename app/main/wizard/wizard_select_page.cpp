/*
 * Lists the model's entries and passes selection and deletion to it along with the active sheet.
 * Both handlers do nothing until OnSetActive has supplied that sheet, which is kept as a plain
 * pointer and must outlive its use here.
 */
#include "app/main/wizard/wizard_select_page.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/qt/dialog_builder.h"

namespace pexora::app {

CWizardSelectPage::CWizardSelectPage(core::CoreContext& context, mainui::CWizardSetting& setting, QWidget* parent)
    : CWizardPage(mainui::kWizardSelectTemplate, parent), model_(context, setting) {
    list_ = qt::Control<QListWidget>(*this, mainui::kWizardSettingList);
    delete_ = qt::Control<QPushButton>(*this, mainui::kWizardDeleteButton);
    if (!list_ || !delete_) return;
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Refilling the list also changes the current row. showing_ keeps those interim rows from
        // reaching Select as if the user had picked them.
        if (!sheet_ || showing_) return;
        model_.Select(row, *sheet_);
        delete_->setEnabled(model_.DeleteEnabled());
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (!sheet_) return;
        model_.Delete(*sheet_);
        showModel();
    });
}

void CWizardSelectPage::OnSetActive(ui::WizardSheetModel& sheet) {
    sheet_ = &sheet;
    model_.OnSetActive(sheet);
    showModel();
}

int CWizardSelectPage::OnWizardNext(ui::WizardSheetModel& sheet) { return model_.OnWizardNext(sheet); }

void CWizardSelectPage::showModel() {
    if (!list_ || !delete_) return;
    showing_ = true;
    list_->clear();
    for (const std::string& entry : model_.Entries()) list_->addItem(QString::fromStdString(entry));
    list_->setCurrentRow(model_.Selection());
    // A negative selection means no entry is chosen, so no highlight may remain either.
    if (model_.Selection() < 0) list_->clearSelection();
    showing_ = false;
    delete_->setEnabled(model_.DeleteEnabled());
}

} // namespace pexora::app
