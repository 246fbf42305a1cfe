// Speed of the restoration stage (reports only, never a test): a whole restored model-8 35 mm final
// scan (colour restoration and grain reduction) over a device at memory speed, in CPU of all
// threads: the frame read whole and stored in FullMaxImage, the statistics pass over it, the
// restoration pass over the frame read back, and the line stages; the same with defect
// correction, and what storing the frame and reading it back cost by themselves. Beside it, as
// the floor, the same scan on the plain 16-bit road. The device's lines carry grain (the same
// line every time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scanlib/bench/memory_device.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/restoration/work_files.h"

namespace pexora::scanlib {
namespace {

constexpr std::int64_t kFramePixels = 4728ll * 7008;

std::int32_t ignoreProgress(std::int32_t, void*, intptr_t) noexcept { return 0; }

ScanJobParams wholeFrame(std::uint32_t options) {
    ScanJobParams p{};
    p.filmFormat = FILM_FORMAT_35MM;
    p.filmType = FILM_MODE_COLOUR_POSITIVE;
    p.frameNumber = 1;
    p.bytesPerSample = 2;
    p.options = options;
    p.rocLevel = p.gemLevel = 100;
    p.colorSpace = COLOR_SPACE_NO_MATCHING;
    return p;
}

void scanFrame(benchmark::State& state, std::uint32_t options) {
    // Grain along every line, so that the grain reduction has work to do.
    MemoryDevice::grainy = true;
    MemorySession session;
    if (!session) return state.SkipWithError("no session");
    ScannerLibrary& library = session.library();
    for (auto _ : state) {
        // Each scan stores the frame and runs its statistics pass again.
        RestorationState& restoration = library.session(0)->modelData.restorationState;
        restoration.statisticsFilmType.fill(0);
        restoration.fullImage.filmType = 0;
        ScanJobParams p = wholeFrame(options);
        ActionRequest request{ACTION_SCAN, &p, ignoreProgress, 0};
        if (const StatusCode s = library.action(0, &request); s != STATUS_OK) {
            state.SkipWithError(("the scan failed: " + std::to_string(s)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFramePixels);
}

void restoredFinalScan(benchmark::State& state) {
    scanFrame(state, SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES | SCAN_OPTION_GEM);
}
BENCHMARK(restoredFinalScan)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same restored scan with defect correction: the frame is corrected whole, stored in
// FullMaxImage for the statistics pass and read back from there for the restoration pass.
void restoredDefectCorrectedFinalScan(benchmark::State& state) {
    scanFrame(state, SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES | SCAN_OPTION_GEM | SCAN_OPTION_ICE);
}
BENCHMARK(restoredDefectCorrectedFinalScan)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What storing the corrected frame and reading it back costs by itself: the whole 35 mm frame
// written into FullMaxImage block by block, then read back in the restoration pass's pieces.
// Reports the file's size on disk as well.
void storedFrameRoundTrip(benchmark::State& state) {
    BenchHome home;
    constexpr std::int32_t kWidth = 4728, kHeight = 7008, kBlockLines = 50;
    const std::size_t rowBytes = std::size_t{kWidth} * 6;
    std::vector<std::uint8_t> block(rowBytes * kBlockLines, 0x5A);
    const bool readBack = state.range(0) != 0;
    for (auto _ : state) {
        WorkFiles files;
        if (files.open(8, FILM_FORMAT_35MM, 1) != 0) return state.SkipWithError("no work files");
        for (std::int32_t y = 0; y < kHeight; y += kBlockLines)
            if (files.writeFullImageBlock(block.data(), kWidth, std::min(kBlockLines, kHeight - y), y, 3) != STATUS_OK)
                return state.SkipWithError("the write failed");
        if (readBack)
            for (std::int32_t y = 0; y < kHeight; y += kBlockLines) {
                const std::int32_t lines = std::min(kBlockLines, kHeight - y);
                if (files.read(kWorkFullImage, block.data(), rowBytes * static_cast<std::size_t>(lines),
                               static_cast<std::int64_t>(y) * static_cast<std::int64_t>(rowBytes), SeekFrom::Begin) != 0)
                    return state.SkipWithError("the read failed");
            }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kHeight * static_cast<std::int64_t>(rowBytes) * (readBack ? 2 : 1));
    state.counters["file MB"] = static_cast<double>(kHeight) * static_cast<double>(rowBytes) / 1e6;
}
BENCHMARK(storedFrameRoundTrip)->Arg(0)->Arg(1)->ArgName("read back")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void plainFinalScan(benchmark::State& state) { scanFrame(state, 0); }
BENCHMARK(plainFinalScan)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace pexora::scanlib

BENCHMARK_MAIN();
