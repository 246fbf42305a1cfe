/*
 * Runs the preview tab: it shows the current frame's preview, lets the mouse set the trimming or
 * the AE rectangle, and starts focus, crop and orientation steps. The lasting state sits in the
 * current frame's scan setting, while the view and the size panel are refilled from it after a
 * change. A timer that runs while the page is shown carries out a pending reload, recomputes the
 * buttons and polls the Shift key. Colour correction and border detection run on two workers that
 * post their results back to the page, and a new load cancels a detection still under way.
 */
#include "app/main/pages/preview_page.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

#include "app/core/core_context.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scanner/scanner.h"
#include "app/core/text/string_table.h"
#include "app/core/util/modifier_keys.h"
#include "app/main/models/command_routing.h"
#include "app/main/size_panel.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/device_wait.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/notifications.h"
#include "app/qt/resource_images.h"
#include "app/qt/worker_call.h"
#include "resources/dialog_templates.h"

namespace pexora::app {

using namespace mainui;
namespace page = mainui::preview_page;

namespace {

constexpr std::pair<int, int> kIcons[] = {
    {page::kFlipHorizontal, 4031}, {page::kFlipVertical, 4032}, {page::kRotateLeft, 4051},
    {page::kRotateRight, 4052},    {page::kZoomTool, 4029},     {page::kHandTool, 4019},
    {page::kAfPoint, 4002},        {page::kManualFocus, 4030},  {page::kWholeView, 4064},
    {page::kAeAreaLock, 4000},     {page::kAeLock, 4001},       {page::kAutoCrop, 4005},
    {page::kApsPrintSize, 4008},   {page::kZoomPreview, 4072},
};

// Drives both the click connections in the constructor and the checked states in ApplyTool. A tool
// left out here could be neither picked nor shown as picked.
constexpr std::pair<int, PreviewTool> kToolButtons[] = {
    {page::kZoomTool, PreviewTool::Zoom},
    {page::kHandTool, PreviewTool::Hand},
    {page::kAfPoint, PreviewTool::AfPoint},
    {page::kManualFocus, PreviewTool::ManualFocus},
};

// UpdateEnabling names the same four buttons again, so a button added to one list belongs in the
// other too.
constexpr int kOrientationButtons[] = {page::kRotateLeft, page::kRotateRight, page::kFlipVertical, page::kFlipHorizontal};

// The contrast pivot of a frame whose plain preview cannot be loaded.
constexpr std::int32_t kMidGrey = 0x80;

constexpr int kViewGap = 5;  // between the size panel and the view, and below the toolbar

// Does nothing when the template has no such control, so callers need no test of their own.
void enable(const QWidget& page, int id, bool on) {
    if (QWidget* control = qt::FindControl(page, id)) control->setEnabled(on);
}

// setChecked does not emit clicked, the signal the page's handlers are connected to. The timer can
// therefore refresh a button's state without running its handler.
void check(const QWidget& page, int id, bool on) {
    if (auto* button = qt::Control<QAbstractButton>(page, id)) button->setChecked(on);
}

// The lowest byte is the first channel: 0x00332211 gives 0x11, 0x22 and 0x33.
ReadoutPixel pixelOf(core::ColourRef colour) {
    return {static_cast<std::uint8_t>(colour & 0xFF), static_cast<std::uint8_t>((colour >> 8) & 0xFF),
            static_cast<std::uint8_t>((colour >> 16) & 0xFF)};
}

} // namespace

// Both workers post their results through the page, so the callbacks given to them can use its
// widgets and members directly.
CPQTrimPage::CPQTrimPage(core::CoreContext& context, PreviewPageHost& host, QWidget* parent)
    : MainWindowPage(parent), context_(context), host_(host), renderer_(qt::PostTo(*this)), cropper_(qt::PostTo(*this)) {
    // The template's controls come first, because the lookups below search the page for them by
    // number.
    if (const auto* dialogTemplate = resources::FindDialogTemplate(page::kTemplate))
        qt::BuildControls(*this, *dialogTemplate);
    wholeView_ = context_.GetPreferences().Word(core::pref::kPreviewShowAll) != 0;

    sizePanel_ = new CSizePanel(context_, this);
    view_ = new qt::CImageCtrl(this, page::kImageView, false, &context_.modifierKeys());
    auto& model = view_->Model();
    model.SetHoverTracking(true);
    model.SetAnimatedOutline(true);
    // Needs the view and the tool buttons to exist already: it sets the view's mode and cursors
    // and releases the four tool buttons.
    ApplyTool(ToolStateFor(PreviewTool::Selection));

    for (const auto& [id, icon] : kIcons)
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) button->setIcon(qt::LoadIcon(icon));
    for (const auto& [id, tool] : kToolButtons)
        if (auto* button = qt::Control<QAbstractButton>(*this, id))
            connect(button, &QAbstractButton::clicked, this, [this, tool](bool on) { ToolClicked(tool, on); });
    if (auto* button = qt::Control<QAbstractButton>(*this, page::kWholeView)) {
        button->setChecked(wholeView_);
        connect(button, &QAbstractButton::clicked, this, &CPQTrimPage::WholeViewClicked);
    }
    const std::pair<int, void (CPQTrimPage::*)()> clicks[] = {
        {page::kZoomPreview, &CPQTrimPage::ZoomPreviewClicked},
        {page::kAutoCrop, &CPQTrimPage::AutoCropClicked},
        {page::kApsPrintSize, &CPQTrimPage::ApsPrintSizeClicked},
    };
    for (const auto& [id, handler] : clicks)
        if (auto* button = qt::Control<QAbstractButton>(*this, id))
            connect(button, &QAbstractButton::clicked, this, handler);
    for (int id : kOrientationButtons)
        if (auto* button = qt::Control<QAbstractButton>(*this, id))
            connect(button, &QAbstractButton::clicked, this, [this, id] { Orientation(id); });
    // The frame is looked up at the click, not when the handler is connected, because the current
    // frame changes while the page lives.
    if (auto* button = qt::Control<QAbstractButton>(*this, page::kAeAreaLock))
        connect(button, &QAbstractButton::clicked, this, [this](bool on) {
            if (core::CFilmFrame* frame = Frame()) frame->GetScanSetting().aeOption = on ? 1 : 0;
        });
    // Unlike the AE area option above, this lock is held by the frame store for a whole film
    // format, not for one frame.
    if (auto* button = qt::Control<QAbstractButton>(*this, page::kAeLock))
        connect(button, &QAbstractButton::clicked, this,
                [this](bool on) { context_.frames().SetExposureLock(context_.GetCurrentFilmFormat(), on); });
    // The filter sees a press before the view does and notes its position for ClickInView.
    view_->viewport()->installEventFilter(this);
    for (int arrow : {page::kPreviousFrame, page::kNextFrame})
        if (QWidget* control = qt::FindControl(*this, arrow)) control->installEventFilter(this);
    counter_ = qt::Control<QLabel>(*this, page::kFrameCounter);
    readout_ = qt::Control<QLabel>(*this, page::kColourReadout);
    if (readout_) {
        // Three lines in the read-out's fixed height: the font steps down until they fit.
        QFont font = readout_->font();
        // Stops at 6 points even if the text is still too tall. With a line spacing of 14 and a
        // height of 40, three lines need 42, so the size drops by half a point and is measured
        // again. A font sized in pixels reports -1 and is left as it is.
        while (font.pointSizeF() > 6 && QFontMetrics(font).lineSpacing() * 3 > readout_->height())
            font.setPointSizeF(font.pointSizeF() - 0.5);
        readout_->setFont(font);
        readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    UpdateReadout(false);
    // Setting the button's check mark did not touch the view, so the handler is called once to
    // give the view the matching zoom mode.
    WholeViewClicked(wholeView_);

    // Only prepared here; showEvent starts the timer and hideEvent and CloseStep stop it.
    timer_.setInterval(page::kTimerPeriodMs);
    connect(&timer_, &QTimer::timeout, this, &CPQTrimPage::OnTimer);
    UpdateFrameCounter();
    Layout();
}

CPQTrimPage::~CPQTrimPage() = default;

// Asked for again at each use, since the current frame can change between two events. It can be
// null, and callers must test for that.
core::CFilmFrame* CPQTrimPage::Frame() const { return context_.frames().GetCurrentFrame(); }

bool CPQTrimPage::HasImage() const { return view_->Model().Image() != nullptr; }

// Also false when there is no current frame.
bool CPQTrimPage::Cropped() const {
    const core::CFilmFrame* frame = Frame();
    return frame && frame->IsPreviewCropped() != 0;
}

// Writes back the preference the constructor read, and stops the timer so that no tick starts a
// reload while the window closes.
bool CPQTrimPage::CloseStep() {
    context_.GetPreferences().Word(core::pref::kPreviewShowAll) = wholeView_ ? 1 : 0;
    timer_.stop();
    return true;
}

void CPQTrimPage::Notify(PageNotice notice) {
    switch (notice) {
    case PageNotice::FilmFormatChanged:
    case PageNotice::FilmChanged:
    case PageNotice::FrameChanged:
        sizePanel_->SetFrame(Frame());
        if (notice == PageNotice::FilmFormatChanged) {
            // The lists and the APS button depend on the film format alone, so a mere change of
            // frame or film type leaves them as they are.
            sizePanel_->RefreshLists();
            if (QWidget* aps = qt::FindControl(*this, page::kApsPrintSize))
                aps->setVisible(context_.GetCurrentFilmFormat() == core::film::kAps);
            // Only a strip holder has frames to step through.
            stripHolder_ = context_.frames().IsStripHolder();
            for (int id : {page::kCounterBackground, page::kFrameCounter})
                if (QWidget* control = qt::FindControl(*this, id)) control->setVisible(stripHolder_);
        }
        // Comes after stripHolder_ is set, because the visibility of the two arrows depends on it.
        UpdateFrameCounter();
        // True allows a prescan when the frame has no stored image. The test for visibility keeps
        // a hidden page from starting the scanner.
        if (isVisible()) ReloadNow(true);
        break;
    case PageNotice::ReloadImage:
        // The new preview is already stored, so it is only read again and no scan may follow from
        // here.
        if (isVisible()) ReloadNow(false);
        break;
    case PageNotice::PreviewEnded:
        view_->Model().SetZoom(page::kMinimumZoom, false);
        break;
    case PageNotice::AreaPreviewEnded:
        view_->Model().SetZoom(page::kMinimumZoom, false);
        ReloadNow(false);
        check(*this, page::kZoomPreview, false);
        break;
    case PageNotice::PreferencesChanged:
        sizePanel_->SetFrame(Frame());
        break;
    default:
        break;
    }
}

bool CPQTrimPage::HandleCommand(int command) {
    if (command == mainui::command::kSelectAll) {
        SelectAll(false);
        return true;
    }
    if (command == mainui::command::kSelectAllPreview) {
        // False lets the routing of the command go on. A cropped preview shows only part of the
        // frame, so the whole view is not offered as the AE rectangle there.
        if (!isVisible() || Cropped()) return false;
        SelectAll(true);
        return true;
    }
    return false;
}

bool CPQTrimPage::event(QEvent* event) {
    // Notices of the view and the size panel end here. Other events, routed commands among them,
    // go on to the base class.
    if (event->type() == qt::NotifyEvent::type()) {
        auto* notifyEvent = static_cast<qt::NotifyEvent*>(event);
        const qt::Notification& n = notifyEvent->notification();
        if (n.controlId == page::kImageView) {
            // Both the running and the finished drag are applied, so the frame and the panel
            // follow the mouse. The hit code of the press tells which part of the rectangle was
            // grabbed.
            if (n.code == qt::notify::kViewSelectionDragging || n.code == qt::notify::kViewSelectionDragged)
                SelectionDragged(view_->Model().HitCodeOfPress(), n.rect);
            else if (n.code == qt::notify::kViewMouseOver)
                UpdateReadout(true);
            else if (n.code == qt::notify::kViewMouseLeft)
                UpdateReadout(false);
            else if (n.code == qt::notify::kViewButtonDown &&
                     (tool_ == PreviewTool::AfPoint || tool_ == PreviewTool::ManualFocus))
                // After the view's own press handling: the click may open a dialog.
                QMetaObject::invokeMethod(this, &CPQTrimPage::ClickInView, Qt::QueuedConnection);
            else if (const std::optional<int> help = ViewHelpString(n.code))
                view_->setWindowTitle(*help ? QString::fromStdString(context_.LoadString(*help)) : QString());
            return true;
        }
        if (n.controlId == mainui::kSizePanelTemplate) {
            switch (n.code) {
            case qt::notify::kSizeReset:
            case qt::notify::kSizeJobChosen: SizePanelReset(); break;
            case qt::notify::kSizeLockChanged: UpdateSelectionRights(); break;
            case qt::notify::kSizeChanged:
                // In AE mode the view shows the AE rectangle, which a new trimming size does not
                // alter.
                if (!aeAreaMode_) ShowSelection();
                break;
            default: break;
            }
            return true;
        }
    }
    return MainWindowPage::event(event);
}

bool CPQTrimPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // ClickInView runs later from the event queue and needs the place of the press itself.
        // Returning false below lets the view handle the press as usual.
        pressPoint_ = core::Point{at.x(), at.y()};
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // Releases over the view's viewport arrive here as well; the control number singles out
        // the two arrows. The cast holds because the filter is installed on widgets only.
        const int id = qt::ControlId(*static_cast<QWidget*>(watched));
        if (id == page::kPreviousFrame || id == page::kNextFrame) {
            StepFrame(id == page::kNextFrame ? 1 : -1);
            return true;
        }
    }
    return MainWindowPage::eventFilter(watched, event);
}

