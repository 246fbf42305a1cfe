/*
 * Works out where the view shows its image and what follows from that for the selection, without
 * keeping anything between calls. DisplayRect gives the rectangle that a ViewMapping converts
 * with; the mapping turns a selection in image pixels into the client rectangle that
 * HitTestSelection and SelectionOutline take. The hit code then leads to a cursor through
 * HitCursor, and its side bits tell SquaredSelection which sides may move. Scaled results are
 * computed in 64 bits and clamped when they go back to 32.
 */
#include "app/qt/image_view/image_view_geometry.h"

#include <algorithm>
#include <array>

#include "app/qt/ui_models/control_geometry.h"

namespace pexora::ui {

using core::BitmapSize;
using core::Point;
using core::Rect;

namespace {

// Half-open ranges, like the rectangles they come from.
bool within(std::int32_t v, std::int32_t from, std::int32_t to) { return v >= from && v < to; }

constexpr std::int32_t kHandleReach = 5;

struct HitCursorEntry {
    std::int32_t code;
    CursorShape cursor;
};

constexpr std::array<HitCursorEntry, 9> kHitCursors{{
    {hit_code::kMove, CursorShape::SizeAll},
    {hit_code::kTopLeft, CursorShape::SizeNWSE},
    {hit_code::kBottomRight, CursorShape::SizeNWSE},
    {hit_code::kTopRight, CursorShape::SizeNESW},
    {hit_code::kBottomLeft, CursorShape::SizeNESW},
    {hit_code::kTop, CursorShape::SizeNS},
    {hit_code::kBottom, CursorShape::SizeNS},
    {hit_code::kLeft, CursorShape::SizeWE},
    {hit_code::kRight, CursorShape::SizeWE},
}};

// Dashes [start + phase + 8n, start + phase + 8n + 4) along [start, end).
void addDashes(std::vector<PixelRun>& runs, std::int32_t start, std::int32_t end, std::int32_t fixed, bool vertical,
               std::int32_t phase) {
    // Counted in 64 bits, since adding 8 near the largest coordinate would overflow 32. The last
    // dash is cut at the end: from 0 to 10 with phase 0 the runs are 0 to 4 and 8 to 10.
    for (std::int64_t from = static_cast<std::int64_t>(start) + phase; from < end; from += 8) {
        const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(from + 4, end) - from);
        const auto at = static_cast<std::int32_t>(from);
        runs.push_back(vertical ? PixelRun{fixed, at, length, true} : PixelRun{at, fixed, length, false});
    }
}

} // namespace

bool view_tool::IsZoomTool(std::int32_t tool) {
    return tool == kZoomInStep || tool == kZoomInDouble || tool == kZoomOutStep || tool == kZoomOutHalve;
}

BitmapSize ScaledSize(BitmapSize image, std::int32_t zoom) {
    // The division drops fractions: 333 pixels at 5000 give 166.
    return {ClampToInt32(static_cast<std::int64_t>(image.cx) * zoom / kZoomOne),
            ClampToInt32(static_cast<std::int64_t>(image.cy) * zoom / kZoomOne)};
}

Rect DisplayRect(const Rect& client, BitmapSize image, ZoomMode mode, std::int32_t zoom, Point scroll) {
    if (image.cx <= 0 || image.cy <= 0) return {};
    if (mode == ZoomMode::Fitted) return core::ScaleRectKeepAspect(client, {0, 0, image.cx, image.cy});
    const BitmapSize scaled = ScaledSize(image, zoom);
    // Each axis decides for itself. In a window 800 wide starting at 0, an image scaled to 1000
    // with scroll 150 runs from -150 to 850, while one scaled to 600 is centred from 100 to 700
    // and ignores the scroll.
    const std::int32_t left = client.width() < scaled.cx ? client.left - scroll.x : client.left + (client.width() - scaled.cx) / 2;
    const std::int32_t top = client.height() < scaled.cy ? client.top - scroll.y : client.top + (client.height() - scaled.cy) / 2;
    return {left, top, ClampToInt32(static_cast<std::int64_t>(left) + scaled.cx), ClampToInt32(static_cast<std::int64_t>(top) + scaled.cy)};
}

