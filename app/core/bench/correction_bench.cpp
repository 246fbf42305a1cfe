// Speed of the correction engine on a 16-bit RGB 6000 x 4000 scan, one thread each, beside the
// same work in libvips and ImageMagick (MagickWand): tone tables against vips_maplut, hue/
// saturation/lightness against ImageMagick's modulate, selective colour alone, and the unsharp
// mask against ImageMagick's UnsharpMaskImage and vips_sharpen. Reports only; nothing here is a
// test.
#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/bench/yardsticks.h"
#include "app/core/core_context.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/correction/tone_table.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/image/image_buffer.h"

namespace {

using namespace pexora::core;

constexpr int kWidth = 6000, kHeight = 4000;

// The scan's samples, red, green, blue, top row first (no row padding at this width).
const std::vector<std::uint16_t>& samples() {
    // Built on the first call and kept until the program ends, which the vips image below relies
    // on because it points into this memory.
    static const std::vector<std::uint16_t> s = [] {
        std::vector<std::uint16_t> out(static_cast<std::size_t>(kWidth) * kHeight * 3);
        std::size_t i = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The cast keeps the low 16 bits, so the ramp wraps: in row 0, x = 5958 gives
                // 65538, stored as 2.
                out[i++] = static_cast<std::uint16_t>(x * 11 + y * 3);
                out[i++] = static_cast<std::uint16_t>((x ^ y) * 13);
                out[i++] = static_cast<std::uint16_t>(y * 17 + (x * y >> 7));
            }
        return out;
    }();
    return s;
}

struct Buffers {
    CoreContext context;   // owns the threads the corrections may share rows among
    CImageBuffer source, target;
    Buffers() {
        // The pool is cut to one thread before any correction runs, to match the single thread set
        // for both libraries.
        context.rowPool().SetThreads(1);
        source.Create(ImageStorage::Heap, {kWidth, kHeight}, imagetype::kRgb16, false,
                      reinterpret_cast<const std::uint8_t*>(samples().data()));
        target.Create(ImageStorage::Heap, {kWidth, kHeight}, imagetype::kRgb16, false);
    }
};

Buffers& buffers() {
    // One pair of images serves every benchmark here, so source has to stay unchanged; results go
    // to target.
    static Buffers b;
    return b;
}

ToneTable benchTable() {
    CCorrectParam p;
    p.contrast = 25, p.brightness = 8, p.balanceRed = 10;
    // A gamma of 0.8 that keeps both ends and lifts the middle, with the fraction cut off: 0 stays
    // 0, 128 becomes 146, 255 stays 255.
    for (int i = 0; i < 256; ++i) p.toneTable[kMaster][i] = static_cast<std::int32_t>(255.0 * std::pow(i / 255.0, 0.8));
    ToneTable t;
    BuildToneTable(true, t, 120, p);
    return t;
}

// ---- ours ----