void CPQTrimPage::showEvent(QShowEvent* event) {
    MainWindowPage::showEvent(event);
    UpdateFrameCounter();
    // Drops the image shown last, so the page does not come up with the picture of another frame.
    // A pending reload is left to the timer, which lets the page appear before any scan begins.
    view_->Model().SetImage(nullptr);
    sizePanel_->SetFrame(Frame());
    timer_.start();
}

void CPQTrimPage::hideEvent(QHideEvent* event) {
    // Without ticks a hidden page neither reloads nor reaches the scanner by itself.
    timer_.stop();
    MainWindowPage::hideEvent(event);
}

void CPQTrimPage::resizeEvent(QResizeEvent* event) {
    MainWindowPage::resizeEvent(event);
    Layout();
}

// The size panel keeps its width in the left column below the toolbar; the view takes the rest.
void CPQTrimPage::Layout() {
    const QWidget* toolbar = qt::FindControl(*this, page::kToolbarFrame);
    // QRect's bottom is the last row inside the rectangle, hence the 1. A toolbar at row 0 with a
    // height of 30 has its bottom at 29, and the panel starts at 35. Without a toolbar both parts
    // start at the top edge.
    const int top = toolbar ? toolbar->geometry().bottom() + 1 + kViewGap : 0;
    sizePanel_->setGeometry(0, top, sizePanel_->width(), std::max(0, height() - top));
    const int left = sizePanel_->width() + kViewGap;
    // Leaves one pixel free on each side of the view. With a panel 200 wide on a page 800 wide,
    // left is 205 and the view covers columns 206 to 798. The max keeps a very small page from
    // giving negative sizes.
    view_->setGeometry(left + 1, top + 1, std::max(0, width() - left - 2), std::max(0, height() - top - 2));
}

