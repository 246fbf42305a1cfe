// The image view without its window: the shown bitmap, fitted or zoomed with scroll positions,
// the six tools (hand, zoom by steps or by two in either direction, rectangle selection), the
// selection with its handles, drags, auto-scroll and animated outline, the cursors and hover
// tracking, rotation and mirroring. The widget forwards its events and timers here, paints from
// the plan given here and carries out what the model asks through ImageViewPort; the owner hears
// of every interaction through the notice sink (codes 1001-1023).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/util/geometry.h"
#include "app/qt/image_view/image_view_geometry.h"
#include "app/qt/image_view/selection_minimum.h"
#include "app/qt/ui_models/control_notice.h"

namespace pexora::ui {

namespace view_notice {
inline constexpr std::int32_t kButtonDown = 1001;
inline constexpr std::int32_t kDoubleClick = 1002;
inline constexpr std::int32_t kHScrolled = 1003;
inline constexpr std::int32_t kVScrolled = 1004;
inline constexpr std::int32_t kPaintBegins = 1005;
inline constexpr std::int32_t kSelectionChanging = 1006;  // payload: the selection
inline constexpr std::int32_t kSelectionDragEnded = 1007; // payload: the selection
inline constexpr std::int32_t kMouseOver = 1008;
inline constexpr std::int32_t kMouseLeft = 1009;
inline constexpr std::int32_t kMirroredLeftRight = 1011;
inline constexpr std::int32_t kMirroredTopBottom = 1012;
inline constexpr std::int32_t kMirroredBoth = 1013;
inline constexpr std::int32_t kRotated = 1014;
inline constexpr std::int32_t kArrowCursor = 1015;
inline constexpr std::int32_t kForwardCursor = 1016;
inline constexpr std::int32_t kReverseCursor = 1017;
inline constexpr std::int32_t kUnableCursor = 1018;
inline constexpr std::int32_t kSelectionStartCursor = 1019;
inline constexpr std::int32_t kHandleCursor = 1020;
inline constexpr std::int32_t kMoveCursor = 1021;
inline constexpr std::int32_t kPanStarted = 1022;
inline constexpr std::int32_t kPanEnded = 1023;
} // namespace view_notice

namespace view_timer {
inline constexpr int kOutline = 1;   // 300 ms while shown: outline phase and hover check
inline constexpr int kModifier = 2;  // 150 ms while a zoom tool is chosen
inline constexpr int kOutlineMs = 300;
inline constexpr int kModifierMs = 150;
} // namespace view_timer

enum class ScrollAxis { Horizontal, Vertical };

// What the model asks of its window.
class ImageViewPort {
public:
    virtual ~ImageViewPort() = default;
    // The client area, which shrinks while a scroll bar is shown.
    virtual core::Rect ClientRect() const = 0;
    virtual void ShowScrollBar(ScrollAxis axis, bool show) = 0;
    // Range 0 … maximum with the page counted in (the last position is maximum - page + 1).
    virtual void SetScrollBar(ScrollAxis axis, std::int32_t maximum, std::int32_t page, std::int32_t position) = 0;
    // The window content moves by (dx, dy) pixels.
    virtual void ScrollContent(std::int32_t dx, std::int32_t dy) = 0;
    virtual void Invalidate() = 0;
    virtual void InvalidateRect(const core::Rect& rect) = 0;
    // Paints what is invalid now.
    virtual void PaintNow() = 0;
    virtual void SetCapture(bool capture) = 0;
    virtual void SetCursor(const CursorChoice& cursor) = 0;
    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void StopTimer(int id) = 0;
    virtual bool IsKeyDown(int key) const = 0;
    // The cursor in client coordinates while it is over this window and inside its client area.
    virtual std::optional<core::Point> CursorInClient() const = 0;
};

struct ViewMouseKeys {
    bool shift = false;
};

// What one paint draws: the image part `source` into `destination` (when drawImage), the rest of
// the client area in the background colour, then the outline runs.
struct ImageViewPaint {
    bool drawImage = false;
    core::Rect source;
    core::Rect destination;
    core::ColourRef background = core::rgb(255, 255, 255);
    std::vector<PixelRun> outline;
};

class ImageViewModel {
public:
    ImageViewModel(ImageViewPort& view, ControlNoticeSink& sink);
    ImageViewModel(const ImageViewModel&) = delete;
    ImageViewModel& operator=(const ImageViewModel&) = delete;

    // ---- image and display ----
    // The view keeps the image it is given; a borrowed one must outlive its use here.
    void SetImage(std::unique_ptr<core::CDibBitmap> image);
    void SetBorrowedImage(core::CDibBitmap* borrowed);
    const core::CDibBitmap* Image() const { return image_; }
    void SetZoomMode(ZoomMode mode, bool showScrollBars);
    void SetZoom(std::int32_t zoom, bool keepCentre);
    void ZoomStep(bool reverse);
    bool CanZoom(bool reverse) const;
    void SetToolMode(std::int32_t tool);
    void SetToolCursors(std::int32_t forward, std::int32_t reverse, std::int32_t unable);
    void SetHoverTracking(bool on) { hoverTracking_ = on; }
    void SetAnimatedOutline(bool on);
    void SetBackground(core::ColourRef colour) { background_ = colour; }
    void SetZoomLimits(std::int32_t minimum, std::int32_t maximum) { minZoom_ = minimum; maxZoom_ = maximum; }
    void SetModifierKey(int key) { modifierKey_ = key; }
    void SetSelectionEnabled(bool on) { selectionEnabled_ = on; }
    void SetSelectionResizable(bool on) { selectionResizable_ = on; }
    void SetMinimumSelection(core::BitmapSize size) { minSelection_ = size; }
    void SetSelectionDragRule(SelectionDragRule rule) { dragRule_ = std::move(rule); }

