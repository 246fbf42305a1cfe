// The histogram model: column heights scaled to the total or by the fixed divisor, the clipped
// single bar, the empty histogram and the level read-out.
#include <gtest/gtest.h>

#include <limits>

#include "app/qt/histogram/histogram_model.h"

namespace pexora::qt {
namespace {

// A control whose interior is 256 pixels wide (x 1..257) and 50 high (y 1..51).
class Histogram : public ::testing::Test {
protected:
    void SetUp() override { model.SetClientSize(258, 52); }
    HistogramModel model;
    HistogramBins bins{};
};

TEST_F(Histogram, BarsScaleToASharedPeakOrToTheFixedDivisor) {
    // 12800 counts: a bin holding 1/128 of them (100) fills the height.
    bins[10] = 100;
    bins[20] = 50;
    bins[30] = 1;
    bins[40] = 300;  // three times the peak: past the top
    bins[200] = 12800 - 451;
    model.SetBins(&bins);
    struct Case { int bin; std::int64_t scaledY, fixedY; };
    const Case cases[] = {
        {10, 1, 51 - 2},   // 100 / 50 = 2 in the fixed scale
        {20, 26, 51 - 1},
        {30, 51, 51},
        {40, 51 - 150, 51 - 6},
        {200, 51 - 50 * 12349 / 100, 1},  // the fixed scale stops at the top
        {0, 51, 51},
    };
    const HistogramLayout scaled = model.Layout(true);
    model.SetFixedScale(1);
    const HistogramLayout fixed = model.Layout(true);
    ASSERT_EQ(scaled.columns.size(), 256u);
    ASSERT_EQ(fixed.columns.size(), 256u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        EXPECT_EQ(scaled.columns[static_cast<std::size_t>(c.bin)].y, c.scaledY);
        EXPECT_EQ(fixed.columns[static_cast<std::size_t>(c.bin)].y, c.fixedY);
    }
    EXPECT_FALSE(scaled.fillBackground);
    // Columns tile the interior: bin b from 1 + 256 b / 255.
    EXPECT_EQ(scaled.columns[0].x0, 1);
    EXPECT_EQ(scaled.columns[0].x1, 2);
    EXPECT_EQ(scaled.columns[128].x0, 129);
    EXPECT_EQ(scaled.columns[255].x0, 257);
    for (int b = 1; b < 256; ++b) ASSERT_EQ(scaled.columns[static_cast<std::size_t>(b)].x0, scaled.columns[static_cast<std::size_t>(b - 1)].x1);
}

TEST_F(Histogram, FewCountsUseAPeakOfAtLeastThree) {
    bins[7] = 2;
    model.SetBins(&bins);
    EXPECT_EQ(model.Layout(false).columns[7].y, 51 - 50 * 2 / 3);
    EXPECT_TRUE(model.Layout(false).fillBackground);
}

TEST_F(Histogram, OneColourImageDrawsOneBarClippedAtTheTop) {
    bins[77] = std::numeric_limits<std::int32_t>::max();
    model.SetBins(&bins);
    const HistogramLayout layout = model.Layout(true);
    for (int b = 0; b < 256; ++b) {
        if (b == 77) {
            EXPECT_LT(layout.columns[77].y, 0);
        } else {
            ASSERT_EQ(layout.columns[static_cast<std::size_t>(b)].y, 51) << b;
        }
    }
}

TEST_F(Histogram, NoBinsOrNoCountsDrawOnlyTheFrame) {
    EXPECT_TRUE(model.Layout(true).empty);
    model.SetBins(&bins);
    EXPECT_TRUE(model.Layout(true).empty);
    EXPECT_TRUE(model.Layout(false).columns.empty());
}

TEST_F(Histogram, FixedScaleWithAZeroDivisorCountsItAsOne) {
    bins[3] = 20;
    model.SetBins(&bins);
    model.SetFixedScale(1);
    model.SetScaleDivisor(0);
    EXPECT_EQ(model.GetScaleDivisor(), 1);
    EXPECT_EQ(model.Layout(true).columns[3].y, 51 - 20);
}

TEST_F(Histogram, ReadoutShowsTheLevelUnderTheMouseAndEmptiesOutside) {
    struct Case { int x, y; const char* text; };
    const Case cases[] = {
        {1, 20, "0"}, {2, 20, "1"}, {129, 20, "128"}, {256, 20, "255"}, {257, 20, "255"},
        {0, 20, ""}, {258, 20, ""}, {100, 0, ""}, {100, 52, ""}, {-5, -5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(model.ReadoutAt(c.x, c.y), c.text) << c.x << "," << c.y;
}

} // namespace
} // namespace pexora::qt
