/*
 * Pairs a level, held in a model and mirrored by a slider and a box, with two image views filled
 * by background renders. Edits go to the model first, and ShowLevel then writes the model back to
 * both controls. LoadView fetches the current frame's stored preview, renders a corrected copy and
 * sets the selection from the frame; CheckScan scans that selection and renders the result into
 * the second view. Activate only sets a flag for the timer, which runs between showEvent and
 * hideEvent, so a picked tab loads nothing until it is shown.
 */
#include "app/main/pages/gem_page.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSlider>

#include "app/core/core_context.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/image/image_buffer.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scanner/scanner_select.h"
#include "app/main/models/gem_check_scan.h"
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

constexpr int kCheckIcon = 4018;
constexpr int kShowAllIcon = 4064;
constexpr int kViewTopBox = 2150;        // the hidden group box whose top is the views'
// A requested load waits about one such tick, or longer while a device wait is under way.
constexpr int kTimerMilliseconds = 150;

// The corrected copy of a preview the area view shows.
std::unique_ptr<core::CDibBitmap> corrected(const core::CDibBitmap& preview, bool colour, int bits,
                                            const core::CCorrectParam& settings) {
    // The copy is the target, so the source preview stays uncorrected and the mean luminance is
    // measured on it, not on a half-corrected image.
    auto shown = std::make_unique<core::CDibBitmap>(&preview);
    core::ApplyCorrectionToDib(colour, bits, &preview, shown.get(), core::MeanLuminance(&preview), settings);
    return shown;
}

} // namespace

// Controls from the template may be absent, so each lookup is checked for null. The two views are
// created here and used unchecked everywhere else.
CGemPage::CGemPage(core::CoreContext& context, QWidget* parent)
    : MainWindowPage(parent), context_(context),
      model_(std::make_unique<GemLevelModel>(context.GetPreferences())), areaRenderer_(qt::PostTo(*this)),
      checkRenderer_(qt::PostTo(*this)) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kGemTemplate)) qt::BuildControls(*this, *dialogTemplate);
    slider_ = qt::Control<QSlider>(*this, kGemLevelSlider);
    box_ = qt::Control<QLineEdit>(*this, kGemLevelBox);
    if (slider_) {
        // Must precede the first ShowLevel: a QSlider starts with the range 0 to 99 and would
        // clamp a level of 100 to 99.
        slider_->setRange(kGemLevelMinimum, kGemLevelMaximum);
        slider_->setTickPosition(QSlider::NoTicks);
        // Dragging, arrows, page steps and clicks beside the thumb all end here.
        connect(slider_, &QSlider::valueChanged, this, [this](int position) {
            // ShowLevel's own setValue also emits valueChanged; without this guard it would come
            // back to the model as a user's move.
            if (showing_) return;
            model_->SliderMoved(position);
            ShowLevel();
        });
    }
    // textEdited fires for typing but not for setText, so the box needs no guard against
    // ShowLevel.
    if (box_) connect(box_, &QLineEdit::textEdited, this, &CGemPage::BoxEdited);
    if (auto* check = qt::Control<QAbstractButton>(*this, kGemCheckButton)) {
        check->setIcon(qt::LoadIcon(kCheckIcon));
        connect(check, &QAbstractButton::clicked, this, &CGemPage::CheckScan);
    }
    // The rectangles here and for the check view are only starting positions; resizeEvent places
    // both views.
    areaView_ = qt::CImageCtrl::CreateControl(false, QRect(0, 40, 200, 200), *this, kGemAreaView);
    SetUpPageView(*areaView_, palette());
    areaView_->Model().SetZoomMode(ui::ZoomMode::Fitted, true);
    areaView_->Model().SetSelectionEnabled(true);
    areaView_->Model().SetToolMode(ui::view_tool::kSelection);
    areaView_->Model().SetMinimumSelection({1, 1});
    checkView_ = qt::CImageCtrl::CreateControl(false, QRect(200, 40, 200, 200), *this, kGemCheckView);
    SetUpPageView(*checkView_, palette());
    checkView_->Model().SetZoomMode(ui::ZoomMode::Zoomed, true);
    checkView_->Model().SetSelectionEnabled(false);
    if (auto* showAll = qt::Control<QAbstractButton>(*this, kGemShowAll)) {
        showAll->setIcon(qt::LoadIcon(kShowAllIcon));
        connect(showAll, &QAbstractButton::toggled, this, [this](bool fitted) {
            checkView_->Model().SetZoomMode(fitted ? ui::ZoomMode::Fitted : ui::ZoomMode::Zoomed, true);
        });
    }
    timer_.setInterval(kTimerMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The flag stays set during a device wait, so the load is tried again at the next tick
        // instead of being lost.
        if (!reloadPending_ || qt::DeviceWaitUnderWay()) return;
        // Cleared before the load, so a tick arriving while the previewer runs starts no second
        // load, and an Activate made meanwhile is kept.
        reloadPending_ = false;
        LoadView(true);
    });
    ShowLevel();
}

