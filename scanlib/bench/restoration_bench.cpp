// Speed of the restoration stage (reports only, never a test): a whole restored model-8 35 mm final
// scan (colour restoration and grain reduction) over a device at memory speed, in CPU of all
// threads: the frame read whole and stored in FullMaxImage, the statistics pass over it, the
// restoration pass over the frame read back, and the line stages. Beside it, as the floor, the
// same scan on the plain 16-bit road. The device's lines carry grain (the same line every time).
#include <benchmark/benchmark.h>

#include <string>

#include "scanlib/bench/memory_device.h"
#include "scanlib/core/model/model_data.h"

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

void plainFinalScan(benchmark::State& state) { scanFrame(state, 0); }
BENCHMARK(plainFinalScan)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace pexora::scanlib

BENCHMARK_MAIN();