// ---- the timer: enabling, locks, Shift ----

void CPQTrimPage::OnTimer() {
    if (qt::DeviceWaitUnderWay()) return;   // a reload would reach the scanner inside the wait
    if (reloadPending_) {
        // Cleared before the reload, so a tick that arrives while a scan is running does not begin
        // the same reload again.
        reloadPending_ = false;
        ReloadNow(true);
    }
    // Polled on each tick, so a changed preference, lock or exposure shows on the buttons without
    // a handler having to report it.
    UpdateEnabling();
    UpdateShift();
}

void CPQTrimPage::UpdateEnabling() {
    core::CFilmFrame* frame = Frame();
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    core::CScanner* scanner = frames.GetScanner();

    // The inputs are gathered first, ComputePreviewPageEnabling decides from them alone, and the
    // rest of the method carries out its answer. A new rule belongs in that function, not among
    // the calls below.
    PreviewPageInputs in;
    in.hasImage = HasImage();
    in.cropped = Cropped();
    in.wholeView = wholeView_;
    in.croppedPreviewModel = context_.modelConfig.croppedPreviews != 0;
    in.focusToolsModel = in.croppedPreviewModel;
    in.rocOn = context_.GetPreferences().Word(core::pref::kRocOn) != 0;
    // Counts as false when the frame or the scanner is missing.
    in.usesAutoExposure = frame && scanner && scanner->UsesAutoExposure(frame->GetScanSetting());
    in.exposureMeasuredInFormat = frames.AnyExposureMeasured(format);
    in.aeOption = frame ? frame->GetScanSetting().aeOption : 0;
    in.formatExposureLocked = frames.IsExposureLocked(format);
    const PreviewPageEnabling e = ComputePreviewPageEnabling(in);

    for (int id : {page::kRotateLeft, page::kRotateRight, page::kFlipHorizontal, page::kFlipVertical})
        enable(*this, id, e.orientation);
    enable(*this, page::kZoomTool, e.zoomAndHand);
    enable(*this, page::kHandTool, e.zoomAndHand);
    enable(*this, page::kWholeView, e.wholeView);
    enable(*this, page::kApsPrintSize, e.apsPrintSize);
    enable(*this, page::kAfPoint, e.focusTools);
    enable(*this, page::kManualFocus, e.focusTools);
    enable(*this, page::kZoomPreview, e.zoomPreview);
    enable(*this, page::kAutoCrop, e.autoCrop);

    // The answer can also drop a stored choice: clear resets the frame's option itself, not just
    // the check mark. The exposure lock below works the same way for the whole format.
    if (e.aeAreaLock.clear && frame) frame->GetScanSetting().aeOption = 0;
    enable(*this, page::kAeAreaLock, e.aeAreaLock.enabled);
    check(*this, page::kAeAreaLock, e.aeAreaLock.checked);
    if (e.aeLock.clear) frames.SetExposureLock(format, false);
    enable(*this, page::kAeLock, e.aeLock.enabled);
    check(*this, page::kAeLock, e.aeLock.checked);
}

