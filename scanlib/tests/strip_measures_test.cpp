// The focus strip's exposure factor and detail measure on strips built sample by sample, the
// fine sweep's window and which strip of a sweep wins.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scanlib/core/focus/auto_focus.h"
#include "scanlib/core/focus/strip_measures.h"

namespace pexora::scanlib {
namespace {

// With 256 pixels the linear strip below can use the pixel index as its sample value: 0 to 255
// spans the whole 1-byte range without wrapping.
constexpr std::uint32_t kPixels = 256;

// A strip of interleaved red, green, blue samples, 1 or 2 bytes each (little-endian).
struct Strip {
    explicit Strip(int bytes = 1, std::uint32_t fill = 0) : bytes(bytes), data(kPixels * 3 * bytes) {
        for (std::uint32_t i = 0; i < kPixels; ++i)
            for (int c = 0; c < 3; ++c) set(c, i, fill);
    }
    // Samples lie red, green, blue within each pixel, so channel 1 of pixel 77 in a 2-byte strip
    // starts at byte (77 * 3 + 1) * 2 = 464. A 1-byte strip keeps only the low byte of the value.
    void set(int channel, std::uint32_t pixel, std::uint32_t value) {
        std::uint8_t* p = &data[(pixel * 3 + static_cast<std::uint32_t>(channel)) * static_cast<std::uint32_t>(bytes)];
        p[0] = static_cast<std::uint8_t>(value);
        if (bytes == 2) p[1] = static_cast<std::uint8_t>(value >> 8);
    }
    // The views point into `data`, so they are valid only while the strip lives. Each channel
    // starts one sample after the previous one and its pixels lie 3 * bytes apart; a smaller width
    // exposes just the beginning of the strip.
    std::array<ChannelView, 3> views(std::uint32_t width = kPixels) const {
        std::array<ChannelView, 3> v{};
        for (std::size_t c = 0; c < 3; ++c)
            v[c] = {data.data() + c * static_cast<std::size_t>(bytes), width, 1, static_cast<std::uint8_t>(bytes), 3 * bytes, 0};
        return v;
    }
    int bytes;
    std::vector<std::uint8_t> data;
};

TEST(StripMeasures, GainBringsTheBrightestSampleToHalfScaleUpToSeven) {
    struct Case {
        const char* name;
        int bytes;
        std::uint32_t brightest;  // one green sample; the rest black
        double gain;
    };
    // The gain is 128 over the brightest sample, held to at most 7: 128 / 18 = 7.11 becomes 7,
    // while 128 / 19 = 6.74 stands. A 2-byte strip aims at the same fraction of its full scale,
    // 128 / 255, so 32768 gives 65535 * 128 / 255 / 32768 = 1.0039.
    const Case cases[] = {
        {"black strip", 1, 0, 7.0},
        {"brightest 18", 1, 18, 7.0},
        {"brightest 19", 1, 19, 128.0 / 19.0},
        {"brightest 255", 1, 255, 0.5019607843137255},
        {"2-byte full scale", 2, 65535, 0.5019607843137255},
        {"2-byte half scale", 2, 32768, 65535 * 0.5019607843137255 / 32768},
    };
    for (const Case& k : cases) {
        Strip strip(k.bytes);
        strip.set(1, 77, k.brightest);
        double gain = -1;
        ASSERT_EQ(focusStripGain(strip.views(), &gain), 0) << k.name;
        EXPECT_DOUBLE_EQ(gain, k.gain) << k.name;
    }
}

TEST(StripMeasures, ActivityIsTheWeightedSecondDifference) {
    struct Case {
        const char* name;
        int bytes;
        std::function<void(Strip&)> draw;
        std::uint32_t width;
        std::uint32_t measure;
    };
    // The same pulse in each channel gives 17, 24 and 10, so green weighs most and blue least. A
    // straight ramp gives 0 because (i - 1) + (i + 1) - 2i = 0, and a width of 2 leaves no pixel
    // with a neighbour on both sides.
    const Case cases[] = {
        {"one red pixel at 255", 1, [](Strip& s) { s.set(0, 100, 255); }, kPixels, 17},
        {"one green pixel at 255", 1, [](Strip& s) { s.set(1, 100, 255); }, kPixels, 24},
        {"one blue pixel at 255", 1, [](Strip& s) { s.set(2, 100, 255); }, kPixels, 10},
        {"2-byte red pixel on the 1-byte scale", 2, [](Strip& s) { s.set(0, 100, 65535); }, kPixels, 17},
        {"flat strip", 1, [](Strip& s) { for (std::uint32_t i = 0; i < kPixels; ++i) s.set(1, i, 90); }, kPixels, 0},
        {"linear strip", 1,
         [](Strip& s) {
             for (std::uint32_t i = 0; i < kPixels; ++i)
                 for (int c = 0; c < 3; ++c) s.set(c, i, i);
         },
         kPixels, 0},
        {"largest: alternating 0 and 255", 1,
         [](Strip& s) {
             // Every inner pixel now has a second difference of 510 or -510, the largest that
             // 1-byte samples allow.
             for (std::uint32_t i = 0; i < kPixels; i += 2)
                 for (int c = 0; c < 3; ++c) s.set(c, i, 255);
         },
         kPixels, 359},
        {"views of width 2 add nothing", 1, [](Strip& s) { s.set(0, 0, 255), s.set(1, 1, 200); }, 2, 0},
    };
    for (const Case& k : cases) {
        Strip strip(k.bytes);
        k.draw(strip);
        // Starts at a value no case expects, so the cases that expect 0 also prove that the output
        // was written.
        std::uint32_t measure = 12345;
        ASSERT_EQ(measureChannelActivity(strip.views(k.width), &measure), 0) << k.name;
        EXPECT_EQ(measure, k.measure) << k.name;
    }
}

TEST(StripMeasures, AMissingViewLeavesTheOutputAlone) {
    for (std::size_t missing = 0; missing < 3; ++missing) {
        Strip strip;
        auto views = strip.views();
        views[missing].data = nullptr;
        double gain = -1;
        std::uint32_t measure = 99;
        EXPECT_EQ(focusStripGain(views, &gain), -1);
        EXPECT_EQ(measureChannelActivity(views, &measure), -1);
        EXPECT_EQ(gain, -1);
        EXPECT_EQ(measure, 99u);
    }
}

TEST(FocusSweep, TheFineWindowLiesInsideTheSweep) {
    // A window spans 50 steps around the best position and is shifted, not shortened, when it
    // would leave -200 to 200: 180 would give 155 to 205 and becomes 150 to 200, while -175 just
    // touches the lower end and stays centred.
    const std::pair<std::int16_t, FineWindow> cases[] = {
        {-190, {-200, -150}}, {-200, {-200, -150}}, {0, {-25, 25}}, {180, {150, 200}}, {-175, {-200, -150}}, {170, {145, 195}}};
    for (const auto& [best, window] : cases) {
        const FineWindow w = fineWindow(best);
        EXPECT_EQ(w.lo, window.lo) << best;
        EXPECT_EQ(w.hi, window.hi) << best;
    }
}

TEST(FocusSweep, EqualMeasuresKeepTheFirstPositionInSweepOrder) {
    SweepBest best;
    // The second 7, at 180, must not replace the first one at 190, so an offer wins only with a
    // strictly larger measure.
    for (const auto& [measure, position] : {std::pair{5u, 200}, {7u, 190}, {7u, 180}, {3u, 170}})
        best.offer(measure, static_cast<std::int16_t>(position));
    EXPECT_EQ(best.position, 190);
    SweepBest nothing;  // no strip shows any detail: position 0
    nothing.offer(0, -200);
    EXPECT_EQ(nothing.position, 0);
}

} // namespace
} // namespace pexora::scanlib
