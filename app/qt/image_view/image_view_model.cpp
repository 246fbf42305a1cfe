/*
 * Turns window events and the owner's settings into a scroll position, a selection and a paint
 * plan. Display geometry is not cached: the mapping between client points and image pixels is
 * derived afresh from client area, image size, zoom mode, zoom and scroll position. Code that
 * keeps a pixel in place therefore maps it before a change, lets UpdateScrollBars renew the
 * limits, then scrolls by the distance the pixel moved. Selection drags compute each step from the
 * rectangle saved at the press. Selection changes sit between HideOutline and ShowOutline, because
 * the areas to repaint come from the current selection.
 */
#include "app/qt/image_view/image_view_model.h"

#include <algorithm>

#include "app/qt/ui_models/control_geometry.h"

namespace pexora::ui {

using core::BitmapSize;
using core::Point;
using core::Rect;

ImageViewModel::ImageViewModel(ImageViewPort& view, ControlNoticeSink& sink) : view_(view), sink_(sink) {}

// ---- image and display ------------------------------------------------------------------------

bool ImageViewModel::HasImage() const {
    // A null, invalid or zero-sized bitmap counts as no image, so callers that pass this check may
    // use image_ and rely on positive dimensions.
    if (!image_ || !image_->IsValid()) return false;
    const BitmapSize size = image_->GetSize();
    return size.cx > 0 && size.cy > 0;
}

// Gives 0 by 0 without an image, which lets the mapping and selection code run without a null
// check of its own.
BitmapSize ImageViewModel::ImageSize() const { return HasImage() ? image_->GetSize() : BitmapSize{}; }

ViewMapping ImageViewModel::Mapping() const { return {GetImageDisplayRect(), ImageSize()}; }

void ImageViewModel::SetImage(std::unique_ptr<core::CDibBitmap> image) {
    // The assignment destroys a previously owned bitmap, so image_ must be redirected before
    // anything reads it. A null argument leaves the view empty.
    owned_ = std::move(image);
    image_ = owned_.get();
    // The new size may need other bars or limits, and the old scroll position may lie beyond them,
    // so this comes before the paint.
    UpdateScrollBars();
    view_.Invalidate();
    view_.PaintNow();
}

void ImageViewModel::SetBorrowedImage(core::CDibBitmap* borrowed) {
    owned_.reset();
    image_ = borrowed;
    UpdateScrollBars();
    view_.Invalidate();
    view_.PaintNow();
}

void ImageViewModel::SetZoomMode(ZoomMode mode, bool showScrollBars) {
    if (mode == zoomMode_) return;
    zoomMode_ = mode;
    showScrollBars_ = showScrollBars;
    UpdateScrollBars();
    view_.Invalidate();
}

void ImageViewModel::SetZoom(std::int32_t zoom, bool keepCentre) {
    const Rect client = view_.ClientRect();
    // The offset from left and top keeps the centre right even for a client area that does not
    // start at 0.
    const Point centre{client.left + client.width() / 2, client.top + client.height() / 2};
    Point pixel;
    // Must be read under the old zoom. The result is ignored on purpose here: with the centre
    // beside the picture, the nearest edge pixel is the one held.
    if (keepCentre) ClientToPixel(centre, pixel);
    zoom_ = zoom;
    // Renews scrollLimit_ for the new zoom; the scroll below is limited by it and would otherwise
    // stop at the old range.
    UpdateScrollBars();
    if (keepCentre) {
        const Point back = PixelToClient(pixel);
        // Scrolls by as much as the pixel drifted. With scroll 100, centre 200 and the pixel now
        // at 260, the target is 160, which brings the pixel back to 200 if the limit allows.
        ScrollToThumb({scroll_.x + back.x - centre.x, scroll_.y + back.y - centre.y});
    }
    view_.Invalidate();
}

bool ImageViewModel::CanZoom(bool reverse) const {
    const std::optional<std::int32_t> next = SteppedZoom(tool_, zoom_, reverse, zoomStep_);
    if (!next) return false;
    // Only the limit in the direction of the step is tested, so a zoom already outside the range
    // can still step back towards it. With a minimum of 10, a step from 5 up to 15 is checked
    // against the maximum alone.
    if (*next < zoom_) return *next >= minZoom_;
    if (*next > zoom_) return *next <= maxZoom_;
    return true;
}

void ImageViewModel::ZoomStep(bool reverse) {
    // Also guards the dereference below: CanZoom is false when SteppedZoom has no value for this
    // tool.
    if (!CanZoom(reverse)) return;
    zoom_ = *SteppedZoom(tool_, zoom_, reverse, zoomStep_);
    UpdateScrollBars();
    view_.Invalidate();
}

void ImageViewModel::SetToolMode(std::int32_t tool) {
    tool_ = tool;
    // The modifier key can change while the mouse rests, so a zoom tool polls it; OnTimer then
    // swaps the forward and reverse cursors.
    if (view_tool::IsZoomTool(tool)) view_.StartTimer(view_timer::kModifier, view_timer::kModifierMs);
    else view_.StopTimer(view_timer::kModifier);
}

void ImageViewModel::SetToolCursors(std::int32_t forward, std::int32_t reverse, std::int32_t unable) {
    // An id of -1 means unset: UpdateCursor then falls back to the arrow, or for a zoom tool over
    // the picture leaves the cursor as it is.
    forwardCursor_ = forward;
    reverseCursor_ = reverse;
    unableCursor_ = unable;
}

void ImageViewModel::SetAnimatedOutline(bool on) {
    // Stops the timer and hides the outline before the phase restarts at 0. ShowOutline starts the
    // timer again only while the window is shown.
    view_.StopTimer(view_timer::kOutline);
    HideOutline();
    phase_ = 0;
    animated_ = on;
    ShowOutline();
}

// ---- scroll bars ------------------------------------------------------------------------------

bool ImageViewModel::Exceeds(ScrollAxis axis) const {
    // A fitted image never scrolls, whatever its size.
    if (zoomMode_ != ZoomMode::Zoomed || !HasImage()) return false;
    const Rect client = view_.ClientRect();
    // Depends on the present client area, which a visible bar of the other axis has already
    // reduced, so the answer can change between two calls.
    return axis == ScrollAxis::Horizontal ? client.width() < Scaled().cx : client.height() < Scaled().cy;
}

void ImageViewModel::UpdateScrollBars() {
    const bool zoomed = zoomMode_ == ZoomMode::Zoomed && HasImage();
    // The vertical bar first: showing it narrows the client area that the horizontal one sees.
    // Showing the horizontal bar lowers the client area in turn, which the window's resizing
    // answers with another pass; the passes end once the client area stays as it is.
    for (int pass = 0; pass < 3; ++pass) {
        const Rect before = view_.ClientRect();
        for (const ScrollAxis axis : {ScrollAxis::Vertical, ScrollAxis::Horizontal}) {
            const bool vertical = axis == ScrollAxis::Vertical;
            const bool needed = zoomed && Exceeds(axis);
            view_.ShowScrollBar(axis, needed && showScrollBars_);
            std::int32_t& limit = vertical ? scrollLimit_.y : scrollLimit_.x;
            // An axis that needs no bar keeps the limit 0, and ClampScroll then returns its
            // position to the start.
            limit = 0;
            if (needed) {
                // Read again after ShowScrollBar, which may just have changed the client area.
                const Rect client = view_.ClientRect();
                const std::int32_t maximum = vertical ? Scaled().cy : Scaled().cx;
                const std::int32_t page = vertical ? client.height() : client.width();
                // With a scaled width of 1000 and a client width of 400 the last position is 601,
                // matching the range convention of SetScrollBar.
                limit = std::max(0, maximum - page + 1);
                // The position must be within the new limit before it is handed to the bar, for
                // instance after zooming out.
                ClampScroll();
                view_.SetScrollBar(axis, maximum, page, vertical ? scroll_.y : scroll_.x);
            }
        }
        ClampScroll();
        // An unchanged client area means both axes were judged by the same size. The bound of
        // three passes stops bars that keep altering each other's need.
        if (view_.ClientRect() == before) break;
    }
}

void ImageViewModel::ClampScroll() {
    // std::clamp needs an upper bound not below the lower one; UpdateScrollBars keeps both limits
    // at 0 or more.
    scroll_.x = std::clamp(scroll_.x, 0, scrollLimit_.x);
    scroll_.y = std::clamp(scroll_.y, 0, scrollLimit_.y);
}

void ImageViewModel::OnScroll(ScrollAxis axis, ScrollAction action, std::int32_t position) {
    // Tested by size and not by bar visibility, so the picture still scrolls when its bars are
    // switched off.
    if (!Exceeds(axis)) return;
    const bool vertical = axis == ScrollAxis::Vertical;
    const Rect client = view_.ClientRect();
    // A reference into scroll_, so the assignment below moves the view; the old value must be used
    // for the delta first.
    std::int32_t& current = vertical ? scroll_.y : scroll_.x;
    const std::int32_t limit = vertical ? scrollLimit_.y : scrollLimit_.x;
    const std::int32_t line = vertical ? lineStepY_ : lineStepX_;
    const std::int32_t page = vertical ? client.height() : client.width();
    const std::optional<std::int32_t> target = ScrollTarget(action, current, line, page, limit, position);
    if (!target) return;
    const std::int32_t clamped = *target;
    if (clamped == current) return;
    // Content moves against the scroll direction: going from 100 to 108 gives -8, which shifts the
    // picture left or up.
    const std::int32_t delta = current - clamped;
    view_.ScrollContent(vertical ? 0 : delta, vertical ? delta : 0);
    current = clamped;
    view_.SetScrollBar(axis, vertical ? Scaled().cy : Scaled().cx, page, current);
    Notify(vertical ? view_notice::kVScrolled : view_notice::kHScrolled);
}

void ImageViewModel::ScrollToThumb(Point position) {
    // Each axis is handled by itself, and one whose picture fits is ignored, so callers may pass a
    // meaningless value for it.
    OnScroll(ScrollAxis::Horizontal, ScrollAction::ThumbPosition, position.x);
    OnScroll(ScrollAxis::Vertical, ScrollAction::ThumbPosition, position.y);
}

// ---- selection --------------------------------------------------------------------------------

int ImageViewModel::SetSelection(const Rect& rect, bool force) {
    // An unchanged rectangle returns before the image check, without restarting the outline timer
    // or repainting.
    if (!force && rect == selection_) return 1;
    if (!HasImage()) return 0;
    view_.StopTimer(view_timer::kOutline);
    // Runs while selection_ still holds the old rectangle, so that the old edges are the ones
    // repainted.
    HideOutline();
    selection_ = rect;
    ShowOutline();
    const BitmapSize size = ImageSize();
    // The result only reports the fit; the rectangle is stored unclipped either way. On a 100 by
    // 100 image, {50, 50, 120, 80} is kept and gives 0.
    return rect.left >= 0 && rect.top >= 0 && rect.right <= size.cx && rect.bottom <= size.cy ? 1 : 0;
}

int ImageViewModel::SelectAll() {
    const BitmapSize size = ImageSize();
    return SetSelection({0, 0, size.cx, size.cy}, false);
}

bool ImageViewModel::SelectionCoversImage() const {
    const BitmapSize size = ImageSize();
    // Compared with <= and >=, so a selection reaching past the image edges also counts as
    // covering it.
    return selection_.left <= 0 && selection_.top <= 0 && selection_.right >= size.cx && selection_.bottom >= size.cy;
}

void ImageViewModel::EndDrag() {
    // Finishes a selection drag as a button release would, keeping the last tracked rectangle. A
    // pan in progress is left alone.
    if (moving_ || resizing_ || drawing_) ReleaseSelectionDrag();
}

void ImageViewModel::RotateImage(std::int32_t degrees) {
    if (!HasImage()) return;
    view_.StopTimer(view_timer::kOutline);
    HideOutline();
    // Taken before the bitmap turns, since the rotation below is worked out in the old
    // coordinates.
    const BitmapSize size = ImageSize();
    if (!selection_.isEmpty()) {
        // Turned about the image centre, then moved by as much as the turned image moved.
        const Point centre{size.cx / 2, size.cy / 2};
        Rect turnedImage{0, 0, size.cx, size.cy};
        core::RotateRect(turnedImage, centre, degrees);
        core::RotateRect(selection_, centre, degrees);
        // Brings the turned image's corner back to the origin. In exact geometry, a 100 by 50
        // image turned by 90 degrees about (50, 25) spans 25 to 75 across and -25 to 75 down, so
        // the selection moves by (-25, 25).
        selection_.offset(-turnedImage.left, -turnedImage.top);
    }
    image_->Rotate(degrees);
    // A quarter turn swaps width and height, so bars and limits are renewed before the owner hears
    // of the rotation and before the outline is mapped again.
    UpdateScrollBars();
    Notify(view_notice::kRotated);
    view_.Invalidate();
    ShowOutline();
}

void ImageViewModel::FlipImage(bool horizontal, bool vertical) {
    if (!HasImage()) return;
    image_->Flip(horizontal, vertical);
    if (!selection_.isEmpty() && (horizontal || vertical)) {
        view_.StopTimer(view_timer::kOutline);
        HideOutline();
        const BitmapSize size = ImageSize();
        // Mirroring maps x to width - x. On a width of 100, left 10 and right 30 become 90 and 70,
        // which the normalizing below reorders to 70 and 90.
        if (horizontal) selection_ = {size.cx - selection_.left, selection_.top, size.cx - selection_.right, selection_.bottom};
        if (vertical) selection_ = {selection_.left, size.cy - selection_.top, selection_.right, size.cy - selection_.bottom};
        selection_ = selection_.normalized();
        ShowOutline();
        Notify(horizontal && vertical ? view_notice::kMirroredBoth
               : horizontal           ? view_notice::kMirroredLeftRight
                                      : view_notice::kMirroredTopBottom);
    }
    view_.Invalidate();
}

// ---- mapping ----------------------------------------------------------------------------------

Rect ImageViewModel::GetImageDisplayRect() const {
    // The root of the mapping methods: a rectangle taken from here is stale once the client area,
    // image, zoom or scroll position changes.
    return DisplayRect(view_.ClientRect(), ImageSize(), zoomMode_, zoom_, scroll_);
}

bool ImageViewModel::ClientToImageRect(const Rect& in, Rect& out) const {
    out = Mapping().ClientToImage(in);
    return out.right >= out.left && out.bottom >= out.top;
}

Rect ImageViewModel::ImageToClientRect(const Rect& in) const { return Mapping().ImageToClient(in); }

bool ImageViewModel::ClientToPixel(Point client, Point& out) const {
    if (!HasImage()) {
        // Pixel (-1, -1) marks the missing image; the output is written on failure too.
        out = {-1, -1};
        return false;
    }
    const ViewMapping mapping = Mapping();
    // Maps a one-by-one client rectangle and takes its corner. The output is set even when the
    // result is false, and drags use that clamped pixel to follow a cursor beside the picture.
    const Rect r = mapping.ClientToImage({client.x, client.y, client.x + 1, client.y + 1});
    out = {r.left, r.top};
    // The mapping clamps to the picture, so a point beside it would name an edge pixel: only a
    // point on the shown picture lies on a pixel.
    return mapping.CanMap() && Contains(mapping.display, client) && out.x >= 0 && out.x < mapping.image.cx &&
           out.y >= 0 && out.y < mapping.image.cy;
}

Point ImageViewModel::PixelToClient(Point pixel) const {
    // Gives the top left corner of the area the pixel covers, not its middle, so a pixel mapped
    // forth and back may differ from the original point by part of a magnified pixel.
    const Rect r = ImageToClientRect({pixel.x, pixel.y, pixel.x + 1, pixel.y + 1});
    return {r.left, r.top};
}

bool ImageViewModel::GetPixelColor(Point client, core::ColourRef& out) const {
    Point pixel;
    if (!ClientToPixel(client, pixel)) return false;
    const std::int64_t colour = image_->GetPixel(pixel.x, pixel.y);
    // A negative value is no colour; the output then stays untouched.
    if (colour < 0) return false;
    out = static_cast<core::ColourRef>(colour);
    return true;
}

// ---- notices and cursors ----------------------------------------------------------------------

void ImageViewModel::Notify(std::int32_t code, const std::optional<Rect>& rect) {
    ControlNotice notice{code, 0, {}};
    if (rect) notice.payload = *rect;
    sink_.OnControlNotice(notice);
}

void ImageViewModel::SetCursorWith(const CursorChoice& cursor, std::int32_t code) {
    // The cursor is set before the notice goes out, so the owner's handler runs with the new
    // cursor already in place.
    view_.SetCursor(cursor);
    Notify(code);
}

void ImageViewModel::UpdateCursor(std::optional<Point> point) {
    const CursorChoice arrow{CursorShape::Arrow};
    if (!point) {
        SetCursorWith(arrow, view_notice::kArrowCursor);
        return;
    }
    // The part of the picture really on view: a scrolled picture extends past the client area, and
    // a small one leaves background beside it.
    const Rect visible = core::Intersect(GetImageDisplayRect(), view_.ClientRect());
    const bool inVisible = Contains(visible, *point);
    const CursorChoice forward{CursorShape::Resource, forwardCursor_};

    if (tool_ == view_tool::kSelection) {
        const Rect displayed = ImageToClientRect(selection_);
        // The selection is tried before the picture, so its handles and interior win over starting
        // a new rectangle, in the same order as PressSelection.
        if (const auto hit = HitTestSelection(displayed, selection_.isEmpty(), *point, selectionResizable_)) {
            // A selection of the whole image cannot move: the arrow says so.
            if (*hit == hit_code::kMove && !SelectionCoversImage())
                SetCursorWith({CursorShape::SizeAll}, view_notice::kMoveCursor);
            else if (*hit == hit_code::kMove || HitCursor(*hit) == CursorShape::Arrow)
                SetCursorWith(arrow, view_notice::kArrowCursor);
            else
                SetCursorWith({HitCursor(*hit)}, view_notice::kHandleCursor);
        } else if (selectionEnabled_ && forwardCursor_ != -1 && inVisible) {
            SetCursorWith(forward, view_notice::kSelectionStartCursor);
        } else {
            SetCursorWith(arrow, view_notice::kArrowCursor);
        }
        return;
    }
    if (view_tool::IsZoomTool(tool_)) {
        if (!inVisible) {
            SetCursorWith(arrow, view_notice::kArrowCursor);
            return;
        }
        const bool reverse = view_.IsKeyDown(modifierKey_);
        std::int32_t id = unableCursor_;
        std::int32_t code = view_notice::kUnableCursor;
        // At a zoom limit the unable cursor stays chosen, just as a click there would do nothing.
        if (CanZoom(reverse)) {
            id = reverse ? reverseCursor_ : forwardCursor_;
            code = reverse ? view_notice::kReverseCursor : view_notice::kForwardCursor;
        }
        if (id != -1) SetCursorWith({CursorShape::Resource, id}, code);  // unset: the cursor stays
        return;
    }
    // No tool and the hand.
    if (forwardCursor_ != -1 && inVisible) SetCursorWith(forward, view_notice::kForwardCursor);
    else SetCursorWith(arrow, view_notice::kArrowCursor);
}

// ---- outline ----------------------------------------------------------------------------------

std::vector<PixelRun> ImageViewModel::OutlineRuns() const {
    // The hidden flag makes a paint during a selection change leave the outline out.
    if (outlineHidden_ || selection_.isEmpty() || !HasImage()) return {};
    return SelectionOutline(ImageToClientRect(selection_), animated_, phase_);
}

void ImageViewModel::InvalidateOutline() {
    if (selection_.isEmpty() || !HasImage()) return;
    // Uses the present selection and mapping, so it has to run before a change for the old place
    // and after it for the new one.
    for (const Rect& edge : OutlineEdges(ImageToClientRect(selection_))) view_.InvalidateRect(edge);
}

void ImageViewModel::HideOutline() {
    if (outlineHidden_) return;
    // Invalidated before the flag is set; the next paint then restores the picture under the
    // edges. A second call while hidden does nothing.
    InvalidateOutline();
    outlineHidden_ = true;
}

void ImageViewModel::ShowOutline() {
    outlineHidden_ = false;
    InvalidateOutline();
    // While the window is hidden no timer is started; OnShowWindow starts it later.
    if (shown_) view_.StartTimer(view_timer::kOutline, view_timer::kOutlineMs);
}

void ImageViewModel::OnShowWindow(bool shown) {
    shown_ = shown;
    if (shown) view_.StartTimer(view_timer::kOutline, view_timer::kOutlineMs);
    else view_.StopTimer(view_timer::kOutline);
}

void ImageViewModel::OnTimer(int id) {
    if (id == view_timer::kModifier) {
        const bool down = view_.IsKeyDown(modifierKey_);
        // Acts on a change of the key only, so the cursor notices are not repeated at each tick.
        if (down != lastModifier_) {
            lastModifier_ = down;
            UpdateCursor(view_.CursorInClient());
        }
        return;
    }
    if (id != view_timer::kOutline) return;
    if (shown_ && !selection_.isEmpty() && HasImage() && animated_ && !outlineHidden_) {
        // The phase cycles through 0 to 7, and 7 is followed by 0.
        phase_ = (phase_ + 1) % 8;
        InvalidateOutline();
    }
    // Leaving is found by polling on the outline timer, which therefore runs without animation or
    // selection too. Clearing hoverInside_ gives one notice per visit; the next mouse move sets it
    // again.
    if (hoverTracking_ && hoverInside_ && !view_.CursorInClient()) {
        hoverInside_ = false;
        Notify(view_notice::kMouseLeft);
    }
}

ImageViewPaint ImageViewModel::BeginPaint() {
    // Sent before any state is read, so changes the owner makes in its handler are part of this
    // paint.
    Notify(view_notice::kPaintBegins);
    ImageViewPaint paint;
    paint.background = background_;
    if (HasImage()) {
        // The size of one image pixel in whole client pixels: 5 at five times kZoomOne, 0 below
        // it. Growing by that much takes in pixels cut by the edge of the client area.
        const std::int32_t grow = zoom_ / kZoomOne;
        const Rect visible = Inflated(core::Intersect(view_.ClientRect(), GetImageDisplayRect()), grow, grow);
        ClientToImageRect(visible, paint.source);
        // Mapped back from the whole-pixel source, not from the visible area, so that source and
        // destination match and edge pixels are not stretched.
        paint.destination = ImageToClientRect(paint.source);
        paint.drawImage = !paint.source.isEmpty();
    }
    paint.outline = OutlineRuns();
    return paint;
}

// ---- mouse ------------------------------------------------------------------------------------

void ImageViewModel::OnLButtonDown(Point p, ViewMouseKeys) {
    Notify(view_notice::kButtonDown);
    pressPoint_ = p;
    pressOnImage_ = ClientToPixel(p, pressPixel_);
    // Starting from the press pixel makes DragStep ignore movement until the cursor reaches
    // another pixel, so a plain click leaves the selection as it was.
    lastPixel_ = pressPixel_;
    lastModifier_ = view_.IsKeyDown(modifierKey_);
    if (tool_ == view_tool::kHand) {
        if (zoomMode_ != ZoomMode::Zoomed) return;
        panning_ = true;
        view_.SetCapture(true);
        Notify(view_notice::kPanStarted);
    } else if (view_tool::IsZoomTool(tool_)) {
        if (zoomMode_ == ZoomMode::Zoomed) ZoomClick(p);
    } else if (tool_ == view_tool::kSelection) {
        PressSelection(p);
    }
}

void ImageViewModel::OnLButtonDblClk(Point p) {
    Notify(view_notice::kDoubleClick);
    if (view_tool::IsZoomTool(tool_)) ZoomClick(p);
}

void ImageViewModel::ZoomClick(Point p) {
    // Clicks on the background beside the picture do not zoom.
    if (!Contains(GetImageDisplayRect(), p)) return;
    Point pixel;
    // Taken before the zoom step, which changes the mapping.
    ClientToPixel(p, pixel);
    const bool reverse = view_.IsKeyDown(modifierKey_);
    // At a limit the click does nothing: not even the scroll that would line the pixel up.
    if (!CanZoom(reverse)) return;
    ZoomStep(reverse);
    // The same pixel comes back under the cursor.
    const Point back = PixelToClient(pixel);
    ScrollToThumb({scroll_.x + back.x - p.x, scroll_.y + back.y - p.y});
}

void ImageViewModel::PressSelection(Point p) {
    // The fixed base of the drag: moving and resizing start from this rectangle at each step, so
    // rounding and clamping do not add up.
    selectionAtPress_ = selection_;
    const auto hit = HitTestSelection(ImageToClientRect(selection_), selection_.isEmpty(), p, selectionResizable_);
    if (!hit) {
        const Rect visible = core::Intersect(GetImageDisplayRect(), view_.ClientRect());
        // No drag begins here, so the mouse is not captured either.
        if (!selectionEnabled_ || !Contains(visible, p)) return;
        drawing_ = true;
        pressHitCode_ = hit_code::kNone;
    } else if (*hit == hit_code::kMove) {
        moving_ = true;
        pressHitCode_ = *hit;
    } else {
        resizing_ = true;
        // The code holds bits for the grabbed sides; a corner sets two, and TrackSelection moves
        // each marked side.
        pressHitCode_ = *hit;
    }
    view_.SetCapture(true);
}

void ImageViewModel::OnMouseMove(Point p, ViewMouseKeys keys) {
    if (hoverTracking_) {
        hoverInside_ = true;
        Notify(view_notice::kMouseOver);
    }
    // The drag flags, not the tool, decide what a move does, so a drag goes on in the way it was
    // pressed.
    if (moving_ || resizing_ || drawing_) DragStep(p, keys.shift);
    else if (panning_) PanStep(p);
}

void ImageViewModel::DragStep(Point p, bool shift) {
    Point pixel;
    ClientToPixel(p, pixel);
    if (pixel == lastPixel_) return;
    lastPixel_ = pixel;
    view_.StopTimer(view_timer::kOutline);
    HideOutline();
    bool report = true;
    // A move is reported at each new pixel, while tracking is reported only if the rectangle
    // changed, for example not while the minimum size holds it.
    if (moving_) MoveSelection(pixel);
    else report = TrackSelection(pixel, shift);
    // Comes while the outline is hidden, because scrolling shifts the pixels already on screen and
    // would carry a drawn outline along.
    AutoScroll(p);
    if (report) Notify(view_notice::kSelectionChanging, selection_);
    ShowOutline();
}

bool ImageViewModel::TrackSelection(Point pixel, bool shift) {
    const SelectionDragLimits limits = dragRule_(shift);
    // The rule is asked at each step, so pressing or releasing shift takes effect in mid-drag. Its
    // minimum replaces the stored one.
    minSelection_ = limits.minimum;
    const std::int32_t minW = minSelection_.cx;
    const std::int32_t minH = minSelection_.cy;
    Rect r = selectionAtPress_;
    const std::int32_t code = resizing_ ? pressHitCode_ : hit_code::kNone;
    std::int32_t moving = code;   // the sides that follow the cursor
    if (code != hit_code::kNone) {
        // The opposite side stays fixed and the minimum stops the dragged one: with right 100 and
        // minimum 20, a cursor at 95 gives left 80.
        if (code & hit_code::kLeftBit) r.left = std::min(pixel.x, r.right - minW);
        if (code & hit_code::kTopBit) r.top = std::min(pixel.y, r.bottom - minH);
        if (code & hit_code::kRightBit) r.right = std::max(pixel.x, r.left + minW);
        if (code & hit_code::kBottomBit) r.bottom = std::max(pixel.y, r.top + minH);
        r = r.normalized();
    } else {
        // From the press to the cursor, widened to the minimum away from the press point.
        r = Rect{pressPixel_.x, pressPixel_.y, pixel.x, pixel.y}.normalized();
        if (r.width() < minW) {
            // With the press at 50 and a minimum of 20, a cursor at 55 gives 50 to 70, and one at
            // 45 gives 30 to 50. An equal position counts as leftward.
            if (pixel.x > pressPixel_.x) r.right = r.left + minW;
            else r = {pressPixel_.x - minW, r.top, pressPixel_.x, r.bottom};
        }
        if (r.height() < minH) {
            if (pixel.y > pressPixel_.y) r.bottom = r.top + minH;
            else r = {r.left, pressPixel_.y - minH, r.right, pressPixel_.y};
        }
        // A new rectangle has no grabbed handle, so the sides on the cursor's side of the press
        // are named for the squaring.
        moving = (pixel.x > pressPixel_.x ? hit_code::kRightBit : hit_code::kLeftBit) |
                 (pixel.y > pressPixel_.y ? hit_code::kBottomBit : hit_code::kTopBit);
    }
    if (limits.square) r = SquaredSelection(r, moving);
    const BitmapSize size = ImageSize();
    // Clipping comes last, so the image edge takes precedence over both the minimum size and the
    // square shape.
    r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, size.cx), std::min(r.bottom, size.cy)};
    const bool changed = r != selection_;
    selection_ = r;
    return changed;
}

