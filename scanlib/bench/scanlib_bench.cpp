// Speed of the scan road (reports only, never a test): the line stages' plain path on a block of
// a 35 mm frame, and the whole plain pipeline of a model-8 35 mm frame at full resolution over a
// device that hands out its lines at memory speed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

#include "scanlib/bench/memory_device.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/pipeline/line_stages.h"
#include "scanlib/core/session/scanner_library.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

constexpr std::size_t kWidth = 4728;       // a model-8 35 mm frame at full resolution
constexpr std::size_t kHeight = 7008;
constexpr std::size_t kBlockLines = 64;

std::vector<std::uint16_t> curve() {
    std::vector<std::uint16_t> table(65536);
    for (std::size_t j = 0; j < table.size(); ++j) table[j] = static_cast<std::uint16_t>(65535 - j / 3);
    return table;
}

std::vector<std::uint8_t> block() {
    std::vector<std::uint8_t> bytes(kWidth * kBlockLines * 3 * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    return bytes;
}

// Times one line stage on a fresh copy of a block per iteration; the copy is not timed.
template <typename Stage>
void timeStage(benchmark::State& state, Stage stage) {
    const bool eightBit = state.range(0) == 8;
    const auto table = curve();
    const ToneLuts luts{table.data(), table.data(), table.data()};
    const auto source = block();
    auto work = source;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), source.data(), source.size());
        state.ResumeTiming();
        stage(work.data(), luts, eightBit);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kBlockLines * 3));
}

void toneTables(benchmark::State& state) {
    timeStage(state, [](std::uint8_t* work, const ToneLuts& luts, bool eightBit) {
        applyToneLut(work, luts, kWidth * kBlockLines, 3, eightBit);
    });
}
BENCHMARK(toneTables)->Arg(16)->Arg(8)->ArgName("output bits");

void gainAndTables(benchmark::State& state) {
    timeStage(state, [](std::uint8_t* work, const ToneLuts& luts, bool eightBit) {
        applyGainAndLut(work, luts, kWidth * kBlockLines, 3, eightBit, {0.8, 1.1, 1.3});
    });
}
BENCHMARK(gainAndTables)->Arg(16)->Arg(8)->ArgName("output bits");

std::int32_t ignoreProgress(std::int32_t, void*, intptr_t) noexcept { return 0; }

// The whole frame through reader, tone tables and gate, 16 bits in and out; CPU of all threads.
void plainPipeline(benchmark::State& state) {
    MemorySession session;
    if (!session) return state.SkipWithError("no session");
    ScannerLibrary& library = session.library();
    const auto table = curve();
    for (auto _ : state) {
        ScanJobParams p{};
        p.filmFormat = FILM_FORMAT_35MM;
        p.filmType = FILM_MODE_COLOUR_POSITIVE;
        p.frameNumber = 1;
        p.bytesPerSample = static_cast<std::uint8_t>(state.range(0) / 8);
        p.options = SCAN_OPTION_TONE_TABLES;
        for (int c = 0; c < 3; ++c) p.toneTables[c] = {const_cast<std::uint16_t*>(table.data()), TABLE_SIZE_65536, 1};
        p.colorSpace = COLOR_SPACE_NO_MATCHING;
        ActionRequest request{ACTION_SCAN, &p, ignoreProgress, 0};
        if (library.action(0, &request) != STATUS_OK) state.SkipWithError("the scan failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kHeight * 3));
}
BENCHMARK(plainPipeline)->Arg(16)->Arg(8)->ArgName("output bits")->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pexora::scanlib

BENCHMARK_MAIN();
