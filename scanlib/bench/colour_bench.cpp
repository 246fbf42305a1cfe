// Speed of colour matching and of the read-back (reports only, never a test): a colour-matched
// model-8 35 mm final scan at full resolution over a device at memory speed, the pre-table copy
// of ConvertLines alone, the colour library's line conversion beside LittleCMS 2 (the yardstick,
// linked into the benchmark only) on the same block, and each read-back converter on a whole
// stored frame.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstring>
#include <memory>
#include <vector>

#include "colour/qcmlpq.h"
#include "scanlib/bench/memory_device.h"
#include "scanlib/core/colour/colour_matching.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/restoration/read_back.h"
#include "scanlib/core/restoration/work_files.h"
#include "scanlib/core/session/scanner_library.h"
#include "tests/support/host_services.h"
#include "tools/setup/scanner_profiles.h"

namespace pexora::scanlib {
namespace {

// Five paths are timed here, from one table copy up to a whole scan, and their rates count
// samples, three per pixel, so they can be set side by side. Inputs are made before the timed
// loops: samples() fills the blocks, BenchHome provides a temporary folder, and Profiles writes
// the colour library's output profile to a file that LittleCMS can open. The QCM calls carry no
// handle, so each conversion runs QCMInit, QCMExec, QCMEnd in that order and is ended before the
// next one opens.
constexpr std::size_t kWidth = 4728;       // a model-8 35 mm frame at full resolution
constexpr std::size_t kHeight = 7008;
constexpr std::size_t kBlockLines = 64;

// Multiplies the index and keeps bits 11 to 26 of the product, so the data is the same on every
// run while neighbours lie far apart: samples 0, 1 and 2 are 0, 50927 and 36318.
std::vector<std::uint16_t> samples(std::size_t count) {
    std::vector<std::uint16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>(i * 2654435761u >> 11);
    return out;
}

std::int32_t ignoreProgress(std::int32_t, void*, intptr_t) noexcept { return 0; }

// The whole frame through reader, colour matching (into AdobeRGB) and gate; CPU of all threads.
void colourMatchedPipeline(benchmark::State& state) {
    // Declared first so that it is destroyed last: the folder with the profiles outlives the
    // library and the ledger scope.
    const BenchHome home;
    std::string error;
    if (!home || !setup::installScannerProfiles(home.folder(), error)) return state.SkipWithError("no home");
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope scope(ledger);
    DeviceLayerApi api = MemoryDevice::api();
    // MemoryDevice::api() supplies a colour version but no conversion calls, so they are added
    // before the library is built from the table.
    api.colourInit = QCMInit;
    api.colourExec = QCMExec;
    api.colourEnd = QCMEnd;
    api.colourInputChannels = QCMInputChannels;
    api.colourOutputChannels = QCMOutputChannels;
    ScannerLibrary library(api);
    ScanJobController::install(library);
    library.libInit();
    const HostCallbacks host = pexora::test::hostCallbacks();
    if (library.newScanner(0, &host) != STATUS_OK) return state.SkipWithError("no session");
    for (auto _ : state) {
        ScanJobParams p{};
        p.filmFormat = FILM_FORMAT_35MM;
        p.filmType = FILM_MODE_COLOUR_POSITIVE;
        p.frameNumber = 1;
        p.bytesPerSample = static_cast<std::uint8_t>(state.range(0) / 8);
        p.options = SCAN_OPTION_TONE_TABLES | SCAN_OPTION_COLOR_MATCHING;
        p.colorSpace = 17;
        ActionRequest request{ACTION_SCAN, &p, ignoreProgress, 0};
        if (library.action(0, &request) != STATUS_OK) state.SkipWithError("the scan failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kHeight * 3));
    library.deleteScanner(0);
}
BENCHMARK(colourMatchedPipeline)->Arg(16)->Arg(8)->ArgName("output bits")->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ConvertLines with a conversion that does nothing: the pre-tables applied in the copy alone.
void preTableCopy(benchmark::State& state) {
    const bool preTablesOn = state.range(0) != 0;
    auto block = samples(kWidth * kBlockLines * 3);
    std::vector<std::uint16_t> line(kWidth * 3);
    std::vector<std::uint16_t> table(65536);
    // An inverting table with an entry for each 16-bit value, so no sample can index past its end.
    for (std::size_t j = 0; j < table.size(); ++j) table[j] = static_cast<std::uint16_t>(65535 - j);
    ColourEngine engine;
    // Each call succeeds at once without touching a sample, so the time left is that of
    // convertLines itself, with the pre-tables on or off.
    engine.init = [](const ConversionInit&) { return COLOUR_OK; };
    engine.exec = [](std::uint16_t*, std::uint16_t*) { return COLOUR_OK; };
    engine.end = [] { return COLOUR_OK; };
    engine.inputChannels = engine.outputChannels = [] { return std::uint8_t{3}; };
    const ColourLineContext ctx{line.data(), {table.data(), table.data(), table.data()}, preTablesOn};
    for (auto _ : state) {
        convertLines(engine, block.data(), ctx, kWidth, kBlockLines);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kBlockLines * 3));
}
BENCHMARK(preTableCopy)->Arg(1)->Arg(0)->ArgName("pre-tables");

// One block converted from the scanner profile into AdobeRGB: ours, and LittleCMS 2.
struct Profiles {
    // adobe stays empty unless the profiles are installed and the output profile is fetched, and
    // the benchmarks test it for that. Both files lie in this home, so a Profiles object must
    // outlive the use of its paths.
    BenchHome home;
    std::filesystem::path scanner, adobe;
    Profiles() {
        std::string error;
        if (!home || !setup::installScannerProfiles(home.folder(), error)) return;
        scanner = home.folder() / "PQ_BrindlePRO" / "Profile" / "TVNP0008P.icc";
        const std::string in = scanner.string();
        ConversionInit init{};
        init.inKind = CONVERSION_KIND_ICC;
        init.inPath = in.c_str();
        init.outKind = 17;
        init.mode = PCS_MODE_XYZ_ADAPTATION;
        init.bitsPerSample = 16;
        // No line is converted here; the conversion is opened only to fetch its output profile, so
        // a width of one pixel will do.
        init.width = 1;
        std::int32_t size = 0;
        void* bytes = nullptr;
        // The fetched bytes go to disk before QCMEnd closes the conversion. The temporary stream
        // closes at the end of its statement, so the file is written out by the time LittleCMS
        // opens it.
        if (QCMInit(&init) == COLOUR_OK && QCMGetOutIccProfile(&size, &bytes, nullptr) == COLOUR_OK) {
            adobe = home.folder() / "adobe.icc";
            std::ofstream(adobe, std::ios::binary).write(static_cast<const char*>(bytes), size);
        }
        QCMEnd();
    }
};

// Converts line by line, since the conversion is opened for the width of one line. One iteration
// makes 64 calls and counts 4728 x 64 x 3 = 907776 samples.
void libraryConversion(benchmark::State& state) {
    const Profiles profiles;
    if (profiles.adobe.empty()) return state.SkipWithError("no profiles");
    const std::string in = profiles.scanner.string();
    ConversionInit init{};
    init.inKind = CONVERSION_KIND_ICC;
    init.inPath = in.c_str();
    init.outKind = 17;
    init.mode = PCS_MODE_XYZ_ADAPTATION;
    init.bitsPerSample = 16;
    init.width = static_cast<std::int32_t>(kWidth);
    if (QCMInit(&init) != COLOUR_OK) return state.SkipWithError("no conversion");
    const auto source = samples(kWidth * kBlockLines * 3);
    std::vector<std::uint16_t> input(kWidth * 3), output(kWidth * 3);
    for (auto _ : state)
        for (std::size_t y = 0; y < kBlockLines; ++y) {
            // The copy gives each call a fresh input line and leaves source unchanged whatever the
            // call does to its buffer; its 28368 bytes count in the time.
            std::memcpy(input.data(), source.data() + y * kWidth * 3, kWidth * 6);
            QCMExec(input.data(), output.data());
            benchmark::DoNotOptimize(output.data());
        }
    QCMEnd();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kBlockLines * 3));
}
BENCHMARK(libraryConversion);

// Uses the same samples and profile pair as libraryConversion, but hands the whole block of 302592
// pixels to one call without copying lines first. The transform is created outside the timed loop,
// so what LittleCMS precomputes there is not counted.
void littleCmsConversion(benchmark::State& state) {
    const Profiles profiles;
    if (profiles.adobe.empty()) return state.SkipWithError("no profiles");
    cmsHPROFILE in = cmsOpenProfileFromFile(profiles.scanner.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(profiles.adobe.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    const auto source = samples(kWidth * kBlockLines * 3);
    std::vector<std::uint16_t> output(source.size());
    for (auto _ : state) {
        cmsDoTransform(t, source.data(), output.data(), static_cast<cmsUInt32Number>(kWidth * kBlockLines));
        benchmark::DoNotOptimize(output.data());
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kBlockLines * 3));
}
BENCHMARK(littleCmsConversion);

// A whole stored frame read back at the resolution of each converter; output samples per second.
struct StoredFrame {
    // Declared before files so that the folder is removed only after the work files object is
    // gone.
    BenchHome home;
    WorkFiles files;
    bool ok = false;
    StoredFrame() {
        if (!home || files.open(8, FILM_FORMAT_35MM, 1) != 0) return;
        // This one block is written again and again, so the stored picture repeats every 64 lines.
        // 7008 is not a multiple of 64: after 109 full blocks the last one has 32 lines.
        const auto rows = samples(kWidth * kBlockLines * 3);
        for (std::size_t y = 0; y < kHeight; y += kBlockLines) {
            const auto lines = static_cast<std::int32_t>(std::min(kBlockLines, kHeight - y));
            if (files.writeFullImageBlock(rows.data(), kWidth, lines, static_cast<std::int32_t>(y), 3) != STATUS_OK) return;
        }
        ok = true;
    }
};

void readBack(benchmark::State& state) {
    // Static, so the frame is written once, before the first timed loop, and then shared by the
    // runs at each resolution. If the writing failed, they are all skipped.
    static StoredFrame stored;
    if (!stored.ok) return state.SkipWithError("no stored frame");
    const auto resolution = static_cast<std::int16_t>(state.range(0));
    const std::optional<ImageAbility> ability =
        ImageAbility{{static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight), 4800, {}}, {}, {}, {}};
    ScanJobParams p{};
    p.filmFormat = FILM_FORMAT_35MM;
    p.resolution = resolution;
    // Scales the full frame to the asked resolution, rounding down, and takes off 2 pixels: at
    // 1700 the width is 4728 x 1700 / 4800 = 1674, less 2 = 1672, and the height 2482 - 2 = 2480.
    p.cropWidth = static_cast<std::int32_t>(kWidth * resolution / 4800 - 2);
    p.cropHeight = static_cast<std::int32_t>(kHeight * resolution / 4800 - 2);
    std::vector<std::uint16_t> output(static_cast<std::size_t>(p.cropWidth) * 64 * 3);
    std::vector<std::uint16_t> rows(3 * (kWidth + 64) * 3);
    std::vector<std::uint8_t> grid(16384);
    for (auto _ : state) {
        // A new reader for each pass, so its setup is timed along with the reading.
        StoredFrameReader reader(stored.files, ACTION_SCAN, p, ability, false);
        for (std::uint32_t first = 0; first < static_cast<std::uint32_t>(p.cropHeight); first += 64) {
            StoredFrameRead request{output.data(), rows.data(), {grid.data(), static_cast<std::uint32_t>(grid.size()), 0},
                                    64, first, 3};
            if (reader.read(request) != STATUS_OK) return state.SkipWithError("read-back failed");
            benchmark::DoNotOptimize(output.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * p.cropWidth * p.cropHeight * 3);
}
// Copy at 4800, average at 2400, fine resampling at 3600, coarse resampling at 1700.
BENCHMARK(readBack)->Arg(4800)->Arg(2400)->Arg(3600)->Arg(1700)->ArgName("dpi")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pexora::scanlib

BENCHMARK_MAIN();