void CPQTrimPage::UpdateShift() {
    const bool shift = context_.modifierKeys().ShiftDown();
    if (shift == aeAreaMode_) return;
    // The drag ends while the old mode still holds. SelectionDragged chooses between the trimming
    // and the AE rectangle by aeAreaMode_, so a drag carried over the switch would write to the
    // wrong one.
    view_->Model().EndDrag();
    aeAreaMode_ = shift;
    // The read-out's text depends on the mode too, so it is rebuilt even if the mouse has not
    // moved.
    UpdateReadout(view_->underMouse());
    ShowSelection();
}

// The selection of the mode, set even when unchanged.
void CPQTrimPage::ShowSelection() {
    core::CFilmFrame* frame = Frame();
    if (!frame) return;
    const bool smallPreviews = context_.GetPreferences().Word(core::pref::kSmallPreviews) != 0;
    // The frame holds both rectangles; this picks the one for the mode, together with its outline
    // style, smallest side and rights. Everything the view needs for a mode is set below in one
    // go, so nothing of the other mode stays behind.
    const PreviewSelection s = SelectionFor(*frame, aeAreaMode_, AeAreaMinimumSide(context_, smallPreviews));
    auto& model = view_->Model();
    model.SetAnimatedOutline(s.animated);
    model.SetSelection(s.rect, true);
    model.SetMinimumSelection({s.minimumSide, s.minimumSide});
    model.SetSelectionEnabled(s.rights.newSelection);
    model.SetSelectionResizable(s.rights.resize);
}

void CPQTrimPage::SelectionDragged(std::int32_t hitCode, const core::Rect& selection) {
    core::CFilmFrame* frame = Frame();
    if (!frame) return;
    // Writes the drag into the frame and returns the rectangle to show, or nothing when the view
    // should stay as it is. The view gets that returned rectangle, which need not equal the one
    // dragged.
    const std::optional<core::Rect> shown = ApplySelectionDrag(*frame, aeAreaMode_, HasImage(), hitCode, selection);
    if (!shown) return;
    view_->Model().SetSelection(*shown, true);
    if (!aeAreaMode_) sizePanel_->SetFrame(frame);
}

