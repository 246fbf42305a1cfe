// The image view's geometry as pure functions: where the image is shown in the window, the
// mapping between window (client) pixels and image pixels, the selection's hit zones and their
// cursors, the zoom steps of the zoom tools and the dashes of the selection outline. Image
// rectangles have exclusive right and bottom edges; zoom factors are in 1/100 percent
// (10000 = 100 %). All products are taken in 64 bits: a coordinate times a scale passes 2^31 on
// large images at high zoom.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/util/geometry.h"
#include "app/qt/ui_models/control_notice.h"

namespace pexora::ui {

inline constexpr std::int32_t kZoomOne = 10000;  // 100 %

enum class ZoomMode : std::int32_t { Fitted = 0, Zoomed = 1 };

// The tools of the view.
namespace view_tool {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kHand = 1;
inline constexpr std::int32_t kZoomInStep = 2;    // by ten percentage points
inline constexpr std::int32_t kZoomInDouble = 3;
inline constexpr std::int32_t kSelection = 4;
inline constexpr std::int32_t kZoomOutStep = 5;
inline constexpr std::int32_t kZoomOutHalve = 6;
bool IsZoomTool(std::int32_t tool);
} // namespace view_tool

// Hit codes of the selection: bits 0x1000 left, 0x100 top, 0x10 right, 0x1 bottom; 0x10000 marks
// a corner and 0x100000 an edge.
namespace hit_code {
inline constexpr std::int32_t kNone = 0;  // an empty selection
inline constexpr std::int32_t kMove = 0x1111;
inline constexpr std::int32_t kTopLeft = 0x11100;
inline constexpr std::int32_t kBottomRight = 0x10011;
inline constexpr std::int32_t kTopRight = 0x10110;
inline constexpr std::int32_t kBottomLeft = 0x11001;
inline constexpr std::int32_t kTop = 0x100100;
inline constexpr std::int32_t kBottom = 0x100001;
inline constexpr std::int32_t kLeft = 0x101000;
inline constexpr std::int32_t kRight = 0x100010;
inline constexpr std::int32_t kLeftBit = 0x1000;
inline constexpr std::int32_t kTopBit = 0x100;
inline constexpr std::int32_t kRightBit = 0x10;
inline constexpr std::int32_t kBottomBit = 0x1;
} // namespace hit_code

// Where the whole image is drawn in the client area.
// Fitted: scaled up or down to fill the client area keeping its aspect ratio, centred. Zoomed:
// size × zoom / 10000; along an axis on which it exceeds the window it starts at minus the scroll
// position, otherwise it is centred. Empty for an image without pixels.
core::Rect DisplayRect(const core::Rect& client, core::BitmapSize image, ZoomMode mode, std::int32_t zoom,
                       core::Point scroll);

// The scaled size of the image in zoomed mode.
core::BitmapSize ScaledSize(core::BitmapSize image, std::int32_t zoom);

// The mapping between the window and an image shown in `display`.
struct ViewMapping {
    core::Rect display;
    core::BitmapSize image;

    // Client rectangle to image pixels: on each axis the display's size × 10000 / the image's size
    // as the scale, truncating, clamped to the image. Empty without an image or a scale.
    core::Rect ClientToImage(const core::Rect& client) const;
    // Image pixels to client rectangle: each edge (value × scale + 6666) / 10000 on its own axis.
    core::Rect ImageToClient(const core::Rect& image) const;
    bool HasImage() const { return image.cx > 0 && image.cy > 0; }
    // The image has pixels and the display a scale (a window too small to show any gives none).
    bool CanMap() const;

private:
    // The scales in 1/10000: display width × 10000 / image width, and the same for the heights.
    std::int64_t ScaleX() const;
    std::int64_t ScaleY() const;
};

// Hit test of a client point against the displayed selection R. No value: no hit. An empty
// selection hits everywhere with code 0; a selection that may not be resized hits 0x1111 inside.
std::optional<std::int32_t> HitTestSelection(const core::Rect& displayed, bool selectionEmpty, core::Point point,
                                             bool resizable);

// The cursor of a hit code (the arrow for code 0 and unknown codes).
CursorShape HitCursor(std::int32_t code);

// A selection made square by the sides that follow the cursor (hit-code bits; a new rectangle
// moves its corner away from the press point). A corner, or a new rectangle, gives up part of its
// longer side; an edge sets the dimension across it to the other one. The fixed sides stay.
core::Rect SquaredSelection(core::Rect rect, std::int32_t movingSides);

// The zoom after one step of a zoom tool (reverse: the Ctrl direction); no value for other tools.
// `step` is the view's zoom step in percentage points.
std::optional<std::int32_t> SteppedZoom(std::int32_t tool, std::int32_t zoom, bool reverse, std::int32_t step);

// One straight run of outline pixels: from (x, y), `length` pixels to the right or downward.
struct PixelRun {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t length = 0;
    bool vertical = false;
    friend bool operator==(const PixelRun&, const PixelRun&) = default;
};

// The outline of the displayed selection R. Animated: dashes of 4 pixels with gaps of 4 along
// each edge, shifted by the phase (0-7); static: the solid rectangle.
std::vector<PixelRun> SelectionOutline(const core::Rect& displayed, bool animated, std::int32_t phase);

} // namespace pexora::ui