void CGemPage::Activate() { reloadPending_ = true; }

// The model is built anew to pick up the preferences. No preview is made from here; a load still
// pending from Activate is left for the timer, which may make one.
void CGemPage::Reload() {
    model_ = std::make_unique<GemLevelModel>(context_.GetPreferences());
    ShowLevel();
    ClearCheckImage();
    LoadView(false);
}

bool CGemPage::CloseStep() {
    timer_.stop();
    return true;
}

void CGemPage::ClearCheckImage() {
    // Cancelled before the image is cleared, so that a render under way does not put its picture
    // back. The flag is reset here rather than left to the cancelled job's callback.
    checkRenderer_.Cancel();
    renderingCheck_ = false;
    checkView_->Model().SetImage(nullptr);
}

// Uses the stored preview if there is one. Otherwise, and only when asked, it runs the previewer
// once and reads again; if that fails too, both views are emptied.
void CGemPage::LoadView(bool previewIfMissing) {
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    auto preview = std::make_shared<core::CDibBitmap>();
    bool found = frames.LoadFrameImage(format, frames.GetCurrentFrameIndex(), *preview);
    if (!found && previewIfMissing && previewer_) {
        previewer_();
        found = frames.LoadFrameImage(format, frames.GetCurrentFrameIndex(), *preview);
    }
    // Fetched after the previewer has run, so the pointer is not one taken before the frames were
    // worked on.
    const core::CFilmFrame* frame = frames.GetCurrentFrame();
    if (!found || !frame) {
        areaRenderer_.Cancel();
        renderingArea_ = false;
        areaView_->Model().SetImage(nullptr);
        areaView_->Model().SetSelection({}, true);
        ClearCheckImage();
        return;
    }
    // The correction runs on the image worker over its own copies.
    renderingArea_ = true;
    // The settings are copied by value and the preview is held by a shared pointer, so later edits
    // to the frame do not reach the running job.
    areaRenderer_.Submit(
        [preview = std::shared_ptr<const core::CDibBitmap>(preview), colour = frames.IsColorFilm(context_.GetCurrentFilmType()),
         bits = frames.GetOutputBitDepth(), settings = frame->working] { return corrected(*preview, colour, bits, settings); },
        [this](std::unique_ptr<core::CDibBitmap>& shown) {
            renderingArea_ = false;
            // The image goes in before its selection. The frame is looked up again because another
            // one may have become current during the render, and its area passes through the same
            // setter as a dragged one.
            areaView_->Model().SetImage(std::move(shown));
            if (core::CFilmFrame* current = context_.frames().GetCurrentFrame())
                current->SetGemAreaFromView(current->GetGemAreaInView(), core::kGemAreaNoShift);
            ShowGemArea();
        });
}

void CGemPage::ShowGemArea() {
    if (const core::CFilmFrame* frame = context_.frames().GetCurrentFrame())
        areaView_->Model().SetSelection(frame->GetGemAreaInView(), true);
}

void CGemPage::CheckScan() {
    const core::CDibBitmap* shown = areaView_->Model().Image();
    if (!shown || !services_) return;
    const std::optional<core::ProgressServices> services = services_();
    if (!services) return;
    core::CFrameStore& frames = context_.frames();
    lastCheck_ = {context_.GetCurrentFilmFormat(), context_.GetCurrentFilmType(), frames.GetCurrentFrameIndex()};
    core::Rect area = areaView_->Model().Selection();
    // With nothing selected the whole preview is scanned: a 600 by 400 preview gives {0, 0, 600,
    // 400}, right and bottom being exclusive.
    if (area.width() <= 0 || area.height() <= 0) {
        const core::BitmapSize size = shown->GetSize();
        area = {0, 0, size.cx, size.cy};
    }
    auto image = std::make_shared<core::CImageBuffer>();
    if (RunGemCheckScan(*services, area, *image) != core::kIdOk) return;   // the last check image stays
    const core::CFilmFrame* frame = frames.GetCurrentFrame();
    renderingCheck_ = true;
    // The captures are evaluated here, before the job starts, so the worker gets a luminance value
    // and copied settings, while the shared pointer keeps the scanned buffer alive.
    checkRenderer_.Submit(
        [image, pivot = core::MeanLuminance(shown), settings = frame ? frame->working : core::CCorrectParam{}] {
            return GemCheckBitmap(*image, settings, pivot);
        },
        [this](std::unique_ptr<core::CDibBitmap>& bitmap) {
            renderingCheck_ = false;
            // A null result leaves the earlier check image in place.
            if (bitmap) checkView_->Model().SetImage(std::move(bitmap));
        });
}