// ---- tools ----

void CPQTrimPage::ToolClicked(PreviewTool tool, bool on) { ApplyTool(ToggleTool(tool_, tool, on)); }

void CPQTrimPage::ApplyTool(const PreviewToolState& state) {
    tool_ = state.tool;
    // One tool at a time: the other buttons are released. The Selection tool has no button in the
    // table, so choosing it releases all four.
    for (const auto& [id, tool] : kToolButtons) check(*this, id, tool == state.tool);
    auto& model = view_->Model();
    model.SetToolMode(state.viewToolMode);
    if (state.zoomLimits) {
        // The zoom tool needs limits and three cursors; the other tools use a single cursor and
        // pass -1 for the two zoom ones.
        model.SetZoomLimits(page::kMinimumZoom, page::kMaximumZoom);
        model.SetToolCursors(page::kZoomCursor, page::kZoomInCursor, page::kZoomOutCursor);
    } else {
        model.SetToolCursors(state.cursor, -1, -1);
    }
}

void CPQTrimPage::WholeViewClicked(bool on) {
    // The zoom and hand tools do not go with a fitted view, so turning it on falls back to
    // Selection. The tool is changed before the zoom mode.
    if (on && (tool_ == PreviewTool::Zoom || tool_ == PreviewTool::Hand)) ApplyTool(ToolStateFor(PreviewTool::Selection));
    wholeView_ = on;
    view_->Model().SetZoomMode(on ? ui::ZoomMode::Fitted : ui::ZoomMode::Zoomed, true);
}

void CPQTrimPage::UpdateSelectionRights() {
    const core::CFilmFrame* frame = Frame();
    // The size locks govern the trimming rectangle. While the AE rectangle of an uncropped preview
    // is shown, its rights stay as ShowSelection set them.
    if (!frame || (aeAreaMode_ && !Cropped())) return;
    const auto& area = frame->GetScanSetting().area;
    const SelectionRights rights = SelectionRightsFor(area.inputLock != 0, area.outputLock != 0);
    view_->Model().SetSelectionEnabled(rights.newSelection);
    view_->Model().SetSelectionResizable(rights.resize);
}

void CPQTrimPage::SetTrimArea(const core::Rect& view, bool autoTrim) {
    core::CFilmFrame* frame = Frame();
    if (!frame) return;
    core::CFrameSetting& setting = frame->GetScanSetting();
    // The flag is raised just for the DragTrimRect call and is 0 again before the panel and the
    // view read the frame.
    setting.autoTrim = autoTrim ? 1 : 0;
    frame->DragTrimRect(page::kDragWhole, view);
    setting.autoTrim = 0;
    sizePanel_->SetFrame(frame);
    // The trim is read back from the frame instead of reusing the argument, so the view shows what
    // was actually stored.
    if (!aeAreaMode_) view_->Model().SetSelection(frame->GetTrimRectInView(), true);
}

void CPQTrimPage::SwitchSizeLocksOff(bool outputToo) {
    core::CFilmFrame* frame = Frame();
    if (!frame) return;
    auto& area = frame->GetScanSetting().area;
    // The input lock is released in either case. Auto crop stops there and keeps the output lock,
    // while the APS print sizes and select all release both.
    area.inputLock = 0;
    if (outputToo) area.outputLock = 0;
    sizePanel_->SetFrame(frame);
    UpdateSelectionRights();
}

// ---- clicks with the focus tools ----

void CPQTrimPage::ClickInView() {
    core::CFilmFrame* frame = Frame();
    // The call comes from the event queue, so the tool and the frame are tested again: either may
    // have changed since the press.
    if (!frame || !pressPoint_ || (tool_ != PreviewTool::AfPoint && tool_ != PreviewTool::ManualFocus)) return;
    core::Point pixel;
    // Outside the image a click does nothing and the tool stays on.
    if (!HasImage() || !view_->Model().ClientToPixel(*pressPoint_, pixel)) return;
    const core::Size imageSize{view_->Model().Image()->GetSize().cx, view_->Model().Image()->GetSize().cy};
    // ClientToPixel can succeed for a point beside the image, so the limits are checked here. An
    // image 600 wide accepts columns 0 to 599.
    if (pixel.x < 0 || pixel.y < 0 || pixel.x >= imageSize.cx || pixel.y >= imageSize.cy) return;
    core::Point at = frame->ViewToImagePoint(pixel.x, pixel.y);
    const bool cropped = context_.modelConfig.croppedPreviews != 0 && Cropped();
    if (cropped) {
        const core::CFrameSetting& setting = frame->GetScanSetting();
        // Starts as a copy of the frame's own area, so without a scanner the two resolutions
        // passed below are equal.
        core::CScanArea defaults = setting.area;
        if (core::CScanner* scanner = context_.frames().GetScanner())
            scanner->GetDefaultArea(setting.area.GetFilmFormat(), defaults);
        // A cropped preview has its own origin and resolution. The point is converted to the
        // uncropped frame preview, the system the host receives in both cases.
        at = CroppedToFramePreview(at, {setting.previewOrigin.x, setting.previewOrigin.y}, defaults.guiResolution,
                                   setting.area.guiResolution);
    }
    // Remembered because ApplyTool overwrites tool_ in the next step.
    const PreviewTool tool = tool_;
    // The tool is off before the scan: the page is reloaded when it ends.
    ApplyTool(ToolStateFor(PreviewTool::Selection));
    // Autofocus passes the clicked point on with the preview. Manual focus uses the point up front
    // and previews with -1, -1 instead; when ManualFocus returns false no preview follows.
    if (tool == PreviewTool::AfPoint) {
        if (cropped) host_.PreviewFrameArea(true, false, at.x, at.y);
        else host_.PreviewFrames(context_.frames().GetCurrentFrameIndex(), true, false, at.x, at.y);
    } else if (host_.ManualFocus(frame->GetScanSetting(), at.x, at.y)) {
        if (cropped) host_.PreviewFrameArea(false, true, -1, -1);
        else host_.PreviewFrames(context_.frames().GetCurrentFrameIndex(), false, true, -1, -1);
    }
}

