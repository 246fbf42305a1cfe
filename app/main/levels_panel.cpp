/*
 * Shows one channel's levels in a histogram, two sliders, a gradient bar and five edits, and
 * carries the user's changes to model_. Typed texts and dragged handles go to the model first;
 * ShowFields and ShowSliders then write the model's values back to the widgets, so edits and
 * sliders agree. Confirm and CheckFields share confirming_, which stops the focus changes of an
 * error report from starting another check. Notices from the sliders arrive through event, and the
 * model's own notices leave for the parent through OnControlNotice.
 */
#include "app/main/levels_panel.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "app/core/core_context.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/drawing.h"
#include "app/qt/histogram/histogram_ctrl.h"
#include "app/qt/level_slider/level_slider.h"
#include "app/qt/notifications.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

using namespace mainui;

namespace {

constexpr std::array<int, 5> kEditIds{kLevelsInBlackEdit, kLevelsGammaEdit, kLevelsInWhiteEdit, kLevelsOutBlackEdit,
                                      kLevelsOutWhiteEdit};
constexpr int kBlackHandleIcon = 4006, kGreyHandleIcon = 4020, kWhiteHandleIcon = 4077;

// A level slider under a place: 6 pixels wider on both sides, right below it, 7 pixels high.
QRect sliderBelow(const QRect& place) {
    // A place at left 10, top 20, 256 wide and 100 high gives a slider at left 4, top 120, 268
    // wide.
    return QRect(place.left() - qt::kLevelSliderInset, place.top() + place.height(),
                 place.width() + 2 * qt::kLevelSliderInset, qt::kLevelSliderHandleHeight);
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

CLevelPanel::CLevelPanel(core::CoreContext& context, int templateId, QWidget* parent)
    : QWidget(parent), context_(context), model_(context.LoadString(core::text::kLanguageCode), this) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(templateId)) {
        qt::BuildControls(*this, *dialogTemplate);
        setFixedSize(qt::DialogUnitsToPixels({0, 0, dialogTemplate->width, dialogTemplate->height}).size());
    }

    // The histogram takes its place holder's rectangle and id.
    QRect histogramPlace;
    // The place holder is deleted before the histogram is created under the same id, so that a
    // lookup by id cannot find the old control. Without a place holder the histogram is still
    // created, with an empty rectangle, so later code can use histogram_ without a test.
    if (QWidget* place = qt::FindControl(*this, kLevelsHistogram)) {
        histogramPlace = place->geometry();
        delete place;
    }
    histogram_ = new qt::CHistogramCtrl;
    histogram_->Create(histogramPlace, *this, kLevelsHistogram);

    inputSlider_ = new qt::CLevelSlider;
    inputSlider_->Create(sliderBelow(histogramPlace), *this, kLevelsInputSlider);
    inputSlider_->SetGap(2);
    inputSlider_->SetRange(0, 255, 0, 255, 128);
    inputSlider_->SetIcons(kBlackHandleIcon, kGreyHandleIcon, kWhiteHandleIcon);

    if (const QWidget* place = qt::FindControl(*this, kLevelsGradientPlace)) gradientPlace_ = place->geometry();
    outputSlider_ = new qt::CLevelSlider;
    outputSlider_->Create(sliderBelow(gradientPlace_), *this, kLevelsOutputSlider);
    outputSlider_->SetGap(1);
    outputSlider_->SetRange(0, 255, 0, 255, 128);
    outputSlider_->SetIcons(kBlackHandleIcon, kGreyHandleIcon, kWhiteHandleIcon);
    // The output slider hides its middle handle; SetRange still takes a middle value for it.
    outputSlider_->ShowHandles(true, false, true);

    for (std::size_t i = 0; i < kEditIds.size(); ++i) {
        edits_[i] = qt::Control<QLineEdit>(*this, kEditIds[i]);
        // An edit the template lacks stays null here, and the later loops over edits_ skip it.
        if (!edits_[i]) continue;
        edits_[i]->installEventFilter(this);
        if (kEditIds[i] == kLevelsGammaEdit) edits_[i]->setMaxLength(kLevelsGammaMaxChars);
    }
    ShowChannelLook();
    ShowFields();
}

CLevelPanel::~CLevelPanel() = default;

void CLevelPanel::SetData(LevelsRecords* levels, const HistogramCounts* bins) {
    // The model takes the new records first, because ShowFields and ShowSliders read only from it.
    model_.SetData(levels, bins);
    histogram_->SetBins(bins);
    ShowFields();
    ShowSliders();
    histogram_->update();
}

// This renews the title, the colours and the gradient; the edits and sliders are written by
// Refresh and SetData.
void CLevelPanel::SetChannel(int channel) {
    model_.SetChannel(channel);
    ShowChannelLook();
}

void CLevelPanel::SetHistogramReadout(QLabel* readout) { histogram_->SetReadout(readout); }

void CLevelPanel::Refresh() {
    model_.Refresh();
    ShowFields();
    ShowSliders();
    histogram_->update();
}