    std::int32_t Zoom() const { return zoom_; }
    ZoomMode GetZoomMode() const { return zoomMode_; }
    std::int32_t Tool() const { return tool_; }
    core::Point ScrollPosition() const { return scroll_; }
    core::BitmapSize MinimumSelection() const { return minSelection_; }
    std::int32_t OutlinePhase() const { return phase_; }
    bool OutlineShown() const { return !outlineHidden_; }
    bool AnimatedOutline() const { return animated_; }
    std::int32_t HitCodeOfPress() const { return pressHitCode_; }
    bool IsDragging() const { return moving_ || resizing_ || drawing_ || panning_; }

    // ---- selection ----
    // 1 when the rectangle lies inside the image; 1 at once for an unchanged rectangle unless
    // forced; 0 without an image.
    int SetSelection(const core::Rect& rect, bool force);
    int SelectAll();
    const core::Rect& Selection() const { return selection_; }
    void EndDrag();
    void RotateImage(std::int32_t degrees);
    void FlipImage(bool horizontal, bool vertical);

    // ---- mapping ----
    core::Rect GetImageDisplayRect() const;
    bool ClientToPixel(core::Point client, core::Point& out) const;
    core::Point PixelToClient(core::Point pixel) const;
    // True when the result is not inverted.
    bool ClientToImageRect(const core::Rect& in, core::Rect& out) const;
    core::Rect ImageToClientRect(const core::Rect& in) const;
    // The pixel under the client point as 0x00BBGGRR; false off the image.
    bool GetPixelColor(core::Point client, core::ColourRef& out) const;

    // ---- events from the widget ----
    void OnLButtonDown(core::Point point, ViewMouseKeys keys);
    void OnLButtonDblClk(core::Point point);
    void OnMouseMove(core::Point point, ViewMouseKeys keys);
    void OnLButtonUp(core::Point point);
    void OnScroll(ScrollAxis axis, ScrollAction action, std::int32_t position = 0);
    void OnSize() { UpdateScrollBars(); }
    void OnShowWindow(bool shown);
    void OnTimer(int id);
    // The cursor for a point in the client area (no value: outside it); always handled.
    void UpdateCursor(std::optional<core::Point> point);
    // True when the key ended the private modal loop (and is swallowed).
    bool OnKeyDown(int key) { return modal_.OnKeyDown(key); }
    PrivateModalLoop& ModalLoop() { return modal_; }

    // ---- painting ----
    // Announces the paint (1005) and tells what to draw.
    ImageViewPaint BeginPaint();
    std::vector<PixelRun> OutlineRuns() const;

private:
    bool HasImage() const;
    core::BitmapSize ImageSize() const;
    ViewMapping Mapping() const;
    core::BitmapSize Scaled() const { return ScaledSize(ImageSize(), zoom_); }
    bool Exceeds(ScrollAxis axis) const;
    void UpdateScrollBars();
    void ClampScroll();
    void ScrollToThumb(core::Point position);
    void Notify(std::int32_t code, const std::optional<core::Rect>& rect = std::nullopt);
    void SetCursorWith(const CursorChoice& cursor, std::int32_t code);
    void HideOutline();
    void ShowOutline();
    void InvalidateOutline();
    void ZoomClick(core::Point point);
    void PressSelection(core::Point point);
    void DragStep(core::Point point, bool shift);
    bool TrackSelection(core::Point pixel, bool shift);
    void MoveSelection(core::Point pixel);
    void AutoScroll(core::Point point);
    void PanStep(core::Point point);
    void ReleaseSelectionDrag();
    bool SelectionCoversImage() const;

    ImageViewPort& view_;
    ControlNoticeSink& sink_;

    std::unique_ptr<core::CDibBitmap> owned_;
    core::CDibBitmap* image_ = nullptr;
    std::int32_t tool_ = view_tool::kNone;
    core::ColourRef background_ = core::rgb(255, 255, 255);
    std::int32_t zoom_ = kZoomOne;
    std::int32_t minZoom_ = 10;
    std::int32_t maxZoom_ = 100000;
    std::int32_t zoomStep_ = 10;
    std::int32_t lineStepX_ = 8;
    std::int32_t lineStepY_ = 8;
    core::BitmapSize minSelection_;
    core::Rect selection_;
    std::int32_t forwardCursor_ = -1;
    std::int32_t reverseCursor_ = -1;
    std::int32_t unableCursor_ = -1;
    ZoomMode zoomMode_ = ZoomMode::Fitted;
    bool showScrollBars_ = true;
    bool hoverTracking_ = false;
    bool animated_ = true;
    int modifierKey_ = kKeyControl;
    PrivateModalLoop modal_;
    SelectionDragRule dragRule_ = MainProgramSelectionRule(0, false);

    // The drag from a press to its release.
    core::Point pressPoint_;
    core::Point pressPixel_;
    bool pressOnImage_ = false;
    core::Point lastPixel_;
    bool lastModifier_ = false;
    bool panning_ = false;
    bool drawing_ = false;
    bool resizing_ = false;
    bool moving_ = false;
    std::int32_t pressHitCode_ = 0;
    core::Rect selectionAtPress_;

    std::int32_t phase_ = 0;
    bool selectionEnabled_ = true;
    bool selectionResizable_ = true;
    bool hoverInside_ = false;
    bool outlineHidden_ = false;
    bool shown_ = false;

    core::Point scroll_;        // horizontal and vertical scroll positions
    core::Point scrollLimit_;
};

} // namespace pexora::ui