// Taken from the display rectangle and not from the zoom, so that it serves the fitted mode too.
// The 0 without an image keeps the division from meeting a zero size.
std::int64_t ViewMapping::ScaleX() const {
    return HasImage() ? static_cast<std::int64_t>(display.width()) * kZoomOne / image.cx : 0;
}

std::int64_t ViewMapping::ScaleY() const {
    return HasImage() ? static_cast<std::int64_t>(display.height()) * kZoomOne / image.cy : 0;
}

// A scale can truncate to 0 even with an image: 1 display pixel for 20000 image pixels gives 10000
// / 20000 = 0, by which ClientToImage could not divide.
bool ViewMapping::CanMap() const { return ScaleX() > 0 && ScaleY() > 0; }

Rect ViewMapping::ClientToImage(const Rect& in) const {
    // Each axis with its own scale, as ImageToClient maps it: the truncated scales of the two axes
    // differ, and one scale for both would put the pixel under the cursor rows away from the cursor.
    const std::int64_t sx = ScaleX();
    const std::int64_t sy = ScaleY();
    if (sx <= 0 || sy <= 0) return {};
    // With the display at 100 and a scale of 5000, client 150 becomes 50 * 10000 / 5000 = image
    // pixel 100.
    auto toImage = [](std::int64_t v, std::int64_t scale, std::int32_t origin) { return ClampToInt32((v - origin) * kZoomOne / scale); };
    Rect out{toImage(in.left, sx, display.left), toImage(in.top, sy, display.top), toImage(in.right, sx, display.left),
             toImage(in.bottom, sy, display.top)};
    // Each edge is limited on its own outer side only, so a rectangle wholly beyond the image gets
    // a negative width: 250 to 300 on an image 200 wide comes out as 250 to 200.
    out.left = std::max(out.left, 0);
    out.top = std::max(out.top, 0);
    out.right = std::min(out.right, image.cx);
    out.bottom = std::min(out.bottom, image.cy);
    return out;
}

Rect ViewMapping::ImageToClient(const Rect& in) const {
    if (!HasImage()) return {};
    const std::int64_t sx = ScaleX();
    const std::int64_t sy = ScaleY();
    // The rounding adds 6666/10000 of a pixel before truncating.
    auto toClient = [](std::int64_t v, std::int64_t scale, std::int32_t origin) {
        // A fraction of 0.3334 or more goes up: pixel 1 at scale 3334 gives 10000 / 10000 = 1, at
        // scale 3333 it gives 9999 / 10000 = 0. The origin is added after the division and so does
        // not affect the rounding.
        return ClampToInt32((v * scale + 6666) / kZoomOne + origin);
    };
    return {toClient(in.left, sx, display.left), toClient(in.top, sy, display.top), toClient(in.right, sx, display.left),
            toClient(in.bottom, sy, display.top)};
}

std::optional<std::int32_t> HitTestSelection(const Rect& r, bool selectionEmpty, Point p, bool resizable) {
    if (selectionEmpty) return hit_code::kNone;
    if (!within(p.x, r.left, r.right) || !within(p.y, r.top, r.bottom)) return std::nullopt;
    if (!resizable) return hit_code::kMove;
    // The point is already known to be inside, so only the inner half of each zone can hit: on a
    // selection from 100 to 200, x from 100 to 104 is near the left edge and 195 to 199 near the
    // right.
    constexpr std::int32_t d = kHandleReach;
    const bool nearLeft = within(p.x, r.left - d, r.left + d);
    const bool nearRight = within(p.x, r.right - d, r.right + d);
    const bool nearTop = within(p.y, r.top - d, r.top + d);
    const bool nearBottom = within(p.y, r.bottom - d, r.bottom + d);
    // Empty for a selection up to 10 pixels wide. At 0 to 8 the left zone ends at 5 and the right
    // one starts at 3, so x = 3 and 4 are near both and the order below decides.
    const bool alongX = within(p.x, r.left + d, r.right - d);
    const bool alongY = within(p.y, r.top + d, r.bottom - d);
    // Tested in this order, so that on a small selection the bottom-right corner wins.
    const std::array<std::pair<bool, std::int32_t>, 8> zones{{
        {nearRight && nearBottom, hit_code::kBottomRight},
        {nearLeft && alongY, hit_code::kLeft},
        {nearLeft && nearTop, hit_code::kTopLeft},
        {alongX && nearTop, hit_code::kTop},
        {nearRight && nearTop, hit_code::kTopRight},
        {nearRight && alongY, hit_code::kRight},
        {alongX && nearBottom, hit_code::kBottom},
        {nearLeft && nearBottom, hit_code::kBottomLeft},
    }};
    for (const auto& [hit, code] : zones)
        if (hit) return code;
    return hit_code::kMove;
}

