// Tick clock, ratio codes, subsampling and the film predicates.
#include <gtest/gtest.h>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/ratio_code.h"
#include "devicelayer/core/tick_clock.h"

namespace pexora::devicelayer {
namespace {

// Fixes the numeric rules of the small helpers with worked values, mostly at the points where a
// result changes. The clock test moves a manual clock instead of waiting, and shows that
// conversions truncate: 4294967295 ms × 60 / 1000 is 257698037.7 and gives 257698037. The ratio
// tests follow a resolution quotient into its whole and fraction parts, and then the whole part
// into a subsampling step.
TEST(TickClock, CountsSixtiethsAndSleepsWholeMilliseconds) {
    platform::ManualClock clock(1000);
    EXPECT_EQ(GetTicks(clock), 60u);
    std::uint32_t stored = 0;
    // Six ticks are 100 ms, so the clock stands at 1100 ms, which is 66 ticks; the return value
    // and the stored one both give the time after the pause.
    EXPECT_EQ(SleepTicks(clock, 6, &stored), 66u);   // 100 ms
    EXPECT_EQ(stored, 66u);
    SleepTicks(clock, 180);                           // 3 s
    EXPECT_EQ(clock.sleptMilliseconds(), 3100u);
    // 1 tick is 16.67 ms: the pause is truncated, never rounded up.
    EXPECT_EQ(MillisecondsForTicks(1), 16u);
    // Tick arithmetic wraps with the millisecond count.
    EXPECT_EQ(TicksFromMilliseconds(0xFFFFFFFFu), 257698037u);
}

TEST(RatioCode, WholeFractionAndTheDroppedFractions) {
    struct Case { std::int32_t scanType; std::uint16_t requested, base; int whole, fraction; double ratio; };
    // The quotient is base / requested. For 70 it is 40.29, whose fraction would be 73, yet the
    // row expects 0, as for 8 and 16.
    const Case cases[] = {
        {0, 1200, 2820, 2, 89, 2.34765625},   // 2.35: fraction ⌊0.35 × 256⌋
        {1, 1200, 2820, 2, 0, 2.0},           // every non-final pass drops the fraction
        {0, 352, 2820, 8, 0, 8.0},            // 8.01 reached exactly by the device
        {0, 176, 2820, 16, 0, 16.0},
        {0, 70, 2820, 40, 0, 40.0},
        {0, 2820, 2820, 1, 0, 1.0},
        {0, 1000, 4800, 4, 204, 4.796875},
        {0, 0, 2820, 0, 0, 0.0},              // no division by zero
    };
    for (const Case& c : cases) {
        const RatioRecord r = MakeRatioCode(c.scanType, c.requested, c.base);
        EXPECT_EQ(r.whole, c.whole) << c.requested;
        EXPECT_EQ(r.fraction, c.fraction) << c.requested;
        // The ratio is rebuilt from the truncated code, 2 + 89/256 = 2.34765625, and not taken
        // from the exact quotient 2.35.
        EXPECT_DOUBLE_EQ(r.ratio, c.ratio) << c.requested;
        EXPECT_EQ(r.highResPath, 0);
    }
}

TEST(RatioCode, SubsampleStepsOfFinalScansAndOtherPasses) {
    // The pairs sit on both sides of each change: the step doubles at 4, 8 and 16 and stays at 8
    // for 40.
    const std::pair<int, int> finalSteps[] = {{1, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 4}, {15, 4}, {16, 8}, {40, 8}};
    for (auto [whole, step] : finalSteps) {
        RatioRecord r;
        r.whole = static_cast<std::uint8_t>(whole);
        EXPECT_EQ(SubsampleFactor(r, 0), step) << whole;
        // Scan type 2 steps by the whole part itself, so 40 gives 40 where a final scan gives 8.
        EXPECT_EQ(SubsampleFactor(r, 2), whole) << whole;
    }
}

TEST(FilmPredicates, FormatsTypesAndSmallArithmetic) {
    for (std::uint32_t bit = 1; bit <= 256; bit <<= 1)
        EXPECT_EQ(IsMediumFormat(bit), bit != 1 && bit != 64 && bit != 256) << bit;
    EXPECT_FALSE(IsMediumFormat(0));
    // 3 combines formats 1 and 2; although 2 alone is a medium format, the combination is not.
    EXPECT_FALSE(IsMediumFormat(3));

    for (std::int32_t type : {5, 6, 256, 1024}) EXPECT_TRUE(IsColourFilm(type)) << type;
    for (std::int32_t type : {9, 10, 512}) EXPECT_FALSE(IsColourFilm(type)) << type;
    EXPECT_TRUE(IsNegativeFilm(6));
    EXPECT_TRUE(IsNegativeFilm(10));
    EXPECT_FALSE(IsNegativeFilm(5));
    EXPECT_TRUE(IsWithoutGlass(0x10005));
    EXPECT_FALSE(IsWithoutGlass(5));

    EXPECT_EQ(Max3(std::uint16_t{3}, std::uint16_t{9}, std::uint16_t{9}), 9);
    // These values exceed 16 bits, so narrowing would show: 80000 would become 14464.
    EXPECT_EQ(Max3(70000u, 3u, 80000u), 80000u);
    EXPECT_EQ(Min3(std::uint16_t{5}, std::uint16_t{2}, std::uint16_t{7}), 2);
    EXPECT_EQ(Clamp(std::int16_t{-5}, std::int16_t{0}, std::int16_t{10}), 0);
    EXPECT_EQ(Clamp(std::int16_t{50}, std::int16_t{0}, std::int16_t{10}), 10);
    EXPECT_EQ(Clamp(7u, 1u, 9u), 7u);
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
}

} // namespace
} // namespace pexora::devicelayer
