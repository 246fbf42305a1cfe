/*
 * Asks for a setting's name and closes with OK only when the model agrees. Each change of the text
 * goes to the model, which decides whether OK is enabled. Both ways of closing store the window's
 * place before the base class ends the dialog.
 */
#include "app/main/wizard/wizard_set_save_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "app/core/core_context.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"

namespace pexora::app {

namespace {

constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;

// Takes no character beyond the limit; characters are counted as such, not as UTF-16 units.
class CharacterLimit final : public QValidator {
public:
    CharacterLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    State validate(QString& input, int&) const override {
        // A character outside the basic plane takes two UTF-16 units but counts once here, so 27
        // of them pass a limit of 27 although the string's size is 54. An empty text is acceptable
        // too; refusing it is left to the OK button's state.
        return input.toUcs4().size() <= limit_ ? Acceptable : Invalid;
    }

private:
    int limit_;
};

} // namespace

CWizardSetSaveDialog::CWizardSetSaveDialog(core::CoreContext& context, std::string& name, QWidget* parent)
    : QDialog(parent), context_(context), model_(context, name) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(mainui::kWizardSaveTemplate))
        qt::BuildDialog(*this, *dialogTemplate);
    edit_ = qt::Control<QLineEdit>(*this, mainui::kWizardSaveNameEdit);
    ok_ = qt::Control<QPushButton>(*this, kOkButton);
    auto* cancel = qt::Control<QPushButton>(*this, kCancelButton);
    if (!edit_ || !ok_ || !cancel) return;

    edit_->setValidator(new CharacterLimit(mainui::kWizardNameCharacters, edit_));
    edit_->setText(QString::fromStdString(model_.Name()));
    // The text was set before textChanged was connected, so the button's first state has to be set
    // by hand.
    ok_->setEnabled(model_.OkEnabled());
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.SetName(text.toStdString());
        ok_->setEnabled(model_.OkEnabled());
    });
    connect(ok_, &QPushButton::clicked, this, &CWizardSetSaveDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CWizardSetSaveDialog::reject);
    qt::RestoreWindowRect(*this, context_.GetPreferences(), mainui::kWizardSaveWindowSlot);
}

void CWizardSetSaveDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!edit_) return;
    edit_->setFocus(Qt::OtherFocusReason);
    // With the whole name selected, typing replaces it.
    edit_->selectAll();
}

void CWizardSetSaveDialog::accept() {
    // Enter reaches here too while OK cannot be pressed.
    if (!ok_ || !ok_->isEnabled() || !model_.Ok()) return;
    qt::SaveWindowRect(*this, context_.GetPreferences(), mainui::kWizardSaveWindowSlot);
    QDialog::accept();
}

// Escape and the window's close button also end here, so the place is kept for them as well.
void CWizardSetSaveDialog::reject() {
    qt::SaveWindowRect(*this, context_.GetPreferences(), mainui::kWizardSaveWindowSlot);
    QDialog::reject();
}

} // namespace pexora::app
