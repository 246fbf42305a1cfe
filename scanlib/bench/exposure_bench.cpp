// Speed of the exposure analysis and of the job's tables (reports only, never a test): the
// analysis of the largest prescan (model 8, 6 x 9: 891 x 1320), one 65536-entry film curve and one
// composed table. LittleCMS's 65536-entry tone curve and curve join run beside them as yardstick.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <vector>

#include "scanlib/core/exposure/exposure_analysis.h"
#include "scanlib/core/exposure/table_composer.h"
#include "scanlib/core/exposure/tone_curves.h"

namespace pexora::scanlib {
namespace {

// Inputs are prepared outside the timed loops, and the table benchmarks write into buffers that
// are reused from one iteration to the next. Prescan makes a synthetic negative and a measuring
// line in memory, and its input() lays per-channel views over them for the analysis. The curve
// benchmarks fill tables of 65536 entries, and the composer joins one such curve to a host table.
constexpr std::uint32_t kWidth = 891, kHeight = 1320;
constexpr std::uint32_t kLine = 7128;  // the measuring line of model 8's medium-format path

// A prescan of a negative: smooth tones over an orange base, with a bright patch and some texture.
struct Prescan {
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 6);
    std::vector<std::uint8_t> line = std::vector<std::uint8_t>(std::size_t{kLine} * 6);
    Prescan() {
        const double base[3] = {0.60, 0.28, 0.185};
        // Each gain roughly undoes its channel's base, which evens out the orange: base times gain
        // is about 0.923, 0.933 and 0.925.
        const double gain[3] = {1.5384615384615383, 3.3333333333333335, 5.0};
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // e lies between 0.02 and 0.92; where x ^ y divides by 7, its varying part drops
                // by a fifth, which makes the texture. The negative power below turns bright into
                // dark: in red, 0.02 gives about 19700 and 0.92 about 1870, well under the clamp
                // at 65535.
                const double e = 0.02 + 0.9 * (0.5 + 0.5 * std::sin(x / 97.0) * std::cos(y / 131.0)) * ((x ^ y) % 7 ? 1.0 : 0.8);
                for (int c = 0; c < 3; ++c) {
                    const double t = base[c] * std::pow(e / 0.004, -0.65) * gain[c];
                    const auto v = static_cast<std::uint16_t>(std::min(65535.0, 256 + t * 60000));
                    // Samples are interleaved by channel, low byte first: for y = 1, x = 0, c = 1
                    // the offset is (891 x 3 + 1) x 2 = 5348.
                    std::uint8_t* p = image.data() + ((std::size_t{y} * kWidth + x) * 3 + c) * 2;
                    p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
        for (std::uint32_t x = 0; x < kLine * 3; ++x) {
            // A ramp from 40000 to 40996 that starts again every 997 samples and runs on across
            // the three channels.
            const auto v = static_cast<std::uint16_t>(40000 + x % 997);
            line[2 * x] = static_cast<std::uint8_t>(v), line[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    // The views are built on pointers into this object's buffers, so the Prescan must outlive the
    // input. Channel c starts 2c bytes in and steps 6 bytes from pixel to pixel. The level and
    // profile views share the single line, which has no next row and so a stride of 0.
    ExposureAnalysisInput input(FilmModeCode film) const {
        ExposureAnalysisInput in;
        in.filmType = film;
        in.modelType = 8;
        in.window = {0, 0, kWidth, kHeight};
        for (int c = 0; c < 3; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            in.imageViews[cc] = {image.data() + 2 * c, kWidth, kHeight, 2, 6, static_cast<std::int32_t>(kWidth * 6)};
            in.levelViews[cc] = in.profileViews[cc] = {line.data() + 2 * c, kLine, 1, 2, 6, 0};
        }
        return in;
    }
};

void analysis(benchmark::State& state) {
    // Static, so the picture is computed once and both film types analyse the same one.
    static const Prescan prescan;
    const auto in = prescan.input(static_cast<FilmModeCode>(state.range(0)));
    for (auto _ : state) {
        ExposureRecord r;
        benchmark::DoNotOptimize(analyzePrescanExposure(in, r));
    }
}
BENCHMARK(analysis)->Arg(FILM_MODE_COLOUR_NEGATIVE)->Arg(FILM_MODE_COLOUR_POSITIVE)->ArgName("film")->Unit(benchmark::kMillisecond);

ToneRecord measuredTone(std::uint16_t level, std::int16_t shift) {
    ToneRecord t;
    t.level = level, t.target = 70, t.highlight = 40, t.top = 255, t.shift = shift, t.mode = 1, t.strength = 0.6;
    return t;
}

void colourNegativeCurve(benchmark::State& state) {
    std::vector<std::uint16_t> table(65536);
    ToneCurveBuilder builder;
    for (auto _ : state) {
        builder.colourNegativeCurve({table.data(), TABLE_SIZE_65536, 4}, measuredTone(95, 0), 1, 8);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(colourNegativeCurve)->Unit(benchmark::kMillisecond);

void positiveCurve(benchmark::State& state) {
    std::vector<std::uint16_t> table(65536);
    ToneCurveBuilder builder;
    for (auto _ : state) {
        builder.positiveCurve({table.data(), TABLE_SIZE_65536, 4}, 100);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(positiveCurve)->Unit(benchmark::kMillisecond);

// The film's curve composed with a host table that ends flat: the stretched, spline-built table.
void composedTable(benchmark::State& state) {
    std::vector<std::uint16_t> curve(65536), host(65536), out(65536);
    ToneCurveBuilder().positiveCurve({curve.data(), TABLE_SIZE_65536, 4}, 100);
    // Rises one and a half times as fast as i and reaches 65535 at i = 43690, flat from there on.
    // The minimum is taken in 32 bits, because i + i / 2 grows to 98302 and would wrap in 16.
    for (std::uint32_t i = 0; i < 65536; ++i) host[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(i + i / 2, 65535));
    TableComposer composer;
    for (auto _ : state) {
        double gain = 0;
        composer.composeLut16({curve.data(), TABLE_SIZE_65536, 4}, {host.data(), TABLE_SIZE_65536, 4},
                              {out.data(), TABLE_SIZE_65536, 4}, &gain);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(composedTable)->Unit(benchmark::kMillisecond);

// Yardstick: LittleCMS builds a 65536-entry curve and joins two curves into a 65536-entry one.
void littleCmsCurve(benchmark::State& state) {
    std::vector<cmsUInt16Number> table(65536);
    for (auto _ : state) {
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1 / 2.2);
        for (std::uint32_t i = 0; i < 65536; ++i) table[i] = cmsEvalToneCurve16(gamma, static_cast<cmsUInt16Number>(i));
        cmsFreeToneCurve(gamma);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(littleCmsCurve)->Unit(benchmark::kMillisecond);

// cmsJoinToneCurve applies a and then the inverse of b, so the result is a power of 1 / (2.2 x
// 1.8). Only the join and the freeing of its result are timed; each call allocates a new curve, so
// it is freed in the same pass.
void littleCmsJoin(benchmark::State& state) {
    cmsToneCurve* a = cmsBuildGamma(nullptr, 1 / 2.2);
    cmsToneCurve* b = cmsBuildGamma(nullptr, 1.8);
    for (auto _ : state) {
        cmsToneCurve* joined = cmsJoinToneCurve(nullptr, a, b, 65536);
        benchmark::DoNotOptimize(joined);
        cmsFreeToneCurve(joined);
    }
    cmsFreeToneCurve(a);
    cmsFreeToneCurve(b);
}
BENCHMARK(littleCmsJoin)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pexora::scanlib

BENCHMARK_MAIN();
