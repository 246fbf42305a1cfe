/*
 * Moves the edges of a dragged rectangle to grid lines, then limits its size and pushes it back
 * inside the bounds. AdjustRect changes the caller's rectangle and keeps a copy, so both agree
 * after a drag step.
 */
#include "app/core/util/snap_tracker.h"

namespace pexora::core {

namespace {

// The positive remainder, so that grid lines lie at multiples of the step on both sides of 0.
std::int32_t positiveMod(std::int32_t value, std::int32_t step) {
    // In C++ the remainder takes the sign of the value: -3 % 8 is -3, which becomes 5.
    const std::int32_t r = value % step;
    return r < 0 ? r + step : r;
}

// The signed distance from value to the nearest grid line.
std::int32_t toNearestLine(std::int32_t value, std::int32_t step) {
    std::int32_t d = positiveMod(value, step);
    // With a step of 10, 16 gives -4 and so moves up to 20, while the tie 15 gives 5 and moves
    // down to 10.
    if (d > step / 2) d -= step;
    return d;
}

} // namespace

Rect AdjustSnapRect(const Rect& dragged, const SnapSettings& s) {
    Rect r = dragged;
    // A step of 0 or less counts as 1, which keeps the remainder from dividing by zero.
    const std::int32_t hStep = s.horizontalStep > 0 ? s.horizontalStep : 1;
    const std::int32_t vStep = s.verticalStep > 0 ? s.verticalStep : 1;
    const std::int32_t dx = toNearestLine(r.left, hStep);
    const std::int32_t dy = toNearestLine(r.top, vStep);
    if (s.snapLeft) r.left -= dx;
    if (s.snapTop) r.top -= dy;
    r.right -= s.snapRight ? positiveMod(r.right, hStep) : dx;
    r.bottom -= s.snapBottom ? positiveMod(r.bottom, vStep) : dy;

    if (!s.bounds.isEmpty()) {
        const Rect& b = s.bounds;
        const std::int32_t maxWidth = b.right + s.initial.left - 2 * b.left;
        const std::int32_t maxHeight = b.bottom + s.initial.top - 2 * b.top;
        if (r.width() > maxWidth) r.right = r.left + maxWidth;
        if (r.height() > maxHeight) r.bottom = r.top + maxHeight;
        if (r.top < b.top) r.offset(0, b.top - r.top);
        if (r.left < b.left) r.offset(b.left - r.left, 0);
        if (r.bottom > b.bottom) r.offset(0, b.bottom - r.bottom);
        if (r.right > b.right) r.offset(b.right - r.right, 0);
    }
    return r;
}

void CSnapTracker::AdjustRect(int /*handle*/, Rect& rect) {
    rect = AdjustSnapRect(rect, settings);
    rect_ = rect;
}

} // namespace pexora::core
