/*
 * Ties the sliders and edits of a dialog template to a palette model. Input goes one way: the
 * event filter and the slider signals pass positions and texts to the model, and a timer polls it
 * so that it can write what is pending. The way back is ShowModel, called by the model through a
 * callback whenever its values are to be shown. Two flags, confirming_ and hiding_, keep a loss of
 * focus caused by the window itself from reading the fields again.
 */
#include "app/main/palettes/palette_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

#include "app/core/core_context.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/device_wait.h"
#include "app/qt/dib_draw.h"
#include "app/qt/display.h"

namespace pexora::app {

namespace {

constexpr const char* kHeldProperty = "paletteSliderHeld";

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The keys that move a slider.
bool IsSliderKey(int key) {
    switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// A property that was never set converts to false, so a slider counts as free until its first
// press.
bool IsHeld(const QSlider& slider) { return slider.property(kHeldProperty).toBool(); }
void SetHeld(QSlider& slider, bool held) { slider.setProperty(kHeldProperty, held); }

} // namespace

QRect PalettePlace(const QWidget& window, int id) {
    const QWidget* place = qt::FindControl(window, id);
    return place ? place->geometry() : QRect();
}

void DrawFramedPalettePicture(QPainter& painter, const QRect& place, const core::CDibBitmap& picture) {
    if (place.isEmpty()) return;
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen outlines one pixel more than the rectangle's size, hence the -1. In a place
    // of 100 x 20 the frame covers exactly 100 x 20 and the picture fills the 98 x 18 inside it.
    painter.drawRect(place.adjusted(0, 0, -1, -1));
    if (picture.IsValid()) painter.drawImage(place.adjusted(1, 1, -1, -1), qt::ToQImage(picture));
}

CPaletteWindow::CPaletteWindow(core::CoreContext& context, mainui::PaletteModel& model, int templateId, int windowSlot,
                               QWidget* owner)
    : QDialog(owner), context_(context), model_(model), windowSlot_(windowSlot) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(templateId)) qt::BuildDialog(*this, *dialogTemplate);
    // A tool window over the main window: a caption with the close box, never in the task bar.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The controls are looked up by id, so this and the steps below need the dialog to be built
    // already.
    SetUpSliders();
    for (const mainui::SliderField& field : model_.Fields())
        if (auto* edit = qt::Control<QLineEdit>(*this, field.editId)) edit->installEventFilter(this);
    if (auto* reset = qt::Control<QPushButton>(*this, mainui::kPaletteResetButton))
        connect(reset, &QPushButton::clicked, this, [this] { model_.Reset(); });

    model_.SetOnShow([this] { ShowModel(); });
    // During this constructor the virtual ShowMore still resolves to the empty one here, so a
    // derived palette has to set up its extra controls itself.
    ShowModel();
    qt::RestoreWindowRect(*this, context_.GetPreferences(), windowSlot_);

    // The poll runs from the start, shown or hidden, until the model is stopped.
    pollTimer_.setInterval(mainui::kPalettePollMilliseconds);
    // During a device wait the tick is skipped but the timer runs on, so the model is polled at
    // the first tick after it. Once the model has stopped, the timer is not started again.
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        if (model_.Stopped()) pollTimer_.stop();
        else if (!qt::DeviceWaitUnderWay()) model_.Poll();
    });
    pollTimer_.start();
}

CPaletteWindow::~CPaletteWindow() {
    // The callback captures this window, so it is taken back before the window goes; the model is
    // only referred to and may live longer.
    model_.SetOnShow({});
    SavePlace();
}

void CPaletteWindow::SavePlace() { qt::SaveWindowRect(*this, context_.GetPreferences(), windowSlot_); }

// The page step is a whole number: a range of -100 to 100 gives 40, and a range shorter than 5
// still gives 1. A template without one of the sliders is accepted and that field is passed over.
void CPaletteWindow::SetUpSliders() {
    for (const mainui::SliderField& field : model_.Fields()) {
        auto* slider = qt::Control<QSlider>(*this, field.sliderId);
        if (!slider) continue;
        slider->setRange(field.sliderMinimum, field.sliderMaximum);
        slider->setTickInterval(field.tickEvery);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setSingleStep(1);
        // A page is a fifth of the range, as on a trackbar.
        slider->setPageStep(std::max(1, (field.sliderMaximum - field.sliderMinimum) / 5));
        slider->installEventFilter(this);
        // actionTriggered comes from the user's keys, wheel and mouse and not from setValue, so
        // ShowModel does not return to the model as an edit.
        connect(slider, &QSlider::actionTriggered, this, [this, slider] { OnSliderAction(*slider); });
    }
}

void CPaletteWindow::PushEditTexts() {
    for (const mainui::SliderField& field : model_.Fields())
        if (auto* edit = qt::Control<QLineEdit>(*this, field.editId))
            model_.SetEditText(field.editId, edit->text().toStdString());
}

void CPaletteWindow::OnSliderAction(QSlider& slider) {
    // A wheel turned over a slider leaves the focus where it is: what is typed in an edit stays.
    PushEditTexts();
    // The action's position: the value follows once the signal has been handled.
    const int position = slider.sliderPosition();
    const int id = qt::ControlId(slider);
    // The held flag covers keys and page clicks, for which isSliderDown stays false. A held move
    // stays open until SliderFinished; a wheel step has no release to wait for and is passed as
    // complete.
    if (IsHeld(slider) || slider.isSliderDown()) model_.SliderDragged(id, position);
    else model_.SliderStepped(id, position);
}

