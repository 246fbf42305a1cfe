// Speed of the bitmap operations on a 24-bit 6000 x 4000 picture, one thread each, beside
// ImageMagick (MagickWand) and libvips doing the same work: bicubic resize to half and double
// size, rotation by 90 degrees, and error diffusion to an 8-bit palette (ImageMagick's
// Floyd-Steinberg remap onto the same 256 colours). Our resize, which can work on several
// threads, is also shown on all of the machine's. Reports only; nothing here is a test.
#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/core/bench/bench_picture.h"
#include "app/core/bench/yardsticks.h"
#include "app/core/core_context.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/imaging/dib_bitmap.h"

namespace {

using pexora::core::CDibBitmap;

constexpr int kWidth = 6000, kHeight = 4000;

const CDibBitmap& sourcePicture() {
    static const CDibBitmap picture = PatternedPicture(kWidth, kHeight);
    return picture;
}

// The picture's rows as one packed BGR buffer, top row first (6000 x 3 is a multiple of 4).
const std::vector<std::uint8_t>& packedRows() {
    static const std::vector<std::uint8_t> rows = [] {
        const CDibBitmap& b = sourcePicture();
        std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(b.GetBits() + static_cast<std::size_t>(kHeight - 1 - y) * b.GetRowBytes(), kWidth * 3,
                        out.begin() + static_cast<std::ptrdiff_t>(y) * kWidth * 3);
        return out;
    }();
    return rows;
}

// ---- ours ----

// threads 1 is the comparison with the yardsticks; 0 (all the machine's threads) is shown beside it.
void OursResize(benchmark::State& state, double factor, int threads) {
    // The core context owns the threads the resize is shared among.
    static pexora::core::CoreContext context;
    context.rowPool().SetThreads(threads);
    const CDibBitmap& source = sourcePicture();
    const int w = static_cast<int>(kWidth * factor), h = static_cast<int>(kHeight * factor);
    for (auto _ : state) {
        CDibBitmap out;
        benchmark::DoNotOptimize(out.ResizeBicubic(source, {0, 0, w, h}, {0, 0, kWidth, kHeight}));
    }
}
BENCHMARK_CAPTURE(OursResize, half, 0.5, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OursResize, double, 2.0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OursResize, half_all_threads, 0.5, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OursResize, double_all_threads, 2.0, 0)->Unit(benchmark::kMillisecond)->UseRealTime();

void OursRotate90(benchmark::State& state) {
    CDibBitmap b(&sourcePicture());
    for (auto _ : state) benchmark::DoNotOptimize(b.Rotate(90));  // turns on; each turn the same work
}
BENCHMARK(OursRotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

void OursDither8(benchmark::State& state) {
    const CDibBitmap& source = sourcePicture();
    for (auto _ : state) {
        CDibBitmap out;
        benchmark::DoNotOptimize(source.ConvertTo8Bit(out));
    }
}
BENCHMARK(OursDither8)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- ImageMagick ----

struct Magick {
    Magick() {
        setenv("MAGICK_CONFIGURE_PATH", IMAGING_BENCH_MAGICK_POLICY, 0);
        MagickWandGenesis();
        SetMagickResourceLimit(ThreadResource, 1);
        source = NewMagickWand();
        MagickConstituteImage(source, kWidth, kHeight, "BGR", CharPixel, packedRows().data());
        // The halftone table as a 256 x 1 picture to remap onto.
        palette = NewMagickWand();
        std::vector<std::uint8_t> entries;
        for (const auto& e : pexora::core::standardColourTable(256)) entries.insert(entries.end(), {e.blue, e.green, e.red});
        MagickConstituteImage(palette, 256, 1, "BGR", CharPixel, entries.data());
    }
    MagickWand* source = nullptr;
    MagickWand* palette = nullptr;
};

Magick& magick() {
    static Magick m;
    return m;
}

void MagickResize(benchmark::State& state, double factor) {
    Magick& m = magick();
    for (auto _ : state) {
        state.PauseTiming();
        MagickWand* w = CloneMagickWand(m.source);
        MagickSetImageArtifact(w, "filter:b", "0");
        MagickSetImageArtifact(w, "filter:c", "0.7");
        state.ResumeTiming();
        if (!MagickResizeImage(w, static_cast<size_t>(kWidth * factor), static_cast<size_t>(kHeight * factor), CubicFilter, 1.0)) {
            skipWithMagickError(state, w);
            break;
        }
        state.PauseTiming();
        DestroyMagickWand(w);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(MagickResize, half, 0.5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MagickResize, double, 2.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void MagickRotate90(benchmark::State& state) {
    Magick& m = magick();
    PixelWand* black = NewPixelWand();
    PixelSetColor(black, "black");
    for (auto _ : state) {
        state.PauseTiming();
        MagickWand* w = CloneMagickWand(m.source);
        state.ResumeTiming();
        MagickRotateImage(w, black, 90);
        state.PauseTiming();
        DestroyMagickWand(w);
        state.ResumeTiming();
    }
    DestroyPixelWand(black);
}
BENCHMARK(MagickRotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

void MagickDither8(benchmark::State& state) {
    Magick& m = magick();
    for (auto _ : state) {
        state.PauseTiming();
        MagickWand* w = CloneMagickWand(m.source);
        state.ResumeTiming();
        MagickRemapImage(w, m.palette, FloydSteinbergDitherMethod);
        state.PauseTiming();
        DestroyMagickWand(w);
        state.ResumeTiming();
    }
}
BENCHMARK(MagickDither8)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- libvips ----

VipsImage* vipsSource() {
    static VipsImage* image = [] {
        VIPS_INIT("imaging_bench");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        const auto& rows = packedRows();
        return vips_image_new_from_memory(rows.data(), rows.size(), kWidth, kHeight, 3, VIPS_FORMAT_UCHAR);
    }();
    return image;
}

template <typename Operation>
void vipsRun(benchmark::State& state, Operation operation) {
    runVipsToMemory(state, vipsSource(), operation);
}

void VipsResize(benchmark::State& state, double factor) {
    vipsRun(state, [factor](VipsImage* in, VipsImage** out) {
        return vips_resize(in, out, factor, "kernel", VIPS_KERNEL_CUBIC, nullptr);
    });
}
BENCHMARK_CAPTURE(VipsResize, half, 0.5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(VipsResize, double, 2.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsRotate90(benchmark::State& state) {
    vipsRun(state, [](VipsImage* in, VipsImage** out) { return vips_rot(in, out, VIPS_ANGLE_D90, nullptr); });
}
BENCHMARK(VipsRotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