void CLevelPanel::ShowChannelLook() {
    const QColor colour = qt::ToQColor(model_.ChannelColour());
    if (auto* group = qt::Control<QGroupBox>(*this, kLevelsChannelGroup)) {
        group->setTitle(QString::fromStdString(model_.Label()));
        QPalette palette = group->palette();
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::Text, colour);
        group->setPalette(palette);
    }
    histogram_->SetColor(model_.ChannelColour());
    gradient_ = qt::LoadBitmap(model_.GradientBitmapId());
    histogram_->update();
    // The gradient bar is painted by the panel's own paintEvent, so the panel needs a repaint
    // besides the histogram's.
    update();
}

void CLevelPanel::ShowFields() {
    for (std::size_t i = 0; i < kEditIds.size(); ++i) {
        if (!edits_[i]) continue;
        const QString text = QString::fromStdString(model_.EditText(kEditIds[i]));
        // setText moves the cursor and drops the selection, so an edit whose text is already right
        // is left alone.
        if (edits_[i]->text() != text) edits_[i]->setText(text);
    }
}

void CLevelPanel::ShowSliders() {
    const qt::LevelSliderValues& in = model_.InputSlider();
    const qt::LevelSliderValues& out = model_.OutputSlider();
    // SetRange takes the middle value last, after low and high, as in the constructor's 0, 255, 0,
    // 255, 128.
    inputSlider_->SetRange(in.Minimum(), in.Maximum(), in.Low(), in.High(), in.Middle());
    outputSlider_->SetRange(out.Minimum(), out.Maximum(), out.Low(), out.High(), out.Middle());
}

void CLevelPanel::PushEditTexts() {
    for (std::size_t i = 0; i < kEditIds.size(); ++i)
        if (edits_[i]) model_.SetEditText(kEditIds[i], edits_[i]->text().toStdString());
}

void CLevelPanel::Report(const FieldError& error) {
    context_.messages().Show(FieldErrorMessage(error, context_.strings()));
    if (auto* bad = qt::Control<QLineEdit>(*this, error.controlId)) {
        bad->setFocus();
        bad->selectAll();
    }
}

void CLevelPanel::Confirm(int editId) {
    // A message box or a focus handed back below takes the focus from an edit: that is no
    // confirmation of its own.
    if (confirming_) return;
    confirming_ = true;
    PushEditTexts();
    if (const std::optional<FieldError> error = model_.ConfirmEdit(editId)) {
        // After an error ShowFields is not run, so the typed text stays in the edit, selected by
        // Report for typing over.
        Report(*error);
    } else {
        ShowFields();
        ShowSliders();
    }
    confirming_ = false;
}

bool CLevelPanel::CheckFields() {
    // While a confirmation is still under way the answer is false without a second message, so the
    // caller does not go on with unchecked fields.
    if (confirming_) return false;
    confirming_ = true;
    PushEditTexts();
    const std::optional<FieldError> error = model_.CheckEdits();
    if (error) Report(*error);
    confirming_ = false;
    return !error;
}

bool CLevelPanel::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // A context menu of the edit is no leaving.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) Confirm(qt::ControlId(*edit));
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter confirms without moving the focus. The key is swallowed here, so neither the edit
        // nor a widget around it sees it.
        if (isEnter(key)) {
            Confirm(qt::ControlId(*edit));
            return true;
        }
        if (key == Qt::Key_Escape) return true;
    }
    // A focus change goes on to the edit after Confirm, because QLineEdit needs it for its own
    // cursor and selection handling.
    return QWidget::eventFilter(watched, event);
}

void CLevelPanel::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape end with the panel: neither presses a button of the window around it.
    if (isEnter(event->key()) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CLevelPanel::event(QEvent* event) {
    if (event->type() == qt::NotifyEvent::type()) {
        auto* notify = static_cast<qt::NotifyEvent*>(event);
        const qt::Notification& n = notify->notification();
        if (n.controlId == kLevelsInputSlider || n.controlId == kLevelsOutputSlider) {
            OnSliderNotice(n.controlId, n.code, n.value);
            return true;
        }
    }
    return QWidget::event(event);
}

// The notice names the handle, not its position, so the position is read from the slider itself.
// The model takes it, and the sliders are then set from the model, which has the last word on
// where the handles stand. A release changes no value here and is only passed on.
void CLevelPanel::OnSliderNotice(int sliderId, int code, int handle) {
    if (code == qt::kLevelSliderReleased) {
        model_.SliderReleased();
        return;
    }
    if (code != qt::kLevelSliderDragging) return;
    if (sliderId == kLevelsInputSlider) model_.InputSliderDragged(handle, inputSlider_->Values().Handle(handle));
    else model_.OutputSliderDragged(handle, outputSlider_->Values().Handle(handle));
    ShowFields();
    ShowSliders();
}

void CLevelPanel::paintEvent(QPaintEvent*) {
    if (gradient_.isNull() || gradientPlace_.isEmpty()) return;
    QPainter painter(this);
    painter.drawPixmap(gradientPlace_, gradient_);
}

void CLevelPanel::showEvent(QShowEvent* event) {
    ShowFields();
    QWidget::showEvent(event);
}

void CLevelPanel::hideEvent(QHideEvent* event) {
    // The callback is optional; an empty std::function would throw if called.
    if (onHidden_) onHidden_();
    QWidget::hideEvent(event);
}

void CLevelPanel::OnControlNotice(const ui::ControlNotice& notice) { qt::NotifyParent(*this, notice); }

} // namespace pexora::app