void ImageViewModel::MoveSelection(Point pixel) {
    Rect r = selectionAtPress_;
    r.offset(pixel.x - pressPixel_.x, pixel.y - pressPixel_.y);
    const BitmapSize size = ImageSize();
    // The rectangle is pushed back whole and keeps its size: on a width of 100, 90 to 120 becomes
    // 70 to 100. Left and top are corrected last, so they win if it is larger than the image.
    if (r.right > size.cx) r.offset(size.cx - r.right, 0);
    if (r.bottom > size.cy) r.offset(0, size.cy - r.bottom);
    if (r.left < 0) r.offset(-r.left, 0);
    if (r.top < 0) r.offset(0, -r.top);
    selection_ = r;
}

void ImageViewModel::AutoScroll(Point p) {
    const Rect client = view_.ClientRect();
    const Point before = scroll_;
    if (Exceeds(ScrollAxis::Horizontal)) {
        if (p.x <= client.left) OnScroll(ScrollAxis::Horizontal, ScrollAction::LineBack);
        else if (p.x >= client.right - 1) OnScroll(ScrollAxis::Horizontal, ScrollAction::LineForward);
    }
    if (Exceeds(ScrollAxis::Vertical)) {
        if (p.y <= client.top) OnScroll(ScrollAxis::Vertical, ScrollAction::LineBack);
        else if (p.y >= client.bottom - 1) OnScroll(ScrollAxis::Vertical, ScrollAction::LineForward);
    }
    if (scroll_ != before) view_.PaintNow();  // at once, with the outline hidden
}

