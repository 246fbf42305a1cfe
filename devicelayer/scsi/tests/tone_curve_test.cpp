// The model-3 tone table: knots, ends, clamping and the stored maximum.
#include <gtest/gtest.h>

#include "devicelayer/scsi/tone_curve.h"

namespace pexora::devicelayer::scsi {
namespace {

std::array<TonePoint, 7> Points(std::array<std::uint8_t, 7> values, std::array<std::uint8_t, 7> readings) {
    std::array<TonePoint, 7> points{};
    for (std::size_t k = 0; k < 7; ++k) points[k] = {values[k], {readings[k], readings[k], readings[k]}};
    return points;
}

TEST(ToneTable, EndsHoldTheOuterValuesAndTheMaximumIsTheLargestKnot) {
    // Knots 100, 100, 125, 150, 175, 200, 250: the first segment has width 0.
    const auto table = BuildToneTable(Points({10, 20, 60, 100, 140, 180, 230}, {80, 80, 100, 120, 140, 160, 200}), 1);
    EXPECT_EQ(table.maxPercent, 250);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(table.entries[i], 10) << i;
    for (int i = 250; i <= 255; ++i) EXPECT_EQ(table.entries[i], 230) << i;
    // Knots are passed through exactly.
    EXPECT_EQ(table.entries[125], 60);
    EXPECT_EQ(table.entries[150], 100);
    EXPECT_EQ(table.entries[200], 180);
    for (int i = 1; i < 256; ++i) EXPECT_GE(table.entries[i], table.entries[i - 1]) << i;
}

TEST(ToneTable, EqualReadingsGiveAStep) {
    const auto table = BuildToneTable(Points({5, 50, 90, 120, 160, 200, 240}, {90, 90, 90, 90, 90, 90, 90}), 0);
    EXPECT_EQ(table.maxPercent, 100);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(table.entries[i], 5) << i;
    for (int i = 101; i <= 255; ++i) EXPECT_EQ(table.entries[i], 240) << i;
}

TEST(ToneTable, OvershootIsClampedToTheOuterValues) {
    // A steep jump between knots makes the Hermite curve overshoot on both sides.
    const auto table = BuildToneTable(Points({40, 41, 42, 200, 201, 202, 203}, {50, 55, 60, 61, 100, 110, 120}), 2);
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(table.entries[i], 40) << i;
        EXPECT_LE(table.entries[i], 203) << i;
    }
}

TEST(ToneTable, UndefinedReadingsStayInsideTheByte) {
    // Point 0 reads 0: no relative readings, every knot stays at 100.
    const auto dark = BuildToneTable(Points({1, 2, 3, 4, 5, 6, 7}, {0, 10, 20, 30, 40, 50, 60}), 0);
    EXPECT_EQ(dark.maxPercent, 100);
    EXPECT_EQ(dark.entries[100], 1);
    EXPECT_EQ(dark.entries[101], 7);
    // A channel reading more than 2.55 times point 0 keeps 255 as its maximum.
    const auto bright = BuildToneTable(Points({1, 2, 3, 4, 5, 6, 7}, {10, 20, 30, 40, 50, 60, 255}), 0);
    EXPECT_EQ(bright.maxPercent, 255);
}

} // namespace
} // namespace pexora::devicelayer::scsi
