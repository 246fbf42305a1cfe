// The exposure analysis of a prescan: windows and sizes it refuses, the factor of each film type
// on images whose answer is known, the numeric edge cases of the negatives, and a seeded fuzz
// over random and degenerate images (run under the sanitizers of the dev build).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "scanlib/core/exposure/exposure_analysis.h"

namespace pexora::scanlib {
namespace {

// An interleaved image of 8- or 16-bit samples with its views, and the two one-line readouts.
struct Prescan {
    std::uint32_t width, height;
    int channels;
    std::uint8_t bytes;
    std::vector<std::uint8_t> image, level, profile;

    Prescan(std::uint32_t w, std::uint32_t h, int ch = 3, std::uint8_t bps = 2)
        : width(w), height(h), channels(ch), bytes(bps), image(std::size_t{w} * h * ch * bps),
          level(std::size_t{64} * ch * 2), profile(std::size_t{64} * ch * 2) {
        // A flat profile (ratio 1) and a level line at 0 (no offset) unless a test says otherwise.
        for (int c = 0; c < ch; ++c)
            for (std::uint32_t x = 0; x < 64; ++x) setLine(profile, x, c, 40000);
    }
    void set(std::uint32_t x, std::uint32_t y, int c, std::uint32_t v) {
        std::uint8_t* p = image.data() + ((std::size_t{y} * width + x) * channels + c) * bytes;
        p[0] = static_cast<std::uint8_t>(v);
        if (bytes == 2) p[1] = static_cast<std::uint8_t>(v >> 8);
    }
    void fill(const std::function<std::uint32_t(std::uint32_t, std::uint32_t, int)>& f) {
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) set(x, y, c, f(x, y, c));
    }
    void setLine(std::vector<std::uint8_t>& line, std::uint32_t x, int c, std::uint16_t v) {
        std::uint8_t* p = line.data() + (std::size_t{x} * channels + c) * 2;
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
    }
    ExposureAnalysisInput input(FilmModeCode film, ExposureWindow window, std::int32_t model = 8) const {
        ExposureAnalysisInput in;
        in.filmType = film;
        in.window = window;
        in.modelType = model;
        for (int c = 0; c < channels; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            in.imageViews[cc] = {image.data() + c * bytes, width, height, bytes, channels * bytes,
                                 static_cast<std::int32_t>(width * channels * bytes)};
            in.levelViews[cc] = {level.data() + c * 2, 64, 1, 2, channels * 2, 0};
            in.profileViews[cc] = {profile.data() + c * 2, 64, 1, 2, channels * 2, 0};
        }
        return in;
    }
    ExposureWindow whole() const { return {0, 0, width, height}; }
};

TEST(ExposureAnalysis, RefusesWindowsSizesFilmsAndModelsItCannotMeasure) {
    Prescan p(96, 80);
    p.fill([](auto x, auto y, int c) { return 20000 + 100 * x + 50 * y + 1000 * c; });
    Prescan small(70, 100), odd(96, 80);
    small.fill([](auto, auto, int) { return 30000; });
    struct Case {
        const char* name;
        ExposureAnalysisInput input;
        std::int32_t result;
    };
    auto noLevel = p.input(FILM_MODE_COLOUR_POSITIVE, p.whole());
    noLevel.levelViews[1].data = nullptr;
    auto unequal = p.input(FILM_MODE_COLOUR_NEGATIVE, p.whole());
    unequal.imageViews[2].lines = 72;
    const Case cases[] = {
        {"32 x 32 at the top left", p.input(FILM_MODE_COLOUR_POSITIVE, {0, 0, 32, 32}), 0},
        {"32 x 32 at the bottom right", p.input(FILM_MODE_COLOUR_POSITIVE, {64, 48, 32, 32}), 0},
        {"31 wide", p.input(FILM_MODE_COLOUR_POSITIVE, {0, 0, 31, 32}), -1},
        {"31 high", p.input(FILM_MODE_MONO_NEGATIVE, {0, 0, 40, 31}), -1},
        {"past the right edge", p.input(FILM_MODE_COLOUR_POSITIVE, {65, 0, 32, 32}), -1},
        {"an origin that wraps", p.input(FILM_MODE_COLOUR_POSITIVE, {0xFFFFFFF0u, 0, 32, 32}), -1},
        {"a level view without data", noLevel, -1},
        {"a whole image below 72 across", small.input(FILM_MODE_COLOUR_POSITIVE, small.whole()), -1},
        {"a colour negative below 72 across, any window", small.input(FILM_MODE_COLOUR_NEGATIVE, {0, 0, 32, 32}), -1},
        {"monochrome positive", p.input(FILM_MODE_MONO_POSITIVE, p.whole()), -1},
        {"colour raw", p.input(FILM_MODE_COLOUR_RAW, p.whole()), -1},
        {"a colour negative of views that differ", unequal, -1},
        {"a colour negative on model 5", p.input(FILM_MODE_COLOUR_NEGATIVE, p.whole(), 5), -1},
        {"a colour negative on model 3", p.input(FILM_MODE_COLOUR_NEGATIVE, p.whole(), 3), 0},
        {"a monochrome negative", p.input(FILM_MODE_MONO_NEGATIVE, p.whole()), 0},
    };
    for (const Case& c : cases) {
        ExposureRecord r;
        EXPECT_EQ(analyzePrescanExposure(c.input, r), c.result) << c.name;
    }
}

// A frame whose brightest 8 x 8 block is known: with a flat profile and no offset the factor
// brings that block to full scale; ties of the peak go to the lower channel.
TEST(ExposureAnalysis, ColourPositiveFactorsBringThePeakToFullScale) {
    struct Case {
        const char* name;
        std::array<std::uint32_t, 3> peak;
        std::uint8_t perChannel;
        std::array<double, 3> factors;
    };
    const Case cases[] = {
        {"red and green equal above blue: red's factor", {50000, 50000, 30000}, 0, {65535.0 / 50000, 65535.0 / 50000, 65535.0 / 50000}},
        {"blue brightest", {20000, 30000, 40000}, 0, {65535.0 / 40000, 65535.0 / 40000, 65535.0 / 40000}},
        {"per channel", {20000, 30000, 40000}, 1, {65535.0 / 20000, 65535.0 / 30000, 65535.0 / 40000}},
    };
    for (const Case& c : cases) {
        Prescan p(128, 96);
        p.fill([&](auto x, auto y, int ch) {
            const bool sun = x >= 80 && x < 96 && y >= 32 && y < 48;  // covers whole blocks in any grid
            return sun ? c.peak[static_cast<std::size_t>(ch)] : 10000u;
        });
        ExposureRecord r;
        auto in = p.input(FILM_MODE_COLOUR_POSITIVE, p.whole());
        in.perChannel = c.perChannel;
        ASSERT_EQ(analyzePrescanExposure(in, r), 0) << c.name;
        for (std::size_t ch = 0; ch < 3; ++ch) EXPECT_DOUBLE_EQ(r.factors[ch], c.factors[ch]) << c.name << " " << ch;
        EXPECT_EQ(r.levels, (std::array<ChannelLevel, 3>{})) << "a positive has no levels";
    }
    // The level line's offset and the profile's fall towards the block weigh in: f = (max r + o) / (p r + o).
    Prescan p(128, 96);
    p.fill([](auto x, auto y, int) { return x >= 80 && x < 96 && y >= 32 && y < 48 ? 50000u : 10000u; });
    for (int c = 0; c < 3; ++c)
        for (std::uint32_t x = 0; x < 64; ++x) {
            p.setLine(p.profile, x, c, x < 8 ? 20000 : 40000);  // the block's column (x = 80) reads past the line: clamped to its end
            p.setLine(p.level, x, c, 6400);                      // 100 on the 10-bit scale
        }
    ExposureRecord r;
    ASSERT_EQ(analyzePrescanExposure(p.input(FILM_MODE_COLOUR_POSITIVE, p.whole()), r), 0);
    EXPECT_DOUBLE_EQ(r.factors[0], (65535.0 * 1 + 100) / (50000.0 * 1 + 100));
}

TEST(ExposureAnalysis, MonochromeNegativeLevels) {
    struct Case {
        const char* name;
        std::function<std::uint32_t(std::uint32_t, std::uint32_t)> image;
        std::uint16_t bandLevel;
    };
    const Case cases[] = {
        // Blocks only at the two ends of the range: no block inside the 1 %..50 % band, so the
        // band's midpoint (min + 0.255 (peak - min)) is the level.
        {"no block in the band", [](auto x, auto) { return x < 48 ? 1000u : 41000u; }, 0},
        // A bright negative: the level times the factor passes 895 on the 10-bit scale and is scaled to 895.
        {"a level above 895 is scaled down", [](auto x, auto y) { return 30000u + 200 * ((x / 8 + y / 8) % 9); }, 895},
    };
    for (const Case& c : cases) {
        Prescan p(96, 96, 1);
        p.fill([&](auto x, auto y, int) { return c.image(x, y); });
        ExposureRecord r;
        ASSERT_EQ(analyzePrescanExposure(p.input(FILM_MODE_MONO_NEGATIVE, p.whole()), r), 0) << c.name;
        analysis::WindowStats stats;
        ASSERT_EQ(analysis::measureWindowBlocks(stats, FILM_MODE_MONO_NEGATIVE, p.input(10, p.whole()).imageViews.data(), 0, 0, 96, 96), 0);
        EXPECT_EQ(r.factors[0], r.factors[2]) << c.name;
        EXPECT_EQ(r.levels[0], r.levels[2]) << c.name;
        if (c.bandLevel) {
            EXPECT_EQ(r.levels[0].bandLevel, c.bandLevel) << c.name;
        } else {
            const double low = stats.minBlock[0] + 0.01 * (stats.peak[0] - stats.minBlock[0]);
            const double high = stats.minBlock[0] + 0.5 * (stats.peak[0] - stats.minBlock[0]);
            const auto level = static_cast<std::uint32_t>((low + high) * 0.5);
            EXPECT_EQ(r.levels[0].bandLevel, static_cast<std::uint16_t>(std::trunc(level * r.factors[0]) / 64)) << c.name;
        }
    }
}

TEST(ExposureAnalysis, ColourNegativeEdgeCases) {
    // More than 1/30 of red at 255: no bright-end similarity, the factors are the densities' T.
    Prescan saturated(128, 128);
    saturated.fill([](auto x, auto y, int c) { return c == 0 && x < 64 ? 65535u : 9000u + 150 * ((x + y) % 200) + 2000 * c; });
    ExposureRecord r;
    ASSERT_EQ(analyzePrescanExposure(saturated.input(FILM_MODE_COLOUR_NEGATIVE, saturated.whole()), r), 0);
    analysis::Histograms h;
    std::array<double, 3> densities{};
    const auto views = saturated.input(FILM_MODE_COLOUR_NEGATIVE, saturated.whole()).imageViews;
    analysis::negativeHistograms(views.data(), densities, h);
    EXPECT_EQ(analysis::highEndSimilarity(h), -999.0);
    std::array<double, 3> T{96.0 / densities[0], 96.0 / densities[1], 96.0 / densities[2]};
    EXPECT_DOUBLE_EQ(r.factors[0] / r.factors[1], T[0] / T[1]);

    // Nothing strictly between 0 and 255 in the inner region: densities 80, T = 1.2.
    Prescan clipped(96, 96);
    clipped.fill([](auto x, auto, int) { return x % 2 ? 65535u : 0u; });
    analysis::negativeHistograms(clipped.input(6, clipped.whole()).imageViews.data(), densities, h);
    EXPECT_EQ(densities, (std::array<double, 3>{80.0, 80.0, 80.0}));

    // An image without a grey pixel (saturated colours only): tone records of the few-grey rule.
    Prescan colourful(96, 96);
    colourful.fill([](auto x, auto y, int c) { return c == static_cast<int>((x / 5 + y / 7) % 3) ? 60000u : 3000u + 40 * x; });
    ASSERT_EQ(analyzePrescanExposure(colourful.input(FILM_MODE_COLOUR_NEGATIVE, colourful.whole(), 3), r), 0);
    for (const ToneRecord& t : r.tones) {
        EXPECT_EQ(t.highlight, 0);
        EXPECT_EQ(t.mode, 0);
        EXPECT_EQ(t.top, 255);
        EXPECT_EQ(t.target, 70);
    }
    EXPECT_EQ(r.tones[1].shift, 0);
}

// Random, flat, clipped and tiny images of every film type, model, sample width and window: the
// analysis answers 0 or -1 and a success carries finite factors. The dev build runs this under
// the address and undefined-behaviour sanitizers (with float-to-integer overflow checks).
TEST(ExposureAnalysis, SeededFuzzOfRandomAndDegenerateImages) {
    std::mt19937 rng(20261217);
    const FilmModeCode films[] = {FILM_MODE_COLOUR_POSITIVE, FILM_MODE_COLOUR_NEGATIVE, FILM_MODE_MONO_NEGATIVE, 9};
    const std::int32_t models[] = {3, 4, 5, 8, 9};
    enum Kind { Random, Black, White, Flat, Stripes, Sparse, KindCount };
    for (int round = 0; round < 240; ++round) {
        const FilmModeCode film = films[rng() % 4];
        const int channels = film == FILM_MODE_MONO_NEGATIVE ? 1 : 3;
        const std::uint8_t bytes = rng() % 3 == 0 ? 1 : 2;
        const std::uint32_t w = 32 + rng() % 120, h = 32 + rng() % 120;
        Prescan p(w, h, channels, bytes);
        const std::uint32_t top = bytes == 1 ? 255 : 65535;
        const int kind = static_cast<int>(rng() % KindCount);
        const std::uint32_t flat = rng() % (top + 1);
        p.fill([&](auto x, auto y, int) -> std::uint32_t {
            switch (kind) {
            case Black: return 0;
            case White: return top;
            case Flat: return flat;
            case Stripes: return (x + y) % 2 ? top : 0;
            case Sparse: return rng() % 50 == 0 ? rng() % (top + 1) : 0;
            default: return rng() % (top + 1);
            }
        });
        for (int c = 0; c < channels; ++c)
            for (std::uint32_t x = 0; x < 64; ++x) {
                p.setLine(p.level, x, c, static_cast<std::uint16_t>(kind == Black ? 0 : rng()));
                p.setLine(p.profile, x, c, static_cast<std::uint16_t>(kind == Black ? 0 : rng()));
            }
        ExposureWindow window = p.whole();
        if (rng() % 2) {
            window.width = 28 + rng() % (w - 27);
            window.height = 28 + rng() % (h - 27);
            window.x = rng() % (w - window.width + 2);
            window.y = rng() % (h - window.height + 2);
        }
        auto in = p.input(film, window, models[rng() % 5]);
        in.perChannel = static_cast<std::uint8_t>(rng() % 2);
        ExposureRecord r;
        const std::int32_t result = analyzePrescanExposure(in, r);
        ASSERT_TRUE(result == 0 || result == -1) << round;
        if (result != 0) continue;
        for (double f : r.factors) ASSERT_TRUE(std::isfinite(f)) << "round " << round << " kind " << kind;
    }
}

} // namespace
} // namespace pexora::scanlib
