/*
 * Edits the black and white target colours in six text boxes, with the model checking the texts
 * and holding the values. Leaving a box sends all the texts to the model, which either reports an
 * error or supplies the texts to show. OK first forces that leaving step, then asks the model for
 * the final result and writes both caller's values together. Two flags tie this up: checking_
 * silences focus changes caused by an error message, and leaveFailed_ tells accept() that an error
 * was already shown.
 */
#include "app/main/eyedropper_dialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/core/core_context.h"
#include "app/core/film/film_codes.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"

namespace pexora::app {

using namespace mainui;

namespace {

// boxes_ uses the same index as this array, so boxes_[i] is the control kBoxIds[i].
constexpr std::array<int, 6> kBoxIds{kBlackRedBox, kBlackGreenBox, kBlackBlueBox, kWhiteRedBox, kWhiteGreenBox, kWhiteBlueBox};
constexpr int kOkButton = 1, kCancelButton = 2;

bool colourFilm(core::CoreContext& context) {
    return core::IsColorFilmType(context.GetCurrentFilmType(), context.currentScanner);
}

} // namespace

CEyedropperDialog::CEyedropperDialog(core::CoreContext& context, std::uint32_t& black, std::uint32_t& white, QWidget* parent)
    : QDialog(parent), context_(context), black_(black), white_(white), model_({black, white}, colourFilm(context)) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kEyedropperTemplate)) qt::BuildDialog(*this, *dialogTemplate);
    for (std::size_t i = 0; i < kBoxIds.size(); ++i) {
        boxes_[i] = qt::Control<QLineEdit>(*this, kBoxIds[i]);
        if (boxes_[i]) boxes_[i]->installEventFilter(this);
    }
    // Hidden boxes stay in boxes_, so their texts are still filled in and read like the others.
    for (int id : model_.HiddenControls())
        if (QWidget* control = qt::FindControl(*this, id)) control->hide();
    if (auto* ok = qt::Control<QPushButton>(*this, kOkButton)) connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    if (auto* cancel = qt::Control<QPushButton>(*this, kCancelButton))
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowBoxes();
}

void CEyedropperDialog::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        qt::RestoreWindowRect(*this, context_.GetPreferences(), core::pref::kSlotEyedropper);
    }
    QDialog::showEvent(event);
}

void CEyedropperDialog::ShowBoxes() {
    for (std::size_t i = 0; i < kBoxIds.size(); ++i) {
        if (!boxes_[i]) continue;
        const QString text = QString::fromStdString(model_.BoxText(kBoxIds[i]));
        // setText moves the cursor and drops the selection and undo history, so a box that already
        // matches is left alone.
        if (boxes_[i]->text() != text) boxes_[i]->setText(text);
    }
}

bool CEyedropperDialog::ShowError(const std::optional<FieldError>& error) {
    if (!error) return false;
    // The message and the focus handed back take the focus from a box: no leaving of its own.
    checking_ = true;
    context_.messages().Show(FieldErrorMessage(*error, context_.strings()));
    if (auto* bad = qt::Control<QLineEdit>(*this, error->controlId)) {
        bad->setFocus();
        bad->selectAll();
    }
    // Cleared only after setFocus, which can itself send a FocusOut to another box.
    checking_ = false;
    return true;
}

void CEyedropperDialog::BoxLeft(int boxId) {
    if (checking_) return;
    for (std::size_t i = 0; i < kBoxIds.size(); ++i)
        if (boxes_[i]) model_.SetBoxText(kBoxIds[i], boxes_[i]->text().toStdString());
    const QWidget* cancel = qt::FindControl(*this, kCancelButton);
    // Qt has already recorded the new focus widget when FocusOut arrives, so this tells the model
    // whether the user is heading for Cancel.
    const bool focusToCancel = cancel && QApplication::focusWidget() == cancel;
    leaveFailed_ = ShowError(model_.BoxLeft(boxId, focusToCancel));
    // After an error the boxes keep what the user typed, so it can be corrected.
    if (!leaveFailed_) ShowBoxes();
}

bool CEyedropperDialog::eventFilter(QObject* watched, QEvent* event) {
    // A popup such as the box's context menu takes the focus only for a while and does not count
    // as leaving.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        if (auto* box = qobject_cast<QLineEdit*>(watched)) BoxLeft(qt::ControlId(*box));
    // The event is passed on, because the line edit needs its own FocusOut handling.
    return QDialog::eventFilter(watched, event);
}

void CEyedropperDialog::accept() {
    // The focus goes to OK first, so a box being left is handled before everything is read; a
    // box that failed there keeps the dialog open without a second message.
    leaveFailed_ = false;
    // setFocus delivers FocusOut before it returns, so BoxLeft() has already set leaveFailed_ for
    // the next line. If OK had the focus already, no box is left and the flag stays false.
    if (auto* ok = qt::FindControl(*this, kOkButton)) ok->setFocus();
    if (leaveFailed_) return;
    for (std::size_t i = 0; i < kBoxIds.size(); ++i)
        if (boxes_[i]) model_.SetBoxText(kBoxIds[i], boxes_[i]->text().toStdString());
    const EyedropperValuesModel::OkResult result = model_.Ok();
    // Neither colour is written when the model reports an error, so the caller never gets one new
    // value and one old.
    if (ShowError(result.error)) return;
    black_ = result.targets.black;
    white_ = result.targets.white;
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotEyedropper);
    QDialog::accept();
}

void CEyedropperDialog::reject() {
    model_.Cancel();
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotEyedropper);
    QDialog::reject();
}

} // namespace pexora::app
