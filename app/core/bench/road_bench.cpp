// The whole road of a final scan, on the program's own path: a 35 mm frame at the scanner's full
// resolution (4800 dpi, 7008 x 4728 pixels), 16 bits per sample, on the simulated model 8 without
// artificial device delays (no warm-up, no motion polls), through the real scanner library, device layer and transport, the
// scan dialog's queue and copy thread, the corrections the batch applies after a scan (hue/
// saturation/lightness, selective colour, unsharp mask) and the TIFF plug-in: from the scan
// action's start to the TIFF file closed. Beside it, in the same run:
// - each stage alone on the same frame: the device layer and the library's line worker (the scan
//   action with a callback that only keeps each block, as the scan dialog's does), the queue and
//   turn (those blocks through the scan-data queue into the image), the corrections and the
//   export;
// - a plain write of the image's bytes to a file in the same folder.
// The simulator draws the film on the device layer's thread, so its work counts in the device
// stage. Real time is the measure; CPU time is the whole process's, so the gap between them is time
// spent waiting. Reports only; nothing here is a test.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/area/frame_setting.h"
#include "app/core/batch/batch_queue.h"
#include "app/core/batch/headless_scan.h"
#include "app/core/core_context.h"
#include "app/core/correction/correct_param.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/export/export_progress.h"
#include "app/core/film/film_codes.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/scan/scan_data_queue.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/text/message_service.h"
#include "app/core/util/registry_reader.h"
#include "pexora/sim_control.h"
#include "platform/registry.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pexora::core;
using Clock = std::chrono::steady_clock;

constexpr const char* kScannerPath = "\\\\.\\Scanner0";

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The frame as the batch reads it: frame 1 of the strip, its whole area at the highest input
// resolution, and a correction that asks for every pass after the scan.
class FullResolutionFrame final : public BatchFrameSource {
public:
    FullResolutionFrame(CScanner& scanner, CoreContext& context) : scanner_(scanner), context_(context) {
        correction.hue = 12, correction.saturation = 25, correction.lightness = 4;
        correction.selectiveColor[kRangeRed] = {20, -10, 5, 0};
        correction.selectiveColor[kRangeBlue] = {0, 15, -20, 10};
        correction.usmAmount = 160, correction.usmRadius = 12, correction.usmThreshold = 2, correction.usmShadow = 16;
    }
    CCorrectParam correction;

    bool GetFrame(std::int32_t index, CFrameSetting& setting, CCorrectParam& out) override {
        if (index != 0) return false;
        setting = CFrameSetting(scanner_, context_.GetCurrentFilmFormat(), context_.GetCurrentGlass(),
                                context_.GetCurrentFilmType(), 1);
        setting.area.inputRes = 0xFFFF;
        setting.SetGeometryRequest(1, false);   // input resolution, brought down to the highest
        out = correction;
        return true;
    }
    std::int32_t MeanLuminance(std::int32_t) override { return 128; }
    void ClearMeasurements() override {}

private:
    CScanner& scanner_;
    CoreContext& context_;
};

// The road's stage boundaries, taken by the batch's scan and export dialogs.
struct RoadTimes {
    Clock::time_point scanStart, scanEnd, exportStart, exportEnd;
};

// Runs work between two time stamps.
template <typename Work>
auto Timed(Clock::time_point& start, Clock::time_point& end, Work work) {
    start = Clock::now();
    const auto result = work();
    end = Clock::now();
    return result;
}

class TimedScan final : public BatchScanDialog {
public:
    TimedScan(CoreContext& context, CScanner& scanner, RoadTimes& times) : inner_(context, scanner), times_(times) {}
    int RunScan(CFrameSetting& frame, CImageBuffer& output) override {
        return Timed(times_.scanStart, times_.scanEnd, [&] { return inner_.RunScan(frame, output); });
    }

private:
    HeadlessScanDialog inner_;
    RoadTimes& times_;
};

class TimedExport final : public BatchExportDialog {
public:
    TimedExport(CoreContext& context, RoadTimes& times) : inner_(context), times_(times) {}
    std::string lastPath;
    bool RunExport(const std::string& path, CImageBuffer& image) override {
        lastPath = path;
        return Timed(times_.exportStart, times_.exportEnd, [&] { return inner_.RunExport(path, image); });
    }

private:
    HeadlessExportDialog inner_;
    RoadTimes& times_;
};