void CPQTrimPage::ZoomPreviewClicked() {
    // The click may itself have released the button, so it is pressed again for as long as the
    // call runs.
    check(*this, page::kZoomPreview, true);
    host_.PreviewFrameArea(false, false, -1, -1);
    check(*this, page::kZoomPreview, false);
}

// ---- orientation, auto crop, APS print sizes, select all ----

void CPQTrimPage::Orientation(int control) {
    core::CFilmFrame* frame = Frame();
    // The frame and the view must turn together, so nothing is turned without an image.
    if (!frame || !HasImage()) return;
    auto& model = view_->Model();
    switch (control) {
    case page::kRotateLeft:
    case page::kRotateRight: {
        // Angles count clockwise, so a quarter turn to the left is 270 degrees.
        const std::int32_t degrees = control == page::kRotateLeft ? 270 : 90;
        frame->Rotate(degrees);
        model.RotateImage(degrees);
        // A quarter turn swaps width and height, so the panel is filled again. A flip keeps both.
        sizePanel_->SetFrame(frame);
        break;
    }
    case page::kFlipVertical:
        model.FlipImage(false, true);
        frame->Flip(false, true);
        break;
    case page::kFlipHorizontal:
        model.FlipImage(true, false);
        frame->Flip(true, false);
        break;
    default: return;
    }
    if (rendering_) {
        // The correction on its way was made of the preview before the turn: made again.
        LoadPreview(false);
        return;
    }
    // The view turned its corrected copy itself; the source follows for the read-out.
    LoadSourceBitmap();
    // The selection is taken from the frame again, now in its new orientation.
    ShowSelection();
    view_->ImageChanged();
}

void CPQTrimPage::AutoCropClicked() {
    core::CFilmFrame* frame = Frame();
    if (!frame) return;
    std::uint8_t& variant = frame->GetScanSetting().autoTrimMode;
    // A click runs the variant stored in the frame and stores the next one for the following
    // click. The cycle is therefore kept per frame, and it moves on even if the crop then finds
    // nothing.
    const std::int32_t now = variant;
    variant = static_cast<std::uint8_t>(NextAutoCropVariant(now));
    AutoCropInBackground(now);
}

// The border detection runs on the worker over its own copies of the frame image and setting;
// the rectangle it finds becomes the trimming rectangle here, unless the frame changed meanwhile.
void CPQTrimPage::AutoCropInBackground(std::int32_t variant) {
    core::CFilmFrame* frame = Frame();
    core::CScanner* scanner = context_.frames().GetScanner();
    if (!frame || !HasImage() || !scanner) return;
    const auto& area = frame->GetScanSetting().area;
    // A locked input size would hold the trimming rectangle to that size. Either lock leads here,
    // but only the input lock is released.
    if (area.inputLock || area.outputLock) SwitchSizeLocksOff(false);
    // Shared, because the worker's task goes on using the image after this method has returned.
    auto image = std::make_shared<core::CDibBitmap>();
    if (!context_.frames().LoadFrameImage(context_.GetCurrentFilmFormat(), context_.frames().GetCurrentFrameIndex(),
                                          *image))
        return;
    // Variant 2 takes the whole image. It needs no detection and is applied at once, without the
    // worker.
    if (variant == 2) {
        const core::BitmapSize size = image->GetSize();
        SetTrimArea({0, 0, size.cx, size.cy}, true);
        return;
    }
    cropping_ = true;
    cropper_.Submit(
        [scanner, image, setting = frame->GetScanSetting(), variant]() mutable -> std::optional<core::Rect> {
            core::Rect found;
            if (!scanner->AutoCrop(setting, image.get(), found, variant)) return std::nullopt;
            return found;
        },
        [this, frame](std::optional<core::Rect>& found) {
            cropping_ = false;
            // The captured frame pointer is compared and not followed; SetTrimArea asks for the
            // current frame itself. A border found for another frame is dropped.
            if (found && Frame() == frame) SetTrimArea(*found, true);
        });
}

