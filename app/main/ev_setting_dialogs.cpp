/*
 * Saves and loads named exposure settings through two dialogs, with the file work done by the
 * mainui functions. Each accept() checks its input and closes the dialog only when the file was
 * written or read; otherwise it returns and the user can try again. The caller's name and the
 * loaded values are therefore set last, just before closing. The load dialog rebuilds its list
 * after each deletion.
 */
#include "app/main/ev_setting_dialogs.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/core/core_context.h"
#include "app/core/util/text_utils.h"
#include "app/main/models/ev_settings.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {

namespace {

constexpr int kOkButton = 1, kCancelButton = 2;
constexpr int kBadNameMessage = 9101;
constexpr int kOverwriteMessage = 9102;
constexpr int kWriteFailedMessage = 9096;
constexpr int kReadFailedMessage = 9095;

// ok stays null when the template has no such button, so callers test it. Connecting
// &QDialog::accept still runs the derived dialog's override, since the call is virtual.
void buildButtons(QDialog& dialog, QPushButton*& ok) {
    ok = qt::Control<QPushButton>(dialog, kOkButton);
    if (ok) QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (auto* cancel = qt::Control<QPushButton>(dialog, kCancelButton))
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

} // namespace

CEVSaveDialog::CEVSaveDialog(core::CoreContext& context, std::string& name, const core::CExposureAdjust& values,
                             QWidget* parent)
    : QDialog(parent), context_(context), name_(name), values_(values) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kEVSaveTemplate)) qt::BuildDialog(*this, *dialogTemplate);
    buildButtons(*this, ok_);
    box_ = qt::Control<QLineEdit>(*this, kEVNameBox);
    if (box_) {
        // The limit is set before the text, so a longer starting name is cut to fit.
        box_->setMaxLength(static_cast<int>(mainui::kEvSettingNameMaximum));
        box_->setText(QString::fromStdString(name_));
        if (ok_) {
            // Set by hand once, because the signal is connected after setText and misses the
            // starting text.
            ok_->setEnabled(!box_->text().isEmpty());
            connect(box_, &QLineEdit::textChanged, ok_, [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
        }
    }
}

void CEVSaveDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (box_) {
        box_->setFocus();
        // With the whole name selected, the first key typed replaces it.
        box_->selectAll();
    }
}

void CEVSaveDialog::accept() {
    if (!box_ || box_->text().isEmpty()) return;
    const std::string name = box_->text().toStdString();
    // Made before the existence check and the write, which both work with the stored settings.
    mainui::MakeEVSettingFolder(context_);
    if (core::HasInvalidNameChars(name)) {
        context_.ShowMessage(kBadNameMessage);
        return;
    }
    // The question is asked only when the name is taken; Cancel goes back to the open dialog with
    // nothing written.
    if (mainui::EVSettingExists(context_, name) &&
        context_.ShowMessage(kOverwriteMessage, core::kBoxOkCancel) == core::kAnswerCancel)
        return;
    // A failed write leaves the earlier file as it was; the user may try another name.
    if (!mainui::WriteEVSetting(context_, name, values_)) {
        context_.ShowMessage(kWriteFailedMessage);
        return;
    }
    // The caller's string changes only after a successful write.
    name_ = name;
    QDialog::accept();
}

CEVLoadDialog::CEVLoadDialog(core::CoreContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kEVLoadTemplate)) qt::BuildDialog(*this, *dialogTemplate);
    buildButtons(*this, ok_);
    list_ = qt::Control<QListWidget>(*this, kEVNameList);
    // Goes through accept(), so a double click meets the same checks as OK.
    if (list_) connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    installEventFilter(this);
    // Key events go to the focused widget, so every child built from the template needs the filter
    // as well.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    Refill();
}

void CEVLoadDialog::Refill() {
    if (!list_) return;
    list_->clear();
    for (const std::string& name : mainui::ListEVSettings(context_)) list_->addItem(QString::fromStdString(name));
    const bool any = list_->count() > 0;
    // Selection returns to the top after each refill: deleting the third of three names selects
    // the first.
    if (any) list_->setCurrentRow(0);
    if (ok_) ok_->setEnabled(any);
    if (!any) list_->setFocus();
}

void CEVLoadDialog::DeleteSelected() {
    // A list's current item can be unselected, so both are tested before a file is deleted.
    if (!list_ || !list_->currentItem() || !list_->currentItem()->isSelected()) return;
    if (mainui::DeleteEVSetting(context_, list_->currentItem()->text().toStdString())) Refill();
}

bool CEVLoadDialog::eventFilter(QObject* watched, QEvent* event) {
    // The Delete key anywhere in the dialog deletes the chosen setting, and goes nowhere else.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CEVLoadDialog::accept() {
    if (!list_ || !list_->currentItem() || !list_->currentItem()->isSelected()) return;
    const auto values = mainui::ReadEVSetting(context_, list_->currentItem()->text().toStdString());
    if (!values) {
        context_.ShowMessage(kReadFailedMessage);
        return;
    }
    // Reached only when the read gave a value; until then Values() returns what it held before.
    values_ = *values;
    QDialog::accept();
}

} // namespace pexora::app
