// The rectangle tracker that snaps its edges to a grid (the gallery lets the user drag the size
// of a thumbnail cell with it). The view side only draws and forwards the drag; the snapping is
// a pure function of the dragged rectangle.
#pragma once

#include <cstdint>

#include "app/core/util/geometry.h"

namespace pexora::core {

struct SnapSettings {
    std::int32_t horizontalStep = 1;
    std::int32_t verticalStep = 1;
    bool snapLeft = true;
    bool snapTop = true;
    bool snapRight = true;
    bool snapBottom = true;
    Rect bounds;      // empty: no bounding rectangle
    Rect initial;     // the rectangle the tracker was made with
};

// The rectangle after a drag step: its edges moved to the grid, its size limited and its place
// kept inside the bounding rectangle. With steps of 1 and no bounds nothing changes.
Rect AdjustSnapRect(const Rect& dragged, const SnapSettings& settings);

class CSnapTracker {
public:
    CSnapTracker(const Rect& rect, std::uint32_t style) : rect_(rect), style_(style) { settings.initial = rect; }

    void GetNormalizedRect(Rect& out) const { out = rect_.normalized(); }
    void SetBoundingRect(const Rect& bounds) { settings.bounds = bounds; }
    // Called for every drag step with the handle being dragged; snaps the rectangle in place.
    void AdjustRect(int handle, Rect& rect);

    const Rect& rect() const { return rect_; }
    std::uint32_t style() const { return style_; }
    SnapSettings settings;

private:
    Rect rect_;
    std::uint32_t style_;
};

} // namespace pexora::core
