// Runs a libvips operation to the end inside a benchmark loop by writing its result to memory
// (vips evaluates lazily, so nothing is done before the pixels are asked for).
#pragma once

#include <benchmark/benchmark.h>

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