void CPaletteWindow::ShowModel() {
    for (const mainui::SliderField& field : model_.Fields()) {
        if (auto* edit = qt::Control<QLineEdit>(*this, field.editId)) {
            const QString text = QString::fromStdString(model_.EditText(field.editId));
            // setText moves the cursor to the end and drops the selection and undo history, so an
            // unchanged text is left alone.
            if (edit->text() != text) edit->setText(text);
        }
        if (auto* slider = qt::Control<QSlider>(*this, field.sliderId)) {
            const QSignalBlocker quiet(slider);
            // The slider clamps the value to the range given in SetUpSliders.
            slider->setValue(model_.SliderPosition(field.sliderId));
        }
    }
    ShowMore();
}

bool CPaletteWindow::ConfirmEdits() { return ReadEdits(&mainui::PaletteModel::ConfirmEdits); }

bool CPaletteWindow::ReadEdits(std::optional<mainui::FieldProblem> (mainui::PaletteModel::*read)()) {
    // Reporting a problem can take the focus from an edit, which would lead back here and show a
    // second message. The nested call returns false, which its callers treat as not confirmed.
    if (confirming_) return false;
    confirming_ = true;
    PushEditTexts();
    const std::optional<mainui::FieldProblem> problem = (model_.*read)();
    if (problem) Report(*problem);
    confirming_ = false;
    return !problem;
}

void CPaletteWindow::Report(const mainui::FieldProblem& problem) {
    // Palettes also call this directly, when no read is under way, so the guard is raised here
    // too. Restoring the earlier value keeps it raised for a ReadEdits that is still running.
    const bool wasConfirming = confirming_;
    confirming_ = true;
    context_.messages().Show(mainui::FieldProblemMessage(problem, context_.strings()));
    if (auto* edit = qt::Control<QLineEdit>(*this, problem.controlId)) {
        edit->setFocus();
        edit->selectAll();
    }
    confirming_ = wasConfirming;
}

// Slider events are only watched and then passed on; Enter and Escape in an edit are consumed
// here.
bool CPaletteWindow::eventFilter(QObject* watched, QEvent* event) {
    if (auto* slider = qobject_cast<QSlider*>(watched)) {
        // Held by the mouse (the thumb or a page click repeating) or by a moving key: the step
        // is finished when it is let go.
        switch (event->type()) {
        // The filter runs before the slider handles the press, so the move this press causes
        // already counts as a drag.
        case QEvent::MouseButtonPress: SetHeld(*slider, true); break;
        case QEvent::KeyPress:
            if (IsSliderKey(static_cast<QKeyEvent*>(event)->key())) SetHeld(*slider, true);
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease: {
            const auto* key = event->type() == QEvent::KeyRelease ? static_cast<QKeyEvent*>(event) : nullptr;
            // A held key can send a release with every repeat. Skipping those makes one hold one
            // edit: Right repeated ten times gives many SliderDragged calls and a single
            // SliderFinished.
            if (key && (key->isAutoRepeat() || !IsSliderKey(key->key()))) break;
            if (IsHeld(*slider)) {
                SetHeld(*slider, false);
                model_.SliderFinished(qt::ControlId(*slider));
            }
            break;
        }
        // While the thumb is down the mouse release is still to come and ends the edit, so the
        // focus change does not.
        case QEvent::FocusOut:
            // A key let go elsewhere never reaches the slider.
            if (IsHeld(*slider) && !slider->isSliderDown()) {
                SetHeld(*slider, false);
                model_.SliderFinished(qt::ControlId(*slider));
            }
            break;
        default: break;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::FocusOut) {
            // A context menu of the edit is no leaving; neither is a window hidden without reading.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !hiding_) ConfirmEdits();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (IsEnter(key)) {
                OnEnter();
                // Consumed, so that QDialog neither presses a default button on Enter nor rejects
                // the dialog on Escape.
                return true;
            }
            if (key == Qt::Key_Escape) {
                OnEscape();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CPaletteWindow::keyPressEvent(QKeyEvent* event) {
    if (IsEnter(event->key())) {
        OnEnter();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        OnEscape();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// In the closing mode the window hides only after every field has been read; a field that fails
// keeps it open with the focus on that field.
void CPaletteWindow::OnEnter() {
    if (model_.Keys() == mainui::PaletteKeys::IgnoreEnterEscape) return;
    if (!ConfirmEdits()) return;
    if (model_.Keys() == mainui::PaletteKeys::CloseOnEnterEscape) HideWithoutReading();
}

// Closing this way drops a half-typed text without a message. In the slider mode the fields are
// read by FieldsToSliders instead of ConfirmEdits, and in the remaining modes the key does
// nothing.
void CPaletteWindow::OnEscape() {
    if (model_.Keys() == mainui::PaletteKeys::CloseOnEnterEscape) HideWithoutReading();
    else if (model_.Keys() == mainui::PaletteKeys::ApplyOnEnterSlidersOnEscape) ReadEdits(&mainui::PaletteModel::FieldsToSliders);
}

void CPaletteWindow::HideWithoutReading() {
    // Hiding takes the focus from an edit while hide() runs, so the flag is needed only around
    // that call.
    hiding_ = true;
    hide();
    hiding_ = false;
}

void CPaletteWindow::closeEvent(QCloseEvent* event) {
    if (!ConfirmEdits()) {
        event->ignore();
        return;
    }
    // The window is only hidden: the page shows it again.
    event->accept();
    // The fields were read just above; hiding under the flag avoids reading them a second time.
    HideWithoutReading();
}

void CPaletteWindow::showEvent(QShowEvent* event) {
    model_.SetVisible(true);
    model_.Reload();
    QDialog::showEvent(event);
}

void CPaletteWindow::hideEvent(QHideEvent* event) {
    model_.SetVisible(false);
    QDialog::hideEvent(event);
}

} // namespace pexora::app
