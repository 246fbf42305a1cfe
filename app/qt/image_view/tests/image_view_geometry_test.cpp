/*
 * Checks the view's geometry with plain numbers and no window. DisplayRect places the picture in
 * the client area; its result, paired with the image size, forms a ViewMapping that converts
 * rectangles in both directions, and the round trip is tried over the zoom range. The remaining
 * tests cover hit zones and their cursors, zoom steps, and the pixel runs of the selection's
 * outline. Rectangles exclude their right and bottom edges, and a zoom of 10000 is 100 %.
 */
#include "app/qt/image_view/image_view_geometry.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace pexora::ui {
namespace {

using core::BitmapSize;
using core::Point;
using core::Rect;

TEST(ImageViewGeometry, DisplayRectFitsOrZoomsAndCentresWhatIsSmaller) {
    struct Case {
        const char* name;
        Rect client;
        BitmapSize image;
        ZoomMode mode;
        std::int32_t zoom;
        Point scroll;
        Rect expected;
    };
    // In the first case the width decides: 100 x 200 / 300 gives a height of 66, centred at (200 -
    // 66) / 2 = 67. Scroll counts per axis and only where the picture is larger than the window:
    // at 100 % the 300 pixels across start at -40, while the 100 down are centred at 50 and ignore
    // the 9.
    const Case cases[] = {
        {"fitted, width-bound", {0, 0, 200, 200}, {300, 100}, ZoomMode::Fitted, 10000, {}, {0, 67, 200, 133}},
        {"fitted, scaled up", {0, 0, 200, 200}, {50, 100}, ZoomMode::Fitted, 10000, {}, {50, 0, 150, 200}},
        {"zoomed 100 %, centred", {0, 0, 200, 200}, {100, 60}, ZoomMode::Zoomed, 10000, {}, {50, 70, 150, 130}},
        {"zoomed, wider than the window", {0, 0, 200, 200}, {300, 100}, ZoomMode::Zoomed, 10000, {40, 9}, {-40, 50, 260, 150}},
        {"zoomed 250 %, both ways", {0, 0, 200, 200}, {300, 100}, ZoomMode::Zoomed, 25000, {40, 9}, {-40, -9, 710, 241}},
        {"no image", {0, 0, 200, 200}, {0, 0}, ZoomMode::Fitted, 10000, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayRect(c.client, c.image, c.mode, c.zoom, c.scroll), c.expected) << c.name;
}

TEST(ImageViewGeometry, ImageToClientRoundsWithTheFixedOffset) {
    // At 50 % pixel 10 lands 5 pixels in: (10 x 5000 + 6666) / 10000 = 5.
    const ViewMapping half{{7, 3, 57, 53}, {100, 100}};
    // The far edge is rounded by itself: (11 x 5000 + 6666) / 10000 = 6, so the pixel spans 12 to
    // 13 after the display's left of 7 is added.
    EXPECT_EQ(half.ImageToClient({10, 10, 11, 11}), (Rect{12, 8, 13, 9}));
    const ViewMapping full{{7, 3, 107, 103}, {100, 100}};
    EXPECT_EQ(full.ImageToClient({10, 10, 11, 11}), (Rect{17, 13, 18, 14}));
    // Each axis keeps its own scale, both ways.
    const ViewMapping stretched{{0, 0, 100, 300}, {100, 100}};
    EXPECT_EQ(stretched.ImageToClient({10, 10, 20, 20}), (Rect{10, 30, 20, 60}));
    EXPECT_EQ(stretched.ClientToImage({10, 30, 20, 60}), (Rect{10, 10, 20, 20}));
    // An image without size yields an empty rectangle, not a division by zero.
    EXPECT_EQ(ViewMapping({{0, 0, 100, 100}, {0, 0}}).ImageToClient({1, 1, 2, 2}), Rect{});
}

TEST(ImageViewGeometry, ClientToImageTruncatesAndClampsToTheImage) {
    const ViewMapping m{{10, 20, 210, 120}, {100, 50}};  // 200 %
    EXPECT_EQ(m.ClientToImage({10, 20, 12, 22}), (Rect{0, 0, 1, 1}));
    // Client 13 lies 3 into the display and 3 / 2 truncates to 1; client 14 lies 4 in and gives 2.
    EXPECT_EQ(m.ClientToImage({13, 23, 14, 24}), (Rect{1, 1, 2, 2}));
    EXPECT_EQ(m.ClientToImage({0, 0, 500, 500}), (Rect{0, 0, 100, 50}));
    EXPECT_EQ(ViewMapping({{0, 0, 0, 0}, {100, 50}}).ClientToImage({0, 0, 5, 5}), Rect{});  // no scale
}

TEST(ImageViewGeometry, LargeImagesAtHighZoomMapWithoutOverflow) {
    // 40000 pixels at 1000 %: 30000 x 100000 is past 2^31.
    const BitmapSize image{40000, 30000};
    // The display is 400000 wide, so scrolling by 299000 leaves its right end at 101000.
    const Rect display = DisplayRect({0, 0, 800, 600}, image, ZoomMode::Zoomed, 100000, {299000, 0});
    EXPECT_EQ(display, (Rect{-299000, 0, 101000, 300000}));
    const ViewMapping m{display, image};
    EXPECT_EQ(m.ImageToClient({30000, 29000, 30001, 29001}), (Rect{1000, 290000, 1010, 290010}));
    // At ten client pixels per image pixel both edges fall into the same one: 300005 / 10 and
    // 300006 / 10 are both 30000. The result has no width or height, so a caller that wants the
    // pixel must use the left and top.
    EXPECT_EQ(m.ClientToImage({1005, 290005, 1006, 290006}), (Rect{30000, 29000, 30000, 29000}));
}

// Client -> image -> client lands within one pixel of where it started, for every zoom of the
// view's range and for fitted windows of many sizes: the point lies at most one client pixel away
// from the client pixels of the image pixel it maps to (at least one, below 100 %).
std::int32_t DistanceToSpan(std::int32_t p, std::int32_t from, std::int32_t to) {
    // An image pixel below 100 % may cover no client pixel; it is then counted as one wide. The
    // end is excluded: for the span 5 to 10, p = 9 gives 0, p = 12 gives 3 and p = 3 gives 2.
    to = std::max(to, from + 1);
    return p < from ? from - p : p >= to ? p - to + 1 : 0;
}

TEST(ImageViewGeometry, ClientToImageToClientStaysWithinOnePixel) {
    const BitmapSize images[] = {{300, 200}, {1, 1}, {4000, 2667}, {17, 1001}};
    // The assertions return from this lambda, not from the test, so a failure at one zoom does not
    // keep the others from being tried.
    auto check = [](const ViewMapping& m, const char* what, std::int32_t parameter) {
        const Rect& d = m.display;
        if (d.isEmpty()) return;  // too small to show a pixel
        // Seventeen points from the bottom-left to the top-right pixel of the display, both ends
        // included, so that x and y differ in their rounding.
        for (int i = 0; i <= 16; ++i) {
            const Point p{d.left + static_cast<std::int32_t>(static_cast<std::int64_t>(d.width() - 1) * i / 16),
                          d.top + static_cast<std::int32_t>(static_cast<std::int64_t>(d.height() - 1) * (16 - i) / 16)};
            const Rect pixel = m.ClientToImage({p.x, p.y, p.x + 1, p.y + 1});
            // Built from the left and top alone, because the mapped rectangle can be empty when
            // the picture is enlarged.
            const Rect back = m.ImageToClient({pixel.left, pixel.top, pixel.left + 1, pixel.top + 1});
            ASSERT_LE(DistanceToSpan(p.x, back.left, back.right), 1) << what << " " << parameter;
            ASSERT_LE(DistanceToSpan(p.y, back.top, back.bottom), 1)
                << what << " " << parameter << ": (" << p.x << ", " << p.y << ") -> pixel (" << pixel.left << ", "
                << pixel.top << ") -> (" << back.left << ", " << back.top << ", " << back.right << ", " << back.bottom << ")";
            // A right edge may equal the image width, but the left one has to name an existing
            // pixel.
            ASSERT_LT(pixel.left, m.image.cx);
            ASSERT_LT(pixel.top, m.image.cy);
        }
    };
    for (const BitmapSize image : images) {
        for (std::int32_t zoom = 10; zoom <= 100000; zoom += 10)
            check({DisplayRect({0, 0, 640, 480}, image, ZoomMode::Zoomed, zoom, {7, 3}), image}, "zoom", zoom);
        // The + 1 keeps the window at least one pixel high: side 1 gives 1 x 1, where 3 / 4 alone
        // would be 0.
        for (std::int32_t side = 1; side <= 1500; side += 7)
            check({DisplayRect({0, 0, side, side * 3 / 4 + 1}, image, ZoomMode::Fitted, 0, {}), image}, "fitted", side);
    }
}

TEST(ImageViewGeometry, SelectionHitZonesInTheirOrder) {
    const Rect r{100, 100, 200, 160};
    struct Case {
        Point p;
        std::optional<std::int32_t> code;
    };
    // The handles reach 5 pixels inward: on the left 100 to 104, on the right 195 to 199, so (105,
    // 105) already moves the selection. Points at 200 across or 160 down are outside and give no
    // code.
    const Case cases[] = {
        {{103, 103}, hit_code::kTopLeft},     {{196, 156}, hit_code::kBottomRight}, {{196, 103}, hit_code::kTopRight},
        {{103, 156}, hit_code::kBottomLeft},  {{150, 104}, hit_code::kTop},         {{150, 155}, hit_code::kBottom},
        {{104, 130}, hit_code::kLeft},        {{195, 130}, hit_code::kRight},       {{150, 130}, hit_code::kMove},
        {{105, 105}, hit_code::kMove},        {{99, 130}, std::nullopt},            {{200, 130}, std::nullopt},
        {{150, 160}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(HitTestSelection(r, false, c.p, true), c.code) << c.p.x << "," << c.p.y;
    // On a selection narrower than the handles the bottom-right corner is tested first.
    EXPECT_EQ(HitTestSelection({100, 100, 106, 106}, false, {101, 101}, true), hit_code::kBottomRight);
    // With the last argument false the handles are off, and the point that was the top-left corner
    // above moves the selection.
    EXPECT_EQ(HitTestSelection(r, false, {103, 103}, false), hit_code::kMove);
    // kNone is a code of its own, different from the empty result for a point outside.
    EXPECT_EQ(HitTestSelection({}, true, {5, 5}, true), hit_code::kNone);
}

TEST(ImageViewGeometry, EachHitCodeHasItsCursor) {
    // Opposite corners and opposite sides share a cursor, since they are dragged along the same
    // line.
    const std::pair<std::int32_t, CursorShape> table[] = {
        {hit_code::kMove, CursorShape::SizeAll},        {hit_code::kTopLeft, CursorShape::SizeNWSE},
        {hit_code::kBottomRight, CursorShape::SizeNWSE}, {hit_code::kTopRight, CursorShape::SizeNESW},
        {hit_code::kBottomLeft, CursorShape::SizeNESW}, {hit_code::kTop, CursorShape::SizeNS},
        {hit_code::kBottom, CursorShape::SizeNS},       {hit_code::kLeft, CursorShape::SizeWE},
        {hit_code::kRight, CursorShape::SizeWE},        {hit_code::kNone, CursorShape::Arrow},
    };
    for (const auto& [code, cursor] : table) EXPECT_EQ(HitCursor(code), cursor) << std::hex << code;
}

TEST(ImageViewGeometry, ZoomToolsStepByPointsOrByTwo) {
    struct Case {
        std::int32_t tool;
        std::int32_t zoom;
        bool reverse;
        std::optional<std::int32_t> expected;
    };
    // A step of 10 points is 1000 units, so 10000 goes to 11000 or 9000. Halving truncates: 10001
    // gives 5000 and 15 gives 7. Reverse swaps the direction, and tools that do not zoom give no
    // value.
    const Case cases[] = {
        {view_tool::kZoomInStep, 10000, false, 11000}, {view_tool::kZoomInStep, 10000, true, 9000},
        {view_tool::kZoomInDouble, 10001, false, 20002}, {view_tool::kZoomInDouble, 10001, true, 5000},
        {view_tool::kZoomOutStep, 10000, false, 9000}, {view_tool::kZoomOutStep, 10000, true, 11000},
        {view_tool::kZoomOutHalve, 15, false, 7},      {view_tool::kZoomOutHalve, 15, true, 30},
        {view_tool::kSelection, 10000, false, std::nullopt}, {view_tool::kHand, 10000, true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SteppedZoom(c.tool, c.zoom, c.reverse, 10), c.expected) << c.tool << c.reverse;
}

TEST(ImageViewGeometry, OutlineDashesMarchWithThePhase) {
    const Rect r{10, 20, 23, 25};  // 13 x 5
    // A run is its start, its length and whether it goes down. Dashes of 4 begin every 8 pixels
    // along each edge, counted from the edge's own start plus the phase.
    const std::vector<PixelRun> phase0 = SelectionOutline(r, true, 0);
    const std::vector<PixelRun> expected0{
        {10, 20, 4, false}, {18, 20, 4, false},                     // top: [10,14) [18,22)
        {10, 24, 4, false}, {18, 24, 4, false},                     // bottom row 24
        {10, 20, 4, true},                                          // left: [20,24), then 28 is past the end
        {22, 20, 4, true},                                          // right column 22, down to row 23
    };
    EXPECT_EQ(phase0, expected0);
    const std::vector<PixelRun> phase3 = SelectionOutline(r, true, 3);
    // The phase shifts the first dash from 10 to 13 and the second from 18 to 21, where two pixels
    // are left before the end at 23.
    EXPECT_EQ(phase3.front(), (PixelRun{13, 20, 4, false}));
    EXPECT_EQ(phase3[1], (PixelRun{21, 20, 2, false}));  // cut at the edge's end
    // One pixel and not two: the right column stops at row 23 and leaves the corner in row 24 to
    // the bottom edge.
    EXPECT_EQ(phase3.back(), (PixelRun{22, 23, 1, true}));

    // One pixel high or wide: no second row or column.
    EXPECT_EQ(SelectionOutline({0, 0, 3, 1}, true, 0), (std::vector<PixelRun>{{0, 0, 3, false}, {0, 0, 1, true}}));
    // Without dashes the phase of 5 has no effect, and each edge is one unbroken run, the upright
    // ones over all 5 rows.
    EXPECT_EQ(SelectionOutline(r, false, 5),
              (std::vector<PixelRun>{{10, 20, 13, false}, {22, 20, 5, true}, {10, 24, 13, false}, {10, 20, 5, true}}));
}

} // namespace
} // namespace pexora::ui
