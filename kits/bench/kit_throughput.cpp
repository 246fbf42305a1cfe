// Throughput per core of the kits' inner work on rows as wide as a 35 mm frame at full
// resolution (5400 pixels). Items are pixels.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kits/drag/frame_statistics.h"
#include "kits/drag/restoration_filters.h"
#include "kits/ice/defect_repair.h"

namespace {

constexpr int kWidth = 5400;

// Hashes the coordinates, so each run sees the same data. Unsigned arithmetic wraps by definition,
// and keeping the top 10 of 32 bits gives the range noted below.
std::uint16_t noise(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u;
    h ^= h >> 13;
    h *= 0x2c1b3c6du;
    return static_cast<std::uint16_t>(h >> 22);  // 0-1023
}

// Input, output and the repair object are prepared before the timed loop, so only the repair
// itself is measured.
void defectRepair(benchmark::State& state) {
    using namespace pexora::kits::ice;
    const int lines = 50;
    // The 50 repaired lines need kContextRows of real input both above and below them.
    const int rows = lines + 2 * kContextRows;
    std::vector<std::uint16_t> in(static_cast<std::size_t>(rows) * kWidth * 4);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint16_t* p = &in[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            // Noise adds at most 8 * 1023 = 8184, so the largest colour sample, 38184 in the
            // second channel, still fits 16 bits.
            p[0] = static_cast<std::uint16_t>(20000 + 8 * noise(x, y));
            p[1] = static_cast<std::uint16_t>(30000 + 8 * noise(y, x));
            p[2] = static_cast<std::uint16_t>(25000 + 8 * noise(x + 1, y));
            // About one pixel in 200 under dust.
            p[3] = (x * 7 + y * 13) % 200 == 0 ? 4000 : static_cast<std::uint16_t>(52000 + noise(x, y));
        }
    RowSource source;
    source.width = kWidth;
    // The source holds pointers into the input vector, which therefore must not be resized from
    // here on.
    for (int y = 0; y < rows; ++y) source.rows.push_back(&in[static_cast<std::size_t>(y) * kWidth * 4]);
    std::vector<std::uint16_t> out(static_cast<std::size_t>(lines) * kWidth * 3);
    DefectRepair repair;
    repair.reserve(kWidth, lines);
    repair.configure(41600, 2);
    for (auto _ : state) {
        // Rows are numbered as in the source, so the callback subtracts the context: source row
        // kContextRows lands at the start of the output. Input has four samples per pixel, output
        // three.
        repair.repair(source, kContextRows, kContextRows + lines,
                      [&](int y) { return &out[static_cast<std::size_t>(y - kContextRows) * kWidth * 3]; }, 3);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * lines * kWidth);
}
BENCHMARK(defectRepair)->Unit(benchmark::kMillisecond);

void grainSmoothing(benchmark::State& state) {
    using namespace pexora::kits::drag;
    const int rows = 200;
    const int inColumns = kWidth + 2 * kGrainRadius;
    const int inRows = rows + 2 * kGrainRadius;
    std::vector<std::uint16_t> in(static_cast<std::size_t>(kChannels) * inRows * inColumns);
    // The row number keeps counting across the planes, so row y of plane c uses noise row c *
    // inRows + y and the channels differ.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::uint16_t>(30000 + noise(static_cast<int>(i % inColumns), static_cast<int>(i / inColumns)));
    std::vector<std::uint16_t> out(static_cast<std::size_t>(kChannels) * rows * kWidth);
    const std::array<double, kChannels> deviation{300.0, 300.0, 300.0};
    std::vector<std::int32_t> scratch(2 * kWidth);
    for (auto _ : state) {
        smoothGrain(in.data(), out.data(), rows, kWidth, deviation, 50, scratch);
        // Keeps the compiler from dropping work whose result nobody reads.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * rows * kWidth);
}
BENCHMARK(grainSmoothing)->Unit(benchmark::kMillisecond);

void frameStatistics(benchmark::State& state) {
    using namespace pexora::kits::drag;
    const int rows = 200;
    const int columns = kWidth / 2;  // the statistics pass reads the frame reduced
    std::vector<std::uint16_t> planar(static_cast<std::size_t>(kChannels) * rows * columns);
    for (std::size_t i = 0; i < planar.size(); ++i)
        planar[i] = static_cast<std::uint16_t>(30000 + 16 * noise(static_cast<int>(i % columns), static_cast<int>(i / columns)));
    std::vector<std::uint32_t> values(kChannels * kHistogramBins), differences(kChannels * kHistogramBins);
    StatisticsAccumulator accumulator(values, differences, 16);
    for (auto _ : state) {
        accumulator.addRows(planar.data(), rows, columns);
        benchmark::DoNotOptimize(values.data());
    }
    // Counts pixels of the reduced frame, 200 * 2700 = 540000 per iteration, so the rate is not
    // per full-resolution pixel.
    state.SetItemsProcessed(state.iterations() * rows * columns);
}
BENCHMARK(frameStatistics)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
