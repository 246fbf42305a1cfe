// The yardsticks of the core's benchmarks: a libvips operation run to the end inside a benchmark
// loop (vips evaluates lazily, so its result is written to memory), and an ImageMagick failure
// reported as the benchmark's error.
#pragma once

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>
#include <vips/vips.h>

#include <cstddef>

template <typename Operation>
void runVipsToMemory(benchmark::State& state, VipsImage* in, Operation operation) {
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (operation(in, &out) != 0) {
            state.SkipWithError(vips_error_buffer());
            break;
        }
        std::size_t size = 0;
        void* memory = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
    }
}

// Ends the benchmark with the wand's error and releases the wand.
inline void skipWithMagickError(benchmark::State& state, MagickWand* wand) {
    ExceptionType type;
    char* why = MagickGetException(wand, &type);
    state.SkipWithError(why);
    MagickRelinquishMemory(why);
    DestroyMagickWand(wand);
}
