/*
 * Lets the user set a film frame's exposure with sliders and text boxes for master, red, green and
 * blue, beside a view of the frame rendered with its correction settings. Edits pass through
 * model_: a control changes the model, ApplyToFrame writes the model's exposure to the current
 * frame, and ShowValues writes the model back to the controls. LoadFromFrame goes the other way,
 * reading picture and exposure from the frame, rendering on the image worker and loading the
 * model. Moving a slider does not redraw the picture; Simulate does, by dropping the frame's
 * cached previews and having it previewed again. Activation only sets reloadPending_, which a
 * timer picks up while the page is shown.
 */
#include "app/main/pages/exposure_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/core/core_context.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/main/ev_setting_dialogs.h"
#include "app/main/pages/page_views.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/device_wait.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/notifications.h"
#include "app/qt/resource_images.h"
#include "app/qt/worker_call.h"

namespace pexora::app {

using namespace mainui;

namespace {

using Channel = ExposurePageModel::Channel;

// The same index means the same channel here, in kBoxIds and in the sliders_ and boxes_ members,
// so the orders must stay alike.
constexpr std::array<int, 4> kSliderIds{kExposureMasterSlider, kExposureRedSlider, kExposureGreenSlider,
                                        kExposureBlueSlider};
constexpr std::array<int, 4> kBoxIds{kExposureMasterBox, kExposureRedBox, kExposureGreenBox, kExposureBlueBox};
// ShowValues enables or disables these as the model says. The master slider and box are not
// listed, so they keep their state on any film.
constexpr int kColourControls[] = {kExposureRedSlider,  kExposureRedBox,   kExposureRedLabel,
                                   kExposureGreenSlider, kExposureGreenBox, kExposureGreenLabel,
                                   kExposureBlueSlider, kExposureBlueBox,  kExposureBlueLabel};
constexpr int kTimerMilliseconds = 150;
constexpr int kViewLeft = 251;         // the controls' column
constexpr int kViewTopBox = 2150;      // the hidden group box whose top is the view's
// Geometry flags only: the picture comes cropped, trimmed, rotated and flipped, and LoadFromFrame
// applies the correction itself. That leaves an uncorrected picture for the read-out to compare
// with.
constexpr std::uint32_t kRawImage = core::CFrameStore::kImageCropped | core::CFrameStore::kImageTrim |
                                    core::CFrameStore::kImageRotate | core::CFrameStore::kImageFlip;

// The buttons and the pictures they show beside their texts.
constexpr std::pair<int, int> kButtonIcons[] = {{kExposureSimulate, 2429}, {kExposureLoad, 4062}, {kExposureSave, 4055},
                                                {kExposureReset, 4048},    {kExposureApplyAll, 2428},
                                                {kExposureShowAll, 4064}};

} // namespace

CExposurePage::CExposurePage(core::CoreContext& context, QWidget* parent)
    : MainWindowPage(parent), context_(context), renderer_(qt::PostTo(*this)) {
    // The template's controls must exist before the lookups below. Each lookup is checked for
    // null, so a control that is not found is simply left out.
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kExposureTemplate)) qt::BuildControls(*this, *dialogTemplate);
    // The rectangle is only a placeholder; PlaceView sets the real one on the first resize.
    view_ = qt::CImageCtrl::CreateControl(false, QRect(300, 0, 200, 200), *this, kExposureView);
    view_->Model().SetZoomMode(ui::ZoomMode::Fitted, true);
    view_->Model().SetSelectionEnabled(true);
    view_->Model().SetToolMode(0);
    view_->Model().SetMinimumSelection({1, 1});
    view_->Model().SetHoverTracking(true);   // for the read-out
    SetUpPageView(*view_, palette());
    if (auto* showAll = qt::Control<QAbstractButton>(*this, kExposureShowAll)) {
        // Checked before the connection is made, so the handler does not run; the view was already
        // set to Fitted above.
        showAll->setChecked(true);
        connect(showAll, &QAbstractButton::toggled, this, [this](bool fitted) {
            view_->Model().SetZoomMode(fitted ? ui::ZoomMode::Fitted : ui::ZoomMode::Zoomed, true);
        });
    }
    readout_ = EmptyExposureReadout(context_.strings());
    for (std::size_t c = 0; c < kSliderIds.size(); ++c) {
        sliders_[c] = qt::Control<QSlider>(*this, kSliderIds[c]);
        boxes_[c] = qt::Control<QLineEdit>(*this, kBoxIds[c]);
        if (QSlider* slider = sliders_[c]) {
            slider->setRange(kExposureSliderMinimum, kExposureSliderMaximum);
            slider->setTickInterval(kExposureSliderTick);
            slider->setTickPosition(QSlider::TicksBelow);
            // Range and start value are set before valueChanged is connected, so the set-up does
            // not count as an edit.
            slider->setValue(0);
            const int id = kSliderIds[c];
            // Every move counts, the keyboard's and page steps' too; only the release adds nothing.
            connect(slider, &QSlider::valueChanged, this, [this, id](int position) {
                // ShowValues moves the sliders too, and setValue emits valueChanged at once.
                // Without this test, showing the model would feed back into it and into the frame.
                if (showing_) return;
                if (model_.SliderMoved(id, position, false)) ApplyToFrame(false);
                // Runs even when the model reports no change, so a slider goes back to the
                // position the model holds and the boxes follow.
                ShowValues();
            });
        }
        if (boxes_[c]) boxes_[c]->installEventFilter(this);
    }
    for (const auto& [id, icon] : kButtonIcons)
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) button->setIcon(qt::LoadIcon(icon));
    const auto onClick = [this](int id, auto slot) {
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) connect(button, &QAbstractButton::clicked, this, slot);
    };
    onClick(kExposureReset, [this] {
        model_.Reset();
        ApplyToFrame(false);
        ShowValues();
    });
    onClick(kExposureApplyAll, [this] {
        // The other frames must get the current frame's values first; Simulate then renews the
        // preview of the current frame alone.
        ApplyToAllFrames();
        Simulate();
    });
    onClick(kExposureSimulate, [this] { Simulate(); });
    onClick(kExposureSave, [this] { SaveSetting(); });
    onClick(kExposureLoad, [this] { LoadSetting(); });
    timer_.setInterval(kTimerMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // While a device wait is under way the flag stays set, so a later tick tries again.
        if (!reloadPending_ || qt::DeviceWaitUnderWay()) return;
        // Cleared before the load, so that a tick arriving while the previewer runs does not start
        // a second load.
        reloadPending_ = false;
        LoadFromFrame(true);
    });
    ShowValues();
}