// One simulated model 8 with a strip of six frames behind \\.\Scanner0, a home folder with the
// plug-ins and the scanner connected and initialised as the program connects it.
class Road {
public:
    Road() {
        SetCorrectionThreads(1);
        sim.reset();
        const fs::path home = root / "home";
        fs::create_directories(home / "Exporter");
        fs::create_symlink(fs::path(ROAD_BENCH_EXPORTER_DIR) / "TIFF.gex", home / "Exporter" / "TIFF.gex");
        pexora::platform::KeyStore registry;
        registry.set(pexora::platform::kProductKey, "HomePath", home.string());
        pexora::testing::addStillImageDevice(registry, 0, kScannerPath, "sim:model8?holder=strip&frames=6&warmup=0&motion=0",
                                             pexora::testing::scsiDeviceId(8));
        registry.save(root / "registry.ini");
        context.setMessageService(&messages);
        SetRegistryRoot(context, kLocalMachineRoot);
        SetRegistryBaseKey(context, text::kRegistryBaseKey);
        connection = std::make_unique<ScannerConnection>(context, chooser);
        if (!connection->ConnectScanners()) return;
        scanner = dynamic_cast<CLibraryScanner*>(connection->GetCurrentScanner());
        if (!scanner || !SetupModelTables(context, scanner->GetModelType()) || !scanner->Initialize()) {
            scanner = nullptr;
            return;
        }
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        context.GetPreferences().Word(pref::kCaptureMode) = 1;   // 16 bits per sample
        frames = std::make_unique<FullResolutionFrame>(*scanner, context);
    }
    ~Road() {
        connection.reset();   // the session closes on the simulated device before it goes
        sim.reset();
    }

    bool ready() const { return scanner != nullptr && messages.shown().empty(); }
    const fs::path& folder() const { return root.path(); }

    // The frame's settings and correction as the batch queues them.
    std::optional<CBatchFrame> QueuedFrame() {
        CBatchQueue batch(context, *scanner, {nullptr, nullptr, nullptr, frames.get(), {}});
        if (!batch.AddFrame(0, context.GetPreferences())) return std::nullopt;
        return batch.Entries().front();
    }

    pexora::testing::TempDir root;
    pexora::testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (root / "registry.ini").c_str()};
    pexora::sim::SimControl sim;
    CoreContext context;
    ScriptedMessages messages;
    FirstScannerChooser chooser;
    std::unique_ptr<ScannerConnection> connection;
    CLibraryScanner* scanner = nullptr;
    std::unique_ptr<FullResolutionFrame> frames;
};

Road& road() {
    static Road r;
    return r;
}

bool RoadReady(benchmark::State& state) {
    if (road().ready()) return true;
    state.SkipWithError("the simulated scanner does not connect");
    return false;
}

// ---- the whole road ----