CursorShape HitCursor(std::int32_t code) {
    for (const HitCursorEntry& e : kHitCursors)
        if (e.code == code) return e.cursor;
    return CursorShape::Arrow;
}

// One percentage point is 100 zoom units, so a step of 10 takes 10000 to 11000. The result is not
// limited here: 800 less 1000 gives -200, and the bounds are the caller's matter.
std::optional<std::int32_t> SteppedZoom(std::int32_t tool, std::int32_t zoom, bool reverse, std::int32_t step) {
    const std::int32_t points = step * 100;
    switch (tool) {
    case view_tool::kZoomInStep: return reverse ? zoom - points : zoom + points;
    case view_tool::kZoomInDouble: return reverse ? zoom / 2 : zoom * 2;
    case view_tool::kZoomOutStep: return reverse ? zoom + points : zoom - points;
    case view_tool::kZoomOutHalve: return reverse ? zoom * 2 : zoom / 2;
    default: return std::nullopt;
    }
}

std::vector<PixelRun> SelectionOutline(const Rect& r, bool animated, std::int32_t phase) {
    std::vector<PixelRun> runs;
    if (!animated) {
        runs.push_back({r.left, r.top, r.width(), false});
        // Right and bottom are exclusive, so the last column and row drawn are one less.
        runs.push_back({r.right - 1, r.top, r.height(), true});
        runs.push_back({r.left, r.bottom - 1, r.width(), false});
        runs.push_back({r.left, r.top, r.height(), true});
        return runs;
    }
    addDashes(runs, r.left, r.right, r.top, false, phase);
    // In a selection one pixel high the top and bottom edges are the same row, which would get its
    // dashes twice.
    if (r.height() > 1) addDashes(runs, r.left, r.right, r.bottom - 1, false, phase);
    addDashes(runs, r.top, r.bottom, r.left, true, phase);
    // Stops a pixel short because the corner at the bottom right belongs to the bottom edge.
    if (r.width() > 1) addDashes(runs, r.top, r.bottom - 1, r.right - 1, true, phase);
    return runs;
}

Rect SquaredSelection(Rect r, std::int32_t moving) {
    const std::int32_t w = r.width(), h = r.height();
    const bool horizontalSide = (moving & (hit_code::kLeftBit | hit_code::kRightBit)) != 0;
    const bool verticalSide = (moving & (hit_code::kTopBit | hit_code::kBottomBit)) != 0;
    const auto setWidth = [&](std::int32_t width) {
        // The side opposite the moving one is the anchor: with the left bit set the right edge
        // stays and the left is worked back from it.
        if (moving & hit_code::kLeftBit) r.left = r.right - width;
        else r.right = r.left + width;
    };
    const auto setHeight = [&](std::int32_t height) {
        if (moving & hit_code::kTopBit) r.top = r.bottom - height;
        else r.bottom = r.top + height;
    };
    if (horizontalSide && verticalSide) {
        // A corner shrinks to the shorter side: 100 x 60 becomes 60 x 60.
        if (h >= w) setHeight(w);
        else setWidth(h);
    } else if (horizontalSide) {
        // An edge takes over the other dimension and may grow: 40 x 60 held by its right edge
        // becomes 60 x 60, where a corner would give 40 x 40.
        setWidth(h);
    } else if (verticalSide) {
        setHeight(w);
    }
    return r;
}

} // namespace pexora::ui
