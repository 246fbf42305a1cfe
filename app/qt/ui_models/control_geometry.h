// Small geometry shared by the control models: the position a scroll request asks for, points in
// half-open rectangles, rectangles grown or shrunk, and 64-bit results brought back to 32 bits.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>

#include "app/core/util/geometry.h"
#include "app/qt/ui_models/control_notice.h"

namespace pexora::ui {

inline std::int32_t ClampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Right and bottom edges exclusive.
inline bool Contains(const core::Rect& r, core::Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Grown by dx and dy on each side (shrunk for negative values).
inline core::Rect Inflated(const core::Rect& r, std::int32_t dx, std::int32_t dy) {
    return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

// The four one-pixel edges of a rectangle: top, bottom, left, right (to repaint an outline).
inline std::array<core::Rect, 4> OutlineEdges(const core::Rect& r) {
    return {{{r.left, r.top, r.right, r.top + 1},
             {r.left, r.bottom - 1, r.right, r.bottom},
             {r.left, r.top, r.left + 1, r.bottom},
             {r.right - 1, r.top, r.right, r.bottom}}};
}

// The position a scroll request leads to from `current`, within 0 … limit; no value for the end
// of a scroll, which moves nothing. `position` is the thumb's for the thumb requests.
inline std::optional<std::int32_t> ScrollTarget(ScrollAction action, std::int32_t current, std::int32_t line,
                                                std::int32_t page, std::int32_t limit, std::int32_t position) {
    std::int64_t next = current;
    switch (action) {
    case ScrollAction::LineBack: next -= line; break;
    case ScrollAction::LineForward: next += line; break;
    case ScrollAction::PageBack: next -= page; break;
    case ScrollAction::PageForward: next += page; break;
    case ScrollAction::Start: next = 0; break;
    case ScrollAction::End: next = limit; break;
    case ScrollAction::ThumbPosition:
    case ScrollAction::ThumbTrack: next = position; break;
    case ScrollAction::EndScroll: return std::nullopt;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(next, 0, std::max(0, limit)));
}

} // namespace pexora::ui