// Before the first check the recorded frame is -1, which differs from any real index and so counts
// as changed.
bool CGemPage::CheckedFrameChanged() const {
    return lastCheck_.frame != context_.frames().GetCurrentFrameIndex() ||
           lastCheck_.type != context_.GetCurrentFilmType() || lastCheck_.format != context_.GetCurrentFilmFormat();
}

bool CGemPage::event(QEvent* event) {
    if (event->type() == qt::NotifyEvent::type()) {
        qt::Notification& n = static_cast<qt::NotifyEvent*>(event)->notification();
        if (n.controlId == kGemAreaView &&
            (n.code == ui::view_notice::kSelectionChanging || n.code == ui::view_notice::kSelectionDragEnded)) {
            if (core::CFilmFrame* frame = context_.frames().GetCurrentFrame()) {
                // The area is fitted to the frame's limits, and the view shows it fitted.
                frame->SetGemAreaFromView(n.rect, areaView_->Model().HitCodeOfPress());
                // n refers into the event itself, so the fitted rectangle travels back to the
                // sender. At the end of a drag the selection is also set outright.
                n.rect = frame->GetGemAreaInView();
                if (n.code == ui::view_notice::kSelectionDragEnded) ShowGemArea();
            }
            return true;
        }
    }
    return MainWindowPage::event(event);
}

void CGemPage::resizeEvent(QResizeEvent* event) {
    MainWindowPage::resizeEvent(event);
    const QWidget* box = qt::FindControl(*this, kViewTopBox);
    // Both corners of these rectangles are inclusive. At width 800 the middle is 400: the area
    // view covers columns 1 to 397 and the check view 403 to 798, leaving a five-pixel gap.
    const int top = (box ? box->y() : 0) + 1, bottom = height() - 2, middle = width() / 2;
    areaView_->setGeometry(QRect(QPoint(1, top), QPoint(middle - 3, bottom)));
    checkView_->setGeometry(QRect(QPoint(middle + 3, top), QPoint(width() - 2, bottom)));
    if (QWidget* showAll = qt::FindControl(*this, kGemShowAll)) showAll->move(width() - 2 - showAll->width(), showAll->y());
}

void CGemPage::paintEvent(QPaintEvent* event) {
    MainWindowPage::paintEvent(event);
    PaintViewFrame(*this, *areaView_);
    PaintViewFrame(*this, *checkView_);
}

void CGemPage::BoxEdited(const QString& text) {
    if (const auto error = model_->BoxEdited(text.toStdString()))
        context_.messages().Show(FieldErrorMessage(*error, context_.strings()));
    // Runs after an error too, so the controls show what the model holds and not the rejected
    // text.
    ShowLevel();
}

void CGemPage::ShowLevel() {
    showing_ = true;
    if (slider_) slider_->setValue(model_->Level());
    if (box_) {
        const QString text = QString::fromStdString(model_->BoxText());
        // setText moves the cursor to the end, so it is skipped when the text already matches;
        // otherwise typing in the middle of a number would throw the cursor about.
        if (box_->text() != text) box_->setText(text);
    }
    showing_ = false;
}

void CGemPage::showEvent(QShowEvent* event) {
    MainWindowPage::showEvent(event);
    if (auto* showAll = qt::Control<QAbstractButton>(*this, kGemShowAll)) {
        showAll->setChecked(context_.GetPreferences().Word(core::pref::kGemShowAll) != 0);
        // setChecked emits toggled only on a change, so a button already in the stored state would
        // not set the zoom mode by itself.
        checkView_->Model().SetZoomMode(showAll->isChecked() ? ui::ZoomMode::Fitted : ui::ZoomMode::Zoomed, true);
    }
    timer_.start();
    // The film or frame may have changed while the page was hidden, so the comparison is made at
    // each showing.
    if (CheckedFrameChanged()) ClearCheckImage();
}

void CGemPage::hideEvent(QHideEvent* event) {
    if (auto* showAll = qt::Control<QAbstractButton>(*this, kGemShowAll))
        context_.GetPreferences().Word(core::pref::kGemShowAll) = showAll->isChecked() ? 1 : 0;
    timer_.stop();
    MainWindowPage::hideEvent(event);
}

} // namespace pexora::app
