// Throughput of one conversion line: QCMExec against LittleCMS's cmsDoTransform on the same
// 16-bit RGB pixels and the same real profile pair, in the same run.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "colour/qcmlpq.h"

namespace {

const std::string kInput = "/usr/share/color/argyll/ref/sRGB.icm";      // a matrix profile with sampled curves
const std::string kOutput = "/usr/share/color/argyll/ref/ProPhoto.icm";
constexpr int kWidth = 4096;

// The fixed seed gives both libraries the same 4096 * 3 = 12288 samples, so their times can be
// compared.
std::vector<std::uint16_t> pixels() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(0, 65535);
    std::vector<std::uint16_t> line(kWidth * 3);
    for (auto& v : line) v = static_cast<std::uint16_t>(sample(random));
    return line;
}

void ours(benchmark::State& state, std::int32_t mode) {
    // Value-initialised, so the fields not set below are zero.
    ConversionInit init{};
    init.inKind = init.outKind = CONVERSION_KIND_ICC;
    init.inPath = kInput.c_str();
    init.outPath = kOutput.c_str();
    init.mode = mode;
    init.bitsPerSample = 16;
    init.width = kWidth;
    // Set up once, outside the timed loop, so that only the conversion of a line is measured.
    if (QCMInit(&init) != COLOUR_OK) {
        state.SkipWithError("QCMInit failed");
        return;
    }
    const std::vector<std::uint16_t> source = pixels();
    std::vector<std::uint16_t> line = source, out(source.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCMExec(line.data(), out.data()));
        // Makes the compiler treat the output as read, so the writes to it cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    QCMEnd();
    // Counts pixels, not samples: 1000 iterations report 4,096,000 items.
    state.SetItemsProcessed(state.iterations() * kWidth);
}

void lcms(benchmark::State& state, cmsUInt32Number flags) {
    cmsHPROFILE in = cmsOpenProfileFromFile(kInput.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(kOutput.c_str(), "r");
    // cmsCreateTransform is called only when both profiles opened; otherwise t is null and the
    // benchmark reports an error instead of a time.
    cmsHTRANSFORM t = in && out ? cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, flags)
                                : nullptr;
    if (!t) {
        state.SkipWithError("cmsCreateTransform failed");
    } else {
        const std::vector<std::uint16_t> line = pixels();
        std::vector<std::uint16_t> result(line.size());
        for (auto _ : state) {
            cmsDoTransform(t, line.data(), result.data(), kWidth);
            benchmark::ClobberMemory();
        }
        cmsDeleteTransform(t);
        state.SetItemsProcessed(state.iterations() * kWidth);
    }
    // Outside the branches, so that a profile that did open is also closed when the other one or
    // the transform failed. The transform has been deleted by then.
    if (in) cmsCloseProfile(in);
    if (out) cmsCloseProfile(out);
}

} // namespace

// Mode 2 is what a scan uses: both sides are matrices, joined into one.
BENCHMARK_CAPTURE(ours, mode2_joined_matrix, 2);
BENCHMARK_CAPTURE(ours, mode0_two_sides, 0);
// Both LittleCMS runs turn off its cache of the last pixel, so repeated colours gain nothing. The
// second also keeps the library from simplifying its pipeline, which shows what that
// simplification is worth.
BENCHMARK_CAPTURE(lcms, optimised, cmsFLAGS_NOCACHE);
BENCHMARK_CAPTURE(lcms, not_optimised, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);

BENCHMARK_MAIN();
