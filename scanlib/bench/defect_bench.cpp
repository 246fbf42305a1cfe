// Speed of the defect-correction stage (reports only, never a test): the frame mask with its edge
// fade over a buffer of a model-8 35 mm frame, beside a plain copy of the same buffer as the floor;
// and a whole defect-corrected model-8 35 mm final scan (pre-pass, reader, the kit's worker, the
// path and the line stages) over a device at memory speed, in CPU of all threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "scanlib/bench/memory_device.h"
#include "scanlib/core/defect/frame_mask.h"

namespace pexora::scanlib {
namespace {

constexpr std::int32_t kWidth = 4728;
constexpr std::int32_t kHeight = 7008;
constexpr std::int32_t kBufferLines = 50;

MaskGeometry frameGeometry() {
    MaskGeometry g;
    g.action = ACTION_SCAN;
    g.filmFormat = FILM_FORMAT_35MM;
    g.resolution = 4800;
    g.cropWidth = kWidth;
    g.cropHeight = kHeight;
    g.fullSize = ImageSize{kWidth, kHeight, 4800, {}};
    g.measureResolution = 1200;
    g.geometryFormatMask = FILM_FORMAT_35MM;
    g.fadeWidthValue = 3;
    g.mirroredLines = true;
    return g;
}

BorderRecord turnedOpening() {
    BorderRecord r;
    r.left = {12, 11, 0.004, 1};
    r.right = {13, 12, 0.004, 1};
    r.top = {13, 12, 0.0035, 255};
    r.bottom = {15, 14, 0.0035, 255};
    return r;
}

void frameMaskAndEdgeFade(benchmark::State& state) {
    const MaskGeometry g = frameGeometry();
    const FrameMaskTables tables = buildFrameMaskTables(g, turnedOpening());
    std::vector<std::uint16_t> source(static_cast<std::size_t>(kWidth) * kBufferLines * 4, 40000);
    auto work = source;
    std::int32_t firstRow = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), source.data(), source.size() * 2);
        state.ResumeTiming();
        applyFrameMask(tables, g, work.data(), firstRow, kBufferLines);
        benchmark::DoNotOptimize(work.data());
        firstRow = (firstRow + kBufferLines) % (kHeight - kBufferLines);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kBufferLines);
}
BENCHMARK(frameMaskAndEdgeFade);

// The floor: one copy of the same buffer.
void copyOfTheBuffer(benchmark::State& state) {
    std::vector<std::uint16_t> source(static_cast<std::size_t>(kWidth) * kBufferLines * 4, 40000);
    auto work = source;
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size() * 2);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kBufferLines);
}
BENCHMARK(copyOfTheBuffer);

std::int32_t ignoreProgress(std::int32_t, void*, intptr_t) noexcept { return 0; }

void defectCorrectedFinalScan(benchmark::State& state) {
    MemorySession session;
    if (!session) return state.SkipWithError("no session");
    ScannerLibrary& library = session.library();
    for (auto _ : state) {
        // Each scan runs the frame's pre-pass again.
        library.session(0)->modelData.iceFilmTable.fill(0);
        ScanJobParams p{};
        p.filmFormat = FILM_FORMAT_35MM;
        p.filmType = FILM_MODE_COLOUR_POSITIVE;
        p.frameNumber = 1;
        p.bytesPerSample = 2;
        p.options = SCAN_OPTION_ICE;
        p.iceLevel = 10;
        p.colorSpace = COLOR_SPACE_NO_MATCHING;
        ActionRequest request{ACTION_SCAN, &p, ignoreProgress, 0};
        if (const StatusCode s = library.action(0, &request); s != STATUS_OK) {
            state.SkipWithError(("the scan failed: " + std::to_string(s)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(defectCorrectedFinalScan)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace pexora::scanlib

BENCHMARK_MAIN();