void WholeRoad(benchmark::State& state) {
    if (!RoadReady(state)) return;
    Road& r = road();
    RoadTimes times;
    TimedScan scan(r.context, *r.scanner, times);
    TimedExport exporter(r.context, times);
    double scanMs = 0, correctionMs = 0, exportMs = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        CBatchQueue batch(r.context, *r.scanner, {nullptr, &scan, &exporter, r.frames.get(), {}});
        if (!batch.AddFrame(0, r.context.GetPreferences()) || !batch.RunTo((r.folder() / "road").string(), ".tif", 100)) {
            state.SkipWithError("the road did not write its file");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(times.exportEnd - times.scanStart).count());
        scanMs += Milliseconds(times.scanEnd - times.scanStart);
        correctionMs += Milliseconds(times.exportStart - times.scanEnd);
        exportMs += Milliseconds(times.exportEnd - times.exportStart);
        bytes = fs::file_size(exporter.lastPath);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["scan_ms"] = scanMs / n;
    state.counters["corrections_ms"] = correctionMs / n;
    state.counters["export_ms"] = exportMs / n;
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    if (const auto frame = r.QueuedFrame()) state.counters["dpi"] = frame->setting.area.inputRes;
}
BENCHMARK(WholeRoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MeasureProcessCPUTime()->Iterations(3);

// ---- each stage alone, on the same frame ----

// The blocks of one scan as the library hands them over: each record's geometry and a copy of its
// samples, as the scan dialog's callback copies them.
struct ScannedBlocks {
    std::vector<ProgressInfo> records;
    std::vector<std::vector<std::uint8_t>> samples;
    std::int32_t width = 0, height = 0;   // the upright image: the library's lines are its columns

    static std::int32_t Keep(std::int32_t status, void* info, std::intptr_t user) {
        auto* self = reinterpret_cast<ScannedBlocks*>(user);
        const auto* record = static_cast<const ProgressInfo*>(info);
        if (status != 0 || !record) return 8;
        if (record->hasData && record->reserved == 0 && record->data) {
            const std::size_t bytes = static_cast<std::size_t>(record->pixelsPerLine) * static_cast<std::size_t>(record->lineCount) *
                                      record->channels * record->bytesPerSample;
            self->records.push_back(*record);
            self->samples.emplace_back(record->data, record->data + bytes);
        }
        return 0;
    }
};

// One final scan of the queued frame with the keeping callback; false when it fails.
bool ScanFrame(Road& r, ScannedBlocks& blocks) {
    auto frame = r.QueuedFrame();
    if (!frame) return false;
    r.context.SetPreferences(frame->preferences);
    blocks.width = static_cast<std::int32_t>(frame->setting.area.yLength);
    blocks.height = static_cast<std::int32_t>(frame->setting.area.xLength);
    return r.scanner->BeginScan(0) &&
           r.scanner->Scan(frame->setting, -1, -1, false, false, ScannedBlocks::Keep, reinterpret_cast<std::intptr_t>(&blocks));
}

const ScannedBlocks& RecordedScan() {
    static const ScannedBlocks blocks = [] {
        ScannedBlocks b;
        if (!ScanFrame(road(), b)) b.records.clear();
        return b;
    }();
    return blocks;
}

// The image as the scan dialog makes it: a page-file mapping (else a temporary file), top-down.
bool CreateScanImage(CImageBuffer& image, std::int32_t width, std::int32_t height) {
    for (const ImageStorage storage : {ImageStorage::Mapping, ImageStorage::TemporaryFile})
        if (image.Create(storage, {width, height}, imagetype::kRgb16, false, nullptr, nullptr, 4000, 4000, 100, false)) return true;
    return false;
}

// The recorded blocks placed by the scan-data queue and its copy thread, as in the scan dialog.
bool PlaceBlocks(const ScannedBlocks& blocks, CImageBuffer& image) {
    CScanDataQueue queue(&image, true, 5);
    for (std::size_t i = 0; i < blocks.records.size(); ++i) {
        const ScanImageLayout layout = RecordLayout(blocks.records[i], blocks.width, blocks.height);
        queue.Push(layout, blocks.samples[i].data(), blocks.samples[i].size(), true);
    }
    queue.Finish();
    while (!queue.WaitWorker(100)) {}
    return !queue.CopyError() && queue.GetCount() == 0;
}

void StageDeviceAndLineWorker(benchmark::State& state) {
    if (!RoadReady(state)) return;
    ScannedBlocks blocks;
    for (auto _ : state) {
        state.PauseTiming();
        blocks = {};   // the last scan's blocks go outside the measure
        state.ResumeTiming();
        if (!ScanFrame(road(), blocks) || blocks.records.empty()) {
            state.SkipWithError("the scan failed");
            return;
        }
    }
    state.counters["width"] = blocks.width;
    state.counters["height"] = blocks.height;
    state.counters["blocks"] = static_cast<double>(blocks.records.size());
    state.counters["lines_per_block"] = blocks.records.front().lineCount;
}
BENCHMARK(StageDeviceAndLineWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

void StageQueueAndTurn(benchmark::State& state) {
    if (!RoadReady(state)) return;
    const ScannedBlocks& blocks = RecordedScan();
    if (blocks.records.empty()) {
        state.SkipWithError("the scan failed");
        return;
    }
    for (auto _ : state) {
        CImageBuffer image;
        if (!CreateScanImage(image, blocks.width, blocks.height) || !PlaceBlocks(blocks, image)) {
            state.SkipWithError("the blocks were not placed");
            return;
        }
        state.PauseTiming();
        image.Free();
        state.ResumeTiming();
    }
}
BENCHMARK(StageQueueAndTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

// The scanned image, placed once.
CImageBuffer& ScannedImage() {
    static CImageBuffer image;
    static const bool placed = [] {
        const ScannedBlocks& blocks = RecordedScan();
        return !blocks.records.empty() && CreateScanImage(image, blocks.width, blocks.height) && PlaceBlocks(blocks, image);
    }();
    (void)placed;
    return image;
}

void StageCorrections(benchmark::State& state) {
    if (!RoadReady(state)) return;
    CImageBuffer& scanned = ScannedImage();
    const CCorrectParam& c = road().frames->correction;
    CImageBuffer image;
    if (!scanned.IsValid() || !CreateScanImage(image, scanned.GetWidth(), scanned.GetHeight())) {
        state.SkipWithError("no scanned image");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        scanned.CopyTo(&image);
        state.ResumeTiming();
        // As the batch applies them after the scan.
        ApplyHslToImage(&image, &image, c.hue, c.saturation, c.lightness, false);
        ApplySelectiveColorToImage(&image, c);
        if (!ApplySharpenToImage(&image, &image, c.usmAmount, c.usmRadius, c.usmThreshold, c.usmShadow)) {
            state.SkipWithError("the unsharp mask failed");
            return;
        }
    }
}
BENCHMARK(StageCorrections)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

void StageExport(benchmark::State& state) {
    if (!RoadReady(state)) return;
    CImageBuffer& image = ScannedImage();
    const fs::path file = road().folder() / "stage.tif";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
        HeadlessProgressRunner runner;
        CExportProgress exporter(road().context, runner, file.string(), &image, 1, 1, true);
        if (runner.RunModal(exporter) != kIdOk) {
            state.SkipWithError("the TIFF was not written");
            return;
        }
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}
BENCHMARK(StageExport)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

// ---- the yardstick ----

// The image's bytes written to a new file in the same folder and the file closed.
void PlainWrite(benchmark::State& state) {
    if (!RoadReady(state)) return;
    CImageBuffer& image = ScannedImage();
    const std::uint8_t* bytes = image.GetBits();
    if (!bytes) {
        state.SkipWithError("the image is not in one piece");
        return;
    }
    const std::size_t size = image.GetDataSize();
    const fs::path file = road().folder() / "plain.raw";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::size_t done = 0;
        while (fd >= 0 && done < size) {
            const ssize_t n = ::write(fd, bytes + done, size - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (fd < 0 || ::close(fd) != 0 || done != size) {
            state.SkipWithError("the plain write failed");
            return;
        }
    }
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