// Loading waits for the next timer tick, at most about 150 ms away once the page is shown. The
// timer stops on hide, so a request made while hidden is kept until the page appears.
void CExposurePage::Activate() { reloadPending_ = true; }

void CExposurePage::Reload() { LoadFromFrame(); }

bool CExposurePage::CloseStep() {
    // Only showEvent starts the timer again, so a pending reload rests until the page is next
    // shown.
    timer_.stop();
    return true;
}

void CExposurePage::showEvent(QShowEvent* event) {
    MainWindowPage::showEvent(event);
    timer_.start();
    // Film type or format may have changed while the page was hidden. The model learns of it
    // before ShowValues reads it, so the colour controls are right even before a picture is
    // loaded.
    SetFilmOfContext();
    ShowValues();
}

void CExposurePage::hideEvent(QHideEvent* event) {
    timer_.stop();
    MainWindowPage::hideEvent(event);
}

void CExposurePage::SetFilmOfContext() {
    model_.SetFilm(context_.frames().IsColorFilm(context_.GetCurrentFilmType()), context_.GetCurrentFilmFormat());
}

// Shows the current frame's picture and loads its exposure into the model. A picture that is not
// found is asked for once more after running the previewer, if the caller allows that and one is
// set. The old picture stays in the view until the new render comes back.
void CExposurePage::LoadFromFrame(bool previewIfMissing) {
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    auto raw = std::make_unique<core::CDibBitmap>();
    bool found = frames.LoadFrameImageEx(format, frames.GetCurrentFrameIndex(), *raw, kRawImage);
    if (!found && previewIfMissing && previewer_) {
        previewer_();
        found = frames.LoadFrameImageEx(format, frames.GetCurrentFrameIndex(), *raw, kRawImage);
    }
    // Fetched after the previewer has run, so the settings and exposure used below are those it
    // left behind.
    const core::CFilmFrame* frame = frames.GetCurrentFrame();
    const bool colour = frames.IsColorFilm(context_.GetCurrentFilmType());
    if (found && frame) {
        rawPreview_ = std::move(raw);
        // The correction runs on the image worker over its own copy of the settings.
        const core::CCorrectParam settings = frame->working;
        const int bits = frames.GetOutputBitDepth();
        rendering_ = true;
        // The job holds its own share of the source, so rawPreview_ may be replaced or reset while
        // the worker still reads it.
        renderer_.Submit(
            [source = rawPreview_, settings, bits, colour] {
                // The correction writes into a copy. The source must stay unchanged, because the
                // read-out reads it on the page's thread during the render.
                auto shown = std::make_unique<core::CDibBitmap>(source.get());
                core::ApplyCorrectionToDib(colour, bits, source.get(), shown.get(), core::MeanLuminance(source.get()),
                                           settings);
                return shown;
            },
            [this](std::unique_ptr<core::CDibBitmap>& shown) {
                rendering_ = false;
                view_->Model().SetImage(std::move(shown));
            });
    } else {
        // Cancelled before the view is emptied, or an earlier render could put its picture back.
        renderer_.Cancel();
        rendering_ = false;
        rawPreview_.reset();
        view_->Model().SetImage(nullptr);
        view_->Model().SetSelection({}, true);
    }
    // Done with or without a picture; with no current frame the model gets a default exposure.
    model_.Load(frame ? frame->GetExposure() : core::CExposureAdjust{}, colour, format);
    ShowValues();
}

