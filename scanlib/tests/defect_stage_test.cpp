// The kit stages' small rules as tables: status merging, the 24-pixel window and its cut-back,
// the statistics window, the border measures with skew, the resolution scale, the frame mask
// with its edge fade.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scanlib/core/defect/frame_borders.h"
#include "scanlib/core/defect/frame_mask.h"
#include "scanlib/core/kits/stage_geometry.h"

namespace pexora::scanlib {
namespace {

TEST(MergeStatus, ARealFailureWinsOverACancelWhichWinsOverSuccess) {
    struct Case { StatusCode a, b, merged; };
    const Case cases[] = {{8, 0, 8}, {0, 24, 24}, {8, 21, 21}, {21, 24, 21}, {0, 0, 0}, {0, 8, 8}, {7, 8, 7}};
    for (const Case& c : cases) EXPECT_EQ(mergeStatus(c.a, c.b), c.merged) << c.a << "," << c.b;
}

TEST(KitWindow, SmallCropsGrowTo24AndMoveBackOnlyWhenThereIsRoom) {
    struct Case { CropRect in, out; };
    const Case cases[] = {
        {{100, 100, 10, 10}, {86, 86, 24, 24}},
        {{14, 0, 10, 30}, {14, 0, 24, 30}},   // origin not beyond the growth: stays
        {{15, 3, 10, 23}, {1, 2, 24, 24}},
        {{5, 5, 24, 40}, {5, 5, 24, 40}},
    };
    for (const Case& c : cases) EXPECT_EQ(enlargeToMinimumWindow(c.in), c.out) << c.in.x << "," << c.in.y;
    EXPECT_TRUE(isSmallCrop(23, 100));
    EXPECT_TRUE(isSmallCrop(100, 10));
    EXPECT_FALSE(isSmallCrop(24, 24));
}

TEST(KitWindow, StatisticsWindowNarrowerThan512IsCentredAndKeptInside) {
    struct Case { WindowSpan in; std::int32_t extent; WindowSpan out; };
    const Case cases[] = {
        {{800, 1100}, 2000, {694, 1206}},
        {{0, 300}, 2000, {0, 512}},
        {{1900, 2000}, 2000, {1488, 2000}},
        {{100, 900}, 2000, {100, 900}},
    };
    for (const Case& c : cases) EXPECT_EQ(centreStatisticsSpan(c.in, c.extent), c.out) << c.in.start;
}

// A block of 24 lines of 24 pixels whose samples carry their line and column.
std::vector<std::uint16_t> numberedBlock(std::int32_t firstLine) {
    std::vector<std::uint16_t> block(24 * 24 * 3);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            for (int c = 0; c < 3; ++c) block[(y * 24 + x) * 3 + c] = static_cast<std::uint16_t>((firstLine + y) * 100 + x);
    return block;
}

TEST(KitWindow, ExtractSmallCropWindowCutsTheJobsWindowOutOfTheWidenedBlock) {
    ScanJobParams job{};
    job.cropX = 100;
    job.cropY = 100;
    job.cropWidth = 10;
    job.cropHeight = 10;
    auto block = numberedBlock(0);
    ProgressInfo r{};
    r.hasData = 1;
    r.firstLine = 0;
    r.lineCount = 24;
    extractSmallCropWindow(job, r, reinterpret_cast<std::uint8_t*>(block.data()), false);
    ASSERT_EQ(r.hasData, 1);
    EXPECT_EQ(r.firstLine, 0);
    EXPECT_EQ(r.lineCount, 10);
    EXPECT_EQ(r.lastBlock, 1);
    // Line 0 of the cut block is line 14, its column 0 is column 14.
    EXPECT_EQ(block[0], 14 * 100 + 14);
    EXPECT_EQ(block[(9 * 10 + 9) * 3], 23 * 100 + 23);

    // A block wholly above the window reports nothing.
    job.cropHeight = 4;
    auto early = numberedBlock(0);
    ProgressInfo e{};
    e.hasData = 1;
    e.firstLine = 0;
    e.lineCount = 10;
    extractSmallCropWindow(job, e, reinterpret_cast<std::uint8_t*>(early.data()), false);
    EXPECT_EQ(e.hasData, 0);
}

TEST(ResolutionScale, FinalScansKeepTheFractionOtherJobsDropIt) {
    struct Case { std::int32_t full, res; ActionCode action; double scale; };
    const Case cases[] = {
        {4800, 1920, ACTION_SCAN, 2.5}, {4800, 1920, ACTION_PRESCAN, 2.0},
        {4800, 600, ACTION_PRESCAN, 8.0}, {4800, 4800, ACTION_SCAN, 1.0}, {2820, 1000, ACTION_SCAN, 2.0 + 209.0 / 256},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(resolutionScale(c.full, c.res, c.action), c.scale) << c.res;
}

TEST(EdgeFade, LiftedInfraredIsHeldAtTheTop) {
    EXPECT_EQ(liftInfrared(65000, 0.064), 65535);
    EXPECT_EQ(liftInfrared(1000, 0.06), 1063);
    EXPECT_EQ(liftInfrared(0, 0.07), 0);
}

// A four-channel 16-bit image: colour mid-grey, infrared bright inside an opening and black outside.
struct Frame {
    std::int32_t width, lines;
    std::vector<std::uint16_t> px;
    Frame(std::int32_t w, std::int32_t h) : width(w), lines(h), px(static_cast<std::size_t>(w * h * 4), 30000) {}
    std::uint16_t& ir(std::int32_t x, std::int32_t y) { return px[(static_cast<std::size_t>(y) * width + x) * 4 + 3]; }
    template <class Inside>
    void opening(Inside inside) {
        for (std::int32_t y = 0; y < lines; ++y)
            for (std::int32_t x = 0; x < width; ++x) ir(x, y) = inside(x, y) ? 50000 : 0;
    }
    std::array<ChannelView, 4> views() const {
        std::array<ChannelView, 4> v{};
        for (int c = 0; c < 4; ++c)
            v[static_cast<std::size_t>(c)] = {reinterpret_cast<const std::uint8_t*>(px.data()) + 2 * c, static_cast<std::uint32_t>(width),
                                              static_cast<std::uint32_t>(lines), 2, 8, width * 8};
        return v;
    }
};

TEST(MeasureBorders, CountsBlankRowsAndColumnsBeforeThreeImageOnes) {
    Frame f(60, 50);
    f.opening([](int x, int y) { return y >= 2 && x >= 5 && x < 60 - 7 && y < 50 - 4; });
    const auto v = f.views();
    EXPECT_EQ(measureBorders(v, 20, kBorderInfrared), (BorderWidths{7, 5, 4, 2}));
    // Two isolated image rows inside the border are not a run of three.
    f.opening([](int x, int y) { return (y >= 10 || y == 3 || y == 4) && x >= 0; });
    EXPECT_EQ(measureBorders(f.views(), 20, kBorderInfrared).top, 10);
}

TEST(MeasureBorders, BordersCoveringNinetyPercentAtEveryThresholdAreNone) {
    Frame f(100, 40);
    f.opening([](int x, int) { return x >= 50 && x < 52; });  // all but two columns blank
    const auto w = measureBordersChecked(f.views(), 20, kBorderInfrared);
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.right, 0);
}

TEST(MeasureFrameBorders, MeasuresTheSkewOfAnOpeningTurnedSlightly) {
    Frame f(200, 160);
    // Top edge falling from 10 at the left to 15 at the right; left edge straight at 8.
    f.opening([](int x, int y) { return x >= 8 && x < 190 && y >= 10 + (x * 5) / 200 && y < 150; });
    const BorderRecord r = measureFrameBorders(f.views());
    EXPECT_EQ(r.left.width, 8 + 2);
    EXPECT_EQ(r.right.width, 10 + 2);
    EXPECT_EQ(r.top.direction, 1);
    EXPECT_GT(r.top.slope, 0.01);
    EXPECT_LT(r.top.slope, 0.05);
    EXPECT_EQ(r.bottom.slope, 0.0);

    // Left and right borders leaving less than 40 columns: no skew along top and bottom.
    Frame narrow(60, 160);
    narrow.opening([](int x, int y) { return x >= 12 && x < 40 && y >= 10 && y < 150; });
    const BorderRecord n = measureFrameBorders(narrow.views());
    EXPECT_EQ(n.top.direction, 0);
    EXPECT_EQ(n.top.edgeStart, n.top.width);
    EXPECT_EQ(n.bottom.edgeStart, n.bottom.width);
    EXPECT_NE(n.left.direction, 0);
}

TEST(LocateImageArea, TheAreaInsideTheColourBordersLessFivePixels) {
    Frame f(80, 60);
    // Colour black outside columns 6..71 and lines 4..53, mid-grey inside.
    for (std::int32_t y = 0; y < f.lines; ++y)
        for (std::int32_t x = 0; x < f.width; ++x) {
            const bool inside = x >= 6 && x < 72 && y >= 4 && y < 54;
            for (int c = 0; c < 3; ++c) f.px[(static_cast<std::size_t>(y) * f.width + x) * 4 + c] = inside ? 30000 : 0;
        }
    const auto v = f.views();
    EXPECT_EQ(locateImageArea(v), (std::array<std::int32_t, 4>{80 - 8 - 5, 6 + 5, 4 + 5, 60 - 6 - 5}));
}

TEST(BorderRecord, KeepsItsNinetySixByteLayout) {
    BorderRecord r;
    r.right = {12, 14, 0.25, 255};
    r.top = {3, 4, 0.5, 1};
    std::array<std::uint8_t, kBorderRecordBytes> bytes{};
    writeBorderRecord(r, bytes);
    std::int32_t width = 0;
    double slope = 0;
    std::memcpy(&width, bytes.data(), 4);
    std::memcpy(&slope, bytes.data() + 8, 8);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(slope, 0.25);
    EXPECT_EQ(bytes[16], 255);
    EXPECT_EQ(bytes[72 + 16], 1);
    EXPECT_EQ(readBorderRecord(bytes), r);
}

MaskGeometry prescanGeometry() {
    MaskGeometry g;
    g.action = ACTION_PRESCAN;
    g.filmFormat = FILM_FORMAT_35MM;
    g.resolution = 600;
    g.cropWidth = 591;
    g.cropHeight = 876;
    g.fullSize = ImageSize{4728, 7008, 4800, 0};
    g.measureResolution = 300;
    return g;
}

TEST(FrameMask, LimitsFollowTheScaledEdgesAndMirroredLinesCountFromTheBottom) {
    MaskGeometry g = prescanGeometry();
    g.action = ACTION_SCAN;
    g.resolution = 1200;  // scale 4: the prescan's pixels count twice
    g.cropX = 10;
    g.cropY = 20;
    g.cropWidth = 100;
    g.cropHeight = 50;
    BorderRecord r;
    r.left = {10, 10, 0, 0};
    r.right = {5, 5, 0, 0};
    r.top = {15, 15, 0, 0};
    r.bottom = {6, 6, 0, 0};
    const auto t = buildFrameMaskTables(g, r);
    // left: 8 × (10 + 2) / 4 = 24 → 24 − cropX; top: 8 × 17 / 4 = 34 → 34 − cropY.
    EXPECT_EQ(t.leftLimit[0], 14u);
    EXPECT_EQ(t.topLimit[0], 14u);
    EXPECT_EQ(t.rightLimit[0], static_cast<std::uint32_t>(1182 - 8 * 7 / 4 - 10));
    EXPECT_EQ(t.bottomLimit[0], static_cast<std::uint32_t>(1752 - 8 * 8 / 4 - 20));
    g.mirroredLines = true;
    const auto m = buildFrameMaskTables(g, r);
    EXPECT_EQ(m.topLimit[0], 0u);  // the crop lies far below the (mirrored) top edge
    EXPECT_EQ(m.bottomLimit[0], static_cast<std::uint32_t>(1752 - 16 - (1752 - 20 - 50)));

    // A skewed top edge: the limit grows along the crop's columns.
    g.mirroredLines = false;
    r.top = {15, 15, 0.1, 1};
    const auto s = buildFrameMaskTables(g, r);
    EXPECT_LT(s.topLimit[0], s.topLimit[99]);
}

TEST(FrameMask, ClearsInfraredOutsideAndLiftsItBesideTheLeftEdge) {
    MaskGeometry g = prescanGeometry();
    g.cropWidth = 40;
    g.cropHeight = 30;
    g.fullSize = ImageSize{320, 240, 4800, 0};
    g.resolution = 600;
    g.geometryFormatMask = FILM_FORMAT_35MM;
    g.fadeWidthValue = 3;
    BorderRecord r;
    r.left = {1, 1, 0, 0};     // 8 × 3 / 8 = 3 columns
    r.right = {1, 1, 0, 0};
    r.top = {2, 2, 0, 0};      // 4 lines
    r.bottom = {0, 0, 0, 0};
    const auto t = buildFrameMaskTables(g, r);
    ASSERT_TRUE(t.hasFade);
    EXPECT_DOUBLE_EQ(t.fade.factor, 0.06);
    EXPECT_EQ(t.fade.fadeLength, (4 * 1200 / 333 + 150) / 8);
    std::vector<std::uint16_t> px(static_cast<std::size_t>(40 * 30 * 4), 1000);
    applyFrameMask(t, g, px.data(), 0, 30);
    auto ir = [&](int x, int y) { return px[(static_cast<std::size_t>(y) * 40 + x) * 4 + 3]; };
    EXPECT_EQ(ir(20, 0), 0);     // above the top edge
    EXPECT_EQ(ir(20, 3), 0);
    EXPECT_EQ(ir(0, 10), 0);     // left of the left edge
    EXPECT_EQ(ir(2, 10), 0);
    EXPECT_EQ(ir(3, 10), liftInfrared(1000, 0.06));  // the edge itself gets the whole lift
    EXPECT_LT(ir(3 + t.fade.fadeLength - 1, 10), ir(4, 10));
    EXPECT_EQ(ir(36, 10), 1000);   // past the fade
    EXPECT_EQ(ir(37, 10), 0);      // right of the right edge
    EXPECT_EQ(px[(10 * 40 + 0) * 4], 1000);  // colour untouched
}

} // namespace
} // namespace pexora::scanlib