// Unlike the background form, this has set the rectangle by the time it returns, so a caller can
// go straight on to the next step with it. It works on the frame's own setting and leaves the
// variant stored for the button alone.
void CPQTrimPage::AutoCrop(std::int32_t variant) {
    core::CFilmFrame* frame = Frame();
    core::CScanner* scanner = context_.frames().GetScanner();
    if (!frame || !HasImage() || !scanner) return;
    const auto& area = frame->GetScanSetting().area;
    if (area.inputLock || area.outputLock) SwitchSizeLocksOff(false);
    core::CDibBitmap image;
    if (!context_.frames().LoadFrameImage(context_.GetCurrentFilmFormat(), context_.frames().GetCurrentFrameIndex(), image))
        return;
    core::Rect found;
    if (variant == 2) {
        const core::BitmapSize size = image.GetSize();
        // The whole image again, as in the background form, with no call to the scanner.
        found = {0, 0, size.cx, size.cy};
    } else if (!scanner->AutoCrop(frame->GetScanSetting(), &image, found, variant)) {
        return;
    }
    SetTrimArea(found, true);
}

void CPQTrimPage::ApsPrintSizeClicked() {
    core::CFilmFrame* frame = Frame();
    core::CScanner* scanner = context_.frames().GetScanner();
    if (!frame || !HasImage() || !scanner) return;
    // Moves on before the rectangle is computed, so each accepted click applies the next print
    // size, not the one shown until now.
    apsPrintSize_ = NextApsPrintSize(apsPrintSize_);
    SwitchSizeLocksOff(true);
    const bool small = context_.GetPreferences().Word(core::pref::kSmallPreviews) != 0;
    core::Size gui = scanner->GetGuiImageSize(context_.GetCurrentFilmFormat(), small);
    // The scanner gives the size of an unturned frame. At a rotation of 90 or 270 a size of 600 by
    // 400 becomes 400 by 600, which matches the view.
    if (frame->rotation % 180 != 0) std::swap(gui.cx, gui.cy);
    const core::Rect trim = ApsTrimRect(apsPrintSize_, {0, 0, gui.cx, gui.cy});
    // An empty rectangle leaves the present trim unchanged, though the locks are already off by
    // then.
    if (!trim.isEmpty()) SetTrimArea(trim, false);
}

// The whole image as the trimming rectangle (both size locks off), or as the AE rectangle.
void CPQTrimPage::SelectAll(bool asAeRectangle) {
    core::CFilmFrame* frame = Frame();
    if (!frame) return;
    if (!asAeRectangle) SwitchSizeLocksOff(true);
    auto& model = view_->Model();
    model.SelectAll();
    // Takes the same way into the frame as a mouse drag, with hit code 0, and passes an empty
    // rectangle when there is no image. The returned rectangle is not needed, because
    // ShowSelection reads the frame again below.
    ApplySelectionDrag(*frame, asAeRectangle, HasImage(), 0, HasImage() ? model.Selection() : core::Rect{});
    if (!asAeRectangle) sizePanel_->SetFrame(frame);
    ShowSelection();
}

void CPQTrimPage::SizePanelReset() {
    core::CFilmFrame* frame = Frame();
    if (!frame) return;
    view_->Model().SetZoom(page::kMinimumZoom, false);
    frame->ResetGeometry();
    // Comes after ResetGeometry, so the values of the job replace the reset ones and not the other
    // way round.
    frame->ApplyJob(context_.frames().GetJobStore());
    if (!aeAreaMode_) view_->Model().SetSelection(frame->GetTrimRectInView(), true);
    // The reset may have changed the orientation, so the image is loaded again from the store,
    // without a scan.
    LoadPreview(false);
}

// ---- read-out ----

void CPQTrimPage::UpdateReadout(bool overView) {
    std::optional<ReadoutSample> sample;
    // Without a sample the text is built with no colour values. source_ is tested as well, since
    // it is empty after a failed load.
    if (overView && HasImage() && source_) {
        const QPoint at = view_->mapFromGlobal(QCursor::pos());
        const core::Point client{at.x(), at.y()};
        core::ColourRef after = 0;
        core::Point pixel;
        // The read-out pairs the pixel before correction, from source_, with the colour the view
        // shows. Both lookups must succeed, so a point outside the image gives no sample.
        if (view_->Model().GetPixelColor(client, after) && view_->Model().ClientToPixel(client, pixel))
            sample = ReadoutSample{pixelOf(static_cast<core::ColourRef>(source_->GetPixel(pixel.x, pixel.y))),
                                   pixelOf(after)};
    }
    const std::string text = ColourReadoutText(core::MainProgramStrings(), sample, aeAreaMode_);
    // Comparing with the last text spares the label a repaint for mouse moves that change nothing.
    if (text == readoutText_ || !readout_) return;
    readoutText_ = text;
    readout_->setText(QString::fromStdString(text));
}

// ---- loading ----

void CPQTrimPage::ReloadNow(bool scanWhenMissing) {
    // After a change of holder the frame list no longer matches it. The host rebuilds the frames,
    // and nothing is loaded from the old list.
    if (context_.frames().CheckHolderTypeChanged()) {
        host_.RebuildFramesForHolder();
        return;
    }
    LoadPreview(scanWhenMissing);
}