// Shows the colour under the mouse before and after correction, or the empty text when the mouse
// is outside, a picture is lacking or the point lies off it. Holding Shift switches to the CMY
// form.
void CExposurePage::ShowReadout(bool inside, core::Point client) {
    std::string text = EmptyExposureReadout(context_.strings());
    core::Point pixel;
    const core::CDibBitmap* shown = view_->Model().Image();
    if (inside && rawPreview_ && shown && view_->Model().ClientToPixel(client, pixel)) {
        const core::BitmapSize size = rawPreview_->GetSize();
        // The view may still show the previous picture while rawPreview_ is already the next one,
        // so the point is checked against the raw picture's own size.
        if (pixel.x >= 0 && pixel.y >= 0 && pixel.x < size.cx && pixel.y < size.cy) {
            const auto split = [](core::ColourRef c) {
                // Lowest byte first: 0x00C08040 splits into 0x40, 0x80 and 0xC0.
                return ReadoutPixel{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                    static_cast<std::uint8_t>((c >> 16) & 0xFF)};
            };
            const bool cmy = QApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
            text = ExposureReadout(context_.strings(), split(rawPreview_->ColourAt(pixel.x, pixel.y)),
                                   split(shown->ColourAt(pixel.x, pixel.y)), cmy);
        }
    }
    if (text == readout_) return;   // rewritten only when it changes
    readout_ = text;
    if (auto* label = qt::Control<QLabel>(*this, kExposureReadout)) label->setText(QString::fromStdString(readout_));
}

bool CExposurePage::event(QEvent* event) {
    if (event->type() == qt::NotifyEvent::type()) {
        auto* notify = static_cast<qt::NotifyEvent*>(event);
        const qt::Notification& n = notify->notification();
        if (n.controlId == kExposureView && (n.code == ui::view_notice::kMouseOver || n.code == ui::view_notice::kMouseLeft)) {
            // The position is the cursor's at the time of handling, not one carried by the notice,
            // mapped to the viewport as ClientToPixel expects client coordinates.
            const QPoint cursor = view_->viewport()->mapFromGlobal(QCursor::pos());
            ShowReadout(n.code == ui::view_notice::kMouseOver, {cursor.x(), cursor.y()});
            return true;
        }
    }
    return MainWindowPage::event(event);
}

void CExposurePage::PlaceView() {
    const QWidget* box = qt::FindControl(*this, kViewTopBox);
    const int top = box ? box->y() : 0;
    // QRect includes its bottom right point. On an 800 by 600 page with the box at y 10, the view
    // spans x 251 to 798 and y 10 to 598, leaving one pixel free at the right and bottom.
    view_->setGeometry(QRect(QPoint(kViewLeft, top), QPoint(width() - 2, height() - 2)));
}

void CExposurePage::resizeEvent(QResizeEvent* event) {
    MainWindowPage::resizeEvent(event);
    PlaceView();
}

void CExposurePage::paintEvent(QPaintEvent* event) {
    MainWindowPage::paintEvent(event);
    PaintViewFrame(*this, *view_);
}

void CExposurePage::ApplyToFrame(bool keepCache) {
    if (core::CFilmFrame* frame = context_.frames().GetCurrentFrame()) frame->SetExposure(model_.Exposure(keepCache));
}

