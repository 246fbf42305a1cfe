// Speed of the model-9 scanner object (reports only, never a test): one full-resolution 35 mm
// colour + infrared base scan (2688 x 4032 pixels, 10.8 Mpx, 16-bit samples) through the device
// layer with its factory, the real transport and the simulated model 9 on flat film. The CPU time
// per iteration is the device layer's per frame together with the transport and the simulator;
// the raw reads of the same frame are the latter two alone, so the difference is the device
// layer's. The same scan of eight lines shows the fixed cost. A copy of the frame's bytes in and
// out runs beside them as the memory yardstick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "devicelayer/lib/device_layer.h"
#include "devicelayer/lib/scanner_factory.h"
#include "pexora/sim_control.h"
#include "pexora/status_codes.h"
#include "platform/clock.h"
#include "platform/devices/device_port.h"
#include "platform/registry.h"
#include "tests/support/host_services.h"
#include "tests/support/temp_dir.h"

namespace pexora::devicelayer::usb {
namespace {

constexpr std::int32_t kFramePixels = 2688, kFrameLines = 4032;

struct Rig {
    pexora::testing::TempDir dir;
    pexora::testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (dir.path() / "registry.ini").c_str()};
    sim::SimControl sim;
    platform::ManualClock clock;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    HostCallbacks host = pexora::test::hostCallbacks();
    std::unique_ptr<DeviceLayer> layer;

    Rig() {
        platform::KeyStore store;
        store.set(platform::kProductKey, "HomePath", dir.path().string());
        store.set(platform::kProductKey, platform::devices::kPlatformVersionValue, std::string("5.1"));
        store.set(platform::kDevicesKey, "\\\\.\\UsbScan0", "sim:model9?holder=strip&pattern=flat&dust=0&noise=0");
        store.save(dir.path() / "registry.ini");
        sim.reset();
        layer = std::make_unique<DeviceLayer>(kTransportModule, MakeScanner);
        layer->clock().put(clock);
        if (layer->LibInit() != 0 || layer->GetTotalScanner() != 1) throw std::runtime_error("no simulated model 9");
        if (layer->NewScanner(0, &host) != STATUS_OK) throw std::runtime_error("model 9 does not open");
    }
    ~Rig() {
        layer->DeleteScanner(0);
        layer->LibEnd();
        sim.reset();
    }

    std::int32_t scan(std::int32_t lines) {
        BaseScanParams p{};
        p.scanType = BASE_SCAN_FINAL;
        p.filmFormat = 1;
        p.filmType = 5;
        p.frameNumber = 1;
        p.resolution = 2820;
        p.pixelsPerLine = kFramePixels;
        p.lineCount = lines;
        p.bytesPerSample = 2;
        p.scanKind = SCAN_KIND_COLOUR_INFRARED;
        p.sampleCount = 1;
        for (double& e : p.exposure) e = 1.0;
        ActionRequest r{ACTION_BASE_SCAN, &p, [](std::int32_t, void*, intptr_t) noexcept -> std::int32_t { return 0; }, 0};
        return layer->Action(0, &r);
    }
};

void scanLines(benchmark::State& state, std::int32_t lines) {
    Rig rig;
    for (auto _ : state)
        if (rig.scan(lines) != STATUS_OK) state.SkipWithError("the base scan failed");
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFramePixels * lines / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_FullFrameColourInfraredBaseScan(benchmark::State& state) { scanLines(state, kFrameLines); }
void BM_EightLineBaseScan(benchmark::State& state) { scanLines(state, 8); }

// The transport and the simulator alone: the raw lines of the same frame read as they come, with
// nothing done to them. The full scan's time less this one is the device layer's own.
void BM_RawReadsOfTheFrame(benchmark::State& state) {
    Rig rig;
    UsbDriverCore& core = rig.layer->usbDriver();
    ScanWindow w;
    w.width = 286, w.height = 429;  // 1/300 inch: the frame
    w.pixels = kFramePixels, w.lines = kFrameLines;
    w.bitsPerPixel = 48;
    w.options = windowopt::ResolutionsGiven | windowopt::Extended | windowopt::Infrared;
    w.xResolution = w.yResolution = 2820;
    for (auto _ : state) {
        if (!core.SetScanParameter(0, w) || !core.StartScan(0)) {
            state.SkipWithError("no scan");
            break;
        }
        const std::size_t line = core.geometry().rawBytesPerLine;
        std::vector<std::uint8_t> chunk(65536 / line * line);
        for (std::size_t read = 0; read < std::size_t{kFrameLines} * line; read += chunk.size()) {
            const std::size_t n = std::min(chunk.size(), std::size_t{kFrameLines} * line - read);
            if (!core.ReadData(0, 0x00, std::span(chunk).first(n))) {
                state.SkipWithError("a read failed");
                break;
            }
        }
        core.StopScan(0);
        core.MoveHome(0);
    }
}

// Yardstick: the frame's four-channel 16-bit bytes copied in and out once.
void BM_FrameCopyYardstick(benchmark::State& state) {
    const std::size_t bytes = std::size_t{kFramePixels} * 4 * 2 * kFrameLines;
    std::vector<std::uint8_t> a(bytes, 1), b(bytes), c(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        std::memcpy(c.data(), b.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_FullFrameColourInfraredBaseScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EightLineBaseScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadsOfTheFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameCopyYardstick)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pexora::devicelayer::usb

BENCHMARK_MAIN();
