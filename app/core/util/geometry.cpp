/*
 * Rotates, intersects and fits integer rectangles. Rotation reads sine and cosine from one shared
 * table, built on first use, and RotateRect() works through RotatePoint(). Products are formed in
 * 64 bits and clamped on the way back to 32. FitRectKeepAspect() hands over to
 * ScaleRectKeepAspect() only when the content is too large.
 */
#include "app/core/util/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pexora::core {

namespace {

// 320 entries so that the cosine can read 64 steps further without wrapping.
const std::array<std::int32_t, 320>& sineTable() {
    static const std::array<std::int32_t, 320> table = [] {
        std::array<std::int32_t, 320> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<std::int32_t>(std::trunc(std::sin(static_cast<double>(i) * 2.0 * std::numbers::pi / 256.0) * 256.0));
        return t;
    }();
    return table;
}

std::size_t positiveStep(std::int32_t step) {
    // The remainder keeps the sign of step, so -64 gives -64 and becomes 192. The result is at
    // most 255, and the cosine's 64 more steps reach at most 319, the last entry.
    const std::int32_t r = step % 256;
    return static_cast<std::size_t>(r < 0 ? r + 256 : r);
}

std::int32_t clampToInt32(std::int64_t v) {
    // Clamping comes before the cast, so a far-off coordinate stops at the limit instead of
    // wrapping to the other side.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

Rect Rect::normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that merely touch have equal edges here and count as not overlapping.
    return r.isEmpty() ? Rect{} : r;
}

std::int32_t SineTable256(std::int32_t step) { return sineTable()[positiveStep(step)]; }

std::int32_t CosineTable256(std::int32_t step) { return sineTable()[positiveStep(step) + 64]; }

void RotatePoint(Point& point, Point centre, std::int32_t degrees) {
    // 64-bit products: the angle times 256 and the coordinates times the table may pass int32.
    const auto step = static_cast<std::int32_t>((static_cast<std::int64_t>(degrees) * 256 / 360) % 256);
    // 90 degrees is step 64, giving a sine of 256 and a cosine of 0; 1 degree truncates to step 0
    // and leaves the point where it is.
    const std::int64_t s = SineTable256(step);
    const std::int64_t c = CosineTable256(step);
    const std::int64_t dx = static_cast<std::int64_t>(point.x) - centre.x;
    const std::int64_t dy = static_cast<std::int64_t>(point.y) - centre.y;
    // dx and dy were taken before this line, so changing x does not disturb y. With the centre at
    // the origin, (10, 0) turned by 90 degrees becomes (0, 10).
    point.x = clampToInt32(centre.x + (c * dx - s * dy) / 256);
    point.y = clampToInt32(centre.y + (s * dx + c * dy) / 256);
}

void RotateRect(Rect& rect, Point centre, std::int32_t degrees) {
    Point topLeft{rect.left, rect.top};
    Point bottomRight{rect.right, rect.bottom};
    RotatePoint(topLeft, centre, degrees);
    RotatePoint(bottomRight, centre, degrees);
    // Turning can swap the corners' order: (0, 0, 10, 20) turned by 90 degrees about the origin
    // gives corners (0, 0) and (-20, 10), normalised to (-20, 0, 0, 10).
    rect = Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}.normalized();
}

Rect ScaleRectKeepAspect(const Rect& container, const Rect& content) {
    const std::int64_t cw = container.width();
    const std::int64_t ch = container.height();
    const std::int64_t w = content.width();
    const std::int64_t h = content.height();
    // A zero content height passes, since that case goes to the branch that divides by w only.
    if (cw == 0 || ch == 0 || w == 0) return {};

    // Content at least as wide (relative to its height) as the container, ties included; a
    // content without height counts as the widest.
    const bool contentWider = h == 0 || static_cast<double>(w) / static_cast<double>(h) >=
                                            static_cast<double>(cw) / static_cast<double>(ch);
    Rect out;
    if (contentWider) {
        // The full width is used and the height follows. Content of 200 by 50 in a 100 by 100
        // container at the origin gets height 25 and moves down 37, to 37-62.
        const std::int64_t height = cw * h / w;
        out = {container.left, container.top, container.right, clampToInt32(container.top + height)};
        out.offset(0, clampToInt32((ch - height) / 2));
    } else {
        // h is not zero here, because contentWider is true for a zero height.
        std::int64_t width = ch * w / h;
        if ((cw < 0) != (width < 0)) width = -width;  // laid out in the container's direction
        out = {container.left, container.top, clampToInt32(container.left + width), container.bottom};
        out.offset(clampToInt32((cw - width) / 2), 0);
    }
    return out;
}

Rect FitRectKeepAspect(const Rect& container, const Rect& content) {
    // One side too large is enough to scale, even if the other would fit.
    if (content.width() > container.width() || content.height() > container.height())
        return ScaleRectKeepAspect(container, content);
    Rect out = content;
    out.offset(container.left - content.left, container.top - content.top);
    // The content already sits at the container's top-left corner, so half the spare room centres
    // it. An odd pixel goes right or below: 5 in 10 leaves 2 before and 3 after.
    out.offset((container.width() - content.width()) / 2, (container.height() - content.height()) / 2);
    return out;
}

} // namespace pexora::core