// Hands all the texts to the model before it evaluates them together, then writes the result to
// the frame. ShowValues finally replaces what was typed with the model's own text.
void CExposurePage::TakeBoxes() {
    for (std::size_t c = 0; c < kBoxIds.size(); ++c)
        if (boxes_[c]) model_.SetBoxText(kBoxIds[c], boxes_[c]->text().toStdString());
    model_.TakeBoxes();
    ApplyToFrame(false);
    ShowValues();
}

void CExposurePage::ApplyToAllFrames() {
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const core::CFilmFrame* current = frames.GetCurrentFrame();
    if (!current) return;
    // A copy, since the loop below also sets the current frame it was read from. The values are
    // the frame's, not the model's.
    const core::CExposureAdjust exposure = current->GetExposure();
    // Every preview of the format was made with other values.
    frames.DeletePreviewCache(format, -1);
    frames.DeleteCroppedPreviewCache(format, -1);
    if (core::FrameList* list = frames.GetFrameList(format))
        for (const auto& frame : *list) frame->SetExposure(exposure);
}

void CExposurePage::SetPreviewer(Previewer previewer) {
    previewer_ = std::move(previewer);
    // The Simulate button is enabled only with a previewer set, so its state is renewed here.
    ShowValues();
}

// Previews the current frame again with the exposure set on the page; other frames keep their
// caches. Does nothing without a previewer.
void CExposurePage::Simulate() {
    if (!previewer_) return;
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const std::int32_t index = frames.GetCurrentFrameIndex();
    frames.DeletePreviewCache(format, index);
    frames.DeleteCroppedPreviewCache(format, index);
    view_->Model().SetImage(nullptr);
    // The frame carries the exposure in its keepCache form only while it is previewed.
    // LoadFromFrame reloads the model from the frame, and the last call writes the ordinary form
    // back.
    ApplyToFrame(true);
    LoadFromFrame(true);   // the caches are gone: the frame is previewed again
    ApplyToFrame(false);
}

void CExposurePage::SaveSetting() {
    std::string name = context_.LoadString(kNewExposureName);
    const core::CFilmFrame* frame = context_.frames().GetCurrentFrame();
    // Without a current frame, the values on the page are offered for saving instead.
    CEVSaveDialog dialog(context_, name, frame ? frame->GetExposure() : model_.Exposure(false), this);
    dialog.exec();
}

void CExposurePage::LoadSetting() {
    CEVLoadDialog dialog(context_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    core::CExposureAdjust loaded = dialog.Values();
    // The stored flags are cleared so that only the exposure values themselves reach the model.
    loaded.flag1 = loaded.flag2 = 0;
    model_.Load(loaded, context_.frames().IsColorFilm(context_.GetCurrentFilmType()), context_.GetCurrentFilmFormat());
    ApplyToFrame(false);
    LoadFromFrame();
}

void CExposurePage::ShowValues() {
    showing_ = true;
    for (std::size_t c = 0; c < kSliderIds.size(); ++c) {
        if (sliders_[c]) sliders_[c]->setValue(model_.SliderPosition(kSliderIds[c]));
        if (boxes_[c]) {
            const QString text = QString::fromStdString(model_.BoxText(kBoxIds[c]));
            // setText would move the text cursor to the end and drop the selection, so an
            // unchanged box is left alone.
            if (boxes_[c]->text() != text) boxes_[c]->setText(text);
        }
    }
    for (int id : kColourControls)
        if (QWidget* control = qt::FindControl(*this, id)) control->setEnabled(model_.ControlEnabled(id));
    if (QWidget* simulate = qt::FindControl(*this, kExposureSimulate))
        simulate->setEnabled(previewer_ && model_.ControlEnabled(kExposureSimulate));
    showing_ = false;
}

bool CExposurePage::eventFilter(QObject* watched, QEvent* event) {
    // Opening a box's context menu also takes the focus, with the popup reason; taking the boxes
    // then would rewrite a half-typed value. For other focus losses the event still goes on to the
    // box.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
        qobject_cast<QLineEdit*>(watched))
        TakeBoxes();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            TakeBoxes();
            // Swallowed here, so the line edit does not see Enter and the values are taken just
            // once.
            return true;
        }
    }
    return MainWindowPage::eventFilter(watched, event);
}

void CExposurePage::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere in the page takes the boxes and goes no further.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        TakeBoxes();
        return event->accept();
    }
    MainWindowPage::keyPressEvent(event);
}

} // namespace pexora::app