void ImageViewModel::PanStep(Point p) {
    Point now;
    ClientToPixel(p, now);
    const auto shift = [this](std::int32_t from, std::int32_t to) {
        // Turns a distance in pixels into scroll units, multiplying in 64 bits to avoid overflow.
        // At twice kZoomOne, a press pixel of 40 and a present one of 30 scroll 20 further.
        return ClampToInt32(static_cast<std::int64_t>(zoom_) * (from - to) / kZoomOne);
    };
    // The press pixel stays the anchor for the whole pan: once scrolled, it lies under the cursor
    // again, so the next step starts from a difference near zero.
    ScrollToThumb({scroll_.x + shift(pressPixel_.x, now.x), scroll_.y + shift(pressPixel_.y, now.y)});
}

void ImageViewModel::OnLButtonUp(Point) {
    if (moving_ || resizing_ || drawing_) {
        ReleaseSelectionDrag();
    } else if (panning_) {
        panning_ = false;
        view_.SetCapture(false);
        view_.SetCursor({CursorShape::Arrow});
        Notify(view_notice::kPanEnded);
    }
}

void ImageViewModel::ReleaseSelectionDrag() {
    // Saved before the flags are cleared, as the line below erases the kind of drag.
    const bool wasNew = drawing_;
    moving_ = resizing_ = drawing_ = false;
    view_.SetCapture(false);
    if (wasNew) ShowOutline();
    // Sent last, so the owner finds IsDragging false and the selection final, and may set a new
    // one from its handler.
    Notify(view_notice::kSelectionDragEnded, selection_);
}

} // namespace pexora::ui