void OursToneTable(benchmark::State& state) {
    Buffers& b = buffers();
    for (auto _ : state) {
        // Building the table is part of the measured time here, whereas VipsMaplut prepares its
        // table before timing.
        ToneTable t = benchTable();
        benchmark::DoNotOptimize(ApplyToneTableToImage(&b.source, &b.target, t));
    }
}
BENCHMARK(OursToneTable)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void OursHsl(benchmark::State& state) {
    Buffers& b = buffers();
    for (auto _ : state) benchmark::DoNotOptimize(ApplyHslToImage(&b.source, &b.target, 20, 15, 5, false));
}
BENCHMARK(OursHsl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void OursSelectiveColour(benchmark::State& state) {
    Buffers& b = buffers();
    CCorrectParam p;
    p.selectiveColor[kRangeRed] = {20, -10, 5, 0};
    p.selectiveColor[kRangeCyan] = {-15, 10, 0, 5};
    // The correction works in place, so it gets a copy of source, made once before timing. From
    // the second iteration on it works on its own earlier output.
    b.source.CopyTo(&b.target);
    for (auto _ : state) benchmark::DoNotOptimize(ApplySelectiveColorToImage(&b.target, p));
}
BENCHMARK(OursSelectiveColour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void OursUnsharpMask(benchmark::State& state) {
    Buffers& b = buffers();
    for (auto _ : state) benchmark::DoNotOptimize(ApplySharpenToImage(&b.source, &b.target, 150, 10, 2, 16));
}
BENCHMARK(OursUnsharpMask)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- libvips ----

VipsImage* vipsSource() {
    static VipsImage* image = [] {
        VIPS_INIT("correction_bench");
        vips_concurrency_set(1);
        // With no operation cache, a repeated call is computed again instead of returning the
        // earlier result.
        vips_cache_set_max(0);
        // vips takes the size in bytes, hence two per sample, and reads the samples where they lie
        // without copying them.
        return vips_image_new_from_memory(samples().data(), samples().size() * 2, kWidth, kHeight, 3, VIPS_FORMAT_USHORT);
    }();
    return image;
}

template <typename Operation>
void vipsRun(benchmark::State& state, Operation operation) {
    runVipsToMemory(state, vipsSource(), operation);
}

void VipsMaplut(benchmark::State& state) {
    // The same table widened to 65536 entries a channel, as vips maps 16-bit images.
    static std::vector<std::uint16_t> lut = [] {
        const ToneTable t = benchTable();
        std::vector<std::uint16_t> l(65536 * 3);
        // v is wider than 16 bits so that the loop can reach 65536 and end. Entries are
        // interleaved by channel: value 1000 of channel 2 lies at 3002.
        for (std::uint32_t v = 0; v < 65536; ++v)
            for (int c = 0; c < 3; ++c) l[v * 3 + c] = LookupTable16(static_cast<std::uint16_t>(v), t[c]);
        return l;
    }();
    // Called for its effect: vips must be initialised before the table image is made.
    vipsSource();
    VipsImage* table = vips_image_new_from_memory(lut.data(), lut.size() * 2, 65536, 1, 3, VIPS_FORMAT_USHORT);
    vipsRun(state, [table](VipsImage* in, VipsImage** out) { return vips_maplut(in, out, table, nullptr); });
    // The lambda holds only a bare pointer, so the reference is dropped after the run has finished
    // with it.
    g_object_unref(table);
}
BENCHMARK(VipsMaplut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void VipsSharpen(benchmark::State& state) {
    vipsRun(state, [](VipsImage* in, VipsImage** out) { return vips_sharpen(in, out, "sigma", 1.04, nullptr); });
}
BENCHMARK(VipsSharpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- ImageMagick ----

MagickWand* magickSource() {
    static MagickWand* wand = [] {
        // The final 0 leaves a value already set in the environment in force. The path has to be
        // there before the library starts up and reads its configuration.
        setenv("MAGICK_CONFIGURE_PATH", CORRECTION_BENCH_MAGICK_POLICY, 0);
        MagickWandGenesis();
        SetMagickResourceLimit(ThreadResource, 1);
        MagickWand* w = NewMagickWand();
        MagickConstituteImage(w, kWidth, kHeight, "RGB", ShortPixel, samples().data());
        return w;
    }();
    return wand;
}

template <typename Operation>
void magickRun(benchmark::State& state, Operation operation) {
    MagickWand* source = magickSource();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration works on a fresh clone because the operations change the wand in place;
        // cloning is kept out of the time.
        MagickWand* w = CloneMagickWand(source);
        state.ResumeTiming();
        if (!operation(w)) {
            skipWithMagickError(state, w);
            break;
        }
        DestroyMagickWand(w);
    }
}

void MagickModulate(benchmark::State& state) {
    // The arguments are percentages for brightness, saturation and hue, with 100 meaning no
    // change. Hue 111 turns by 11 percent of 180 degrees, 19.8, beside the 20 in OursHsl; 105 and
    // 115 answer its lightness 5 and saturation 15.
    magickRun(state, [](MagickWand* w) { return MagickModulateImage(w, 105, 115, 111) == MagickTrue; });
}
BENCHMARK(MagickModulate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void MagickUnsharpMask(benchmark::State& state) {
    // Radius 0 lets ImageMagick choose the radius from sigma, the same 1.04 as in VipsSharpen. The
    // amount 1.5 corresponds to 150 in OursUnsharpMask, and the threshold is a fraction of full
    // range, so level 2 of 255 is about 0.0078.
    magickRun(state, [](MagickWand* w) { return MagickUnsharpMaskImage(w, 0, 1.04, 1.5, 2.0 / 255) == MagickTrue; });
}
BENCHMARK(MagickUnsharpMask)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