bool CPQTrimPage::LoadSourceBitmap() {
    // Emptied first, so a failed load leaves no bitmap of an earlier frame for the read-out.
    source_.reset();
    const core::CFrameStore& frames = context_.frames();
    if (!frames.GetCurrentFrame()) return false;
    // A new bitmap is made each time instead of refilling the old one, because a correction still
    // running on the worker may hold the old one and read from it.
    auto bitmap = std::make_shared<core::CDibBitmap>();
    if (!context_.frames().LoadFrameImage(context_.GetCurrentFilmFormat(), frames.GetCurrentFrameIndex(), *bitmap))
        return false;
    source_ = std::move(bitmap);
    return true;
}

void CPQTrimPage::LoadPreview(bool scanWhenMissing) {
    bool loaded = LoadSourceBitmap();
    // At most one scan: the store is read, the host previews the frame if allowed, and the store
    // is read once more.
    if (!loaded && scanWhenMissing && host_.PreviewCurrentFrame(false)) loaded = LoadSourceBitmap();
    UpdateFrameCounter();
    // A border still being looked for belongs to the image shown before this load.
    cropper_.Cancel();
    cropping_ = false;
    auto& model = view_->Model();
    core::CFilmFrame* frame = Frame();
    // With nothing to show, a correction under way is cancelled too; its result would otherwise
    // put the old picture back into the emptied view.
    if (!loaded || !frame) {
        renderer_.Cancel();
        rendering_ = false;
        model.SetImage(nullptr);
        model.SetSelection({}, true);
        view_->ImageChanged();
        return;
    }
    // The contrast pivot is the mean luminance of the frame's plain preview.
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    auto plain = std::make_shared<core::CDibBitmap>();
    // Not an error: the worker then uses kMidGrey as the pivot.
    if (!frames.LoadPreviewBitmap(format, frames.GetCurrentFrameIndex(), *plain)) plain.reset();
    const bool colour = frames.IsColorFilm(frame->filmType);
    const int bits = frames.GetOutputBitDepth();
    // Copied here, so changes to the frame's working correction while the worker runs do not reach
    // this rendering.
    const core::CCorrectParam settings = frame->working;

    // Until the corrected copy arrives the view shows the preview as loaded, with its selection.
    model.SetImage(std::make_unique<core::CDibBitmap>(source_.get()));
    if (!aeAreaMode_) ShowSelection();
    view_->ImageChanged();
    rendering_ = true;
    renderer_.Submit(
        [source = source_, plain, colour, bits, settings] {
            // The correction writes into its own copy. source_ stays uncorrected, as the read-out
            // needs it for the colour before correction.
            auto shown = std::make_unique<core::CDibBitmap>(source.get());
            const std::int32_t pivot = plain ? core::MeanLuminance(plain.get()) : kMidGrey;
            core::ApplyCorrectionToDib(colour, bits, source.get(), shown.get(), pivot, settings);
            return shown;
        },
        [this](std::unique_ptr<core::CDibBitmap>& shown) {
            rendering_ = false;
            // The same size as the preview shown: the view keeps its zoom, scroll and selection.
            view_->Model().SetImage(std::move(shown));
            view_->ImageChanged();
        });
}

// ---- frame stepping ----

void CPQTrimPage::UpdateFrameCounter() {
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const auto* list = frames.GetFrameList(format);
    // A format without a list counts as having no frames.
    const auto count = list ? static_cast<std::int32_t>(list->size()) : 0;
    const std::int32_t index = frames.GetCurrentFrameIndex();
    const FrameArrows arrows = FrameArrowsFor(index, count);
    if (QWidget* previous = qt::FindControl(*this, page::kPreviousFrame))
        previous->setVisible(stripHolder_ && arrows.previous);
    if (QWidget* next = qt::FindControl(*this, page::kNextFrame)) next->setVisible(stripHolder_ && arrows.next);
    // The index and the count go in together with the reading direction of the strip. With no
    // frames the label keeps its last text.
    if (counter_ && count > 0)
        counter_->setText(QString::fromStdString(FrameCounterText(index, count, frames.IsFrameOrderReversed(format))));
}

void CPQTrimPage::StepFrame(int direction) {
    core::CFrameStore& frames = context_.frames();
    // Tested before any index is used, since the rebuild replaces the frames that the index refers
    // to.
    if (frames.CheckHolderTypeChanged()) {
        host_.RebuildFramesForHolder();
        return;
    }
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const auto* list = frames.GetFrameList(format);
    const std::int32_t target = frames.GetCurrentFrameIndex() + direction;
    // There is no wrap-around: with six frames, a step forward from index 5 gives 6 and is
    // ignored.
    if (!list || target < 0 || target >= static_cast<std::int32_t>(list->size())) return;
    // Set before the calls below, because the counter, the panel and the load read the current
    // frame from the store.
    frames.SetCurrentFrame(format, target);
    UpdateFrameCounter();
    sizePanel_->SetFrame(Frame());
    if (isVisible()) ReloadNow(true);
    // Comes last, so the index page selects a frame that is already the current one.
    host_.SelectIndexFrame(target);
}

} // namespace pexora::app
