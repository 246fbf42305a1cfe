// Speed of the USB line assembly (reports only, never a test): raw chunks of a full-resolution
// colour + infrared scan of model 9 (2688 pixels, 16-bit samples, infrared part then visible part)
// assembled into four-sample lines, as they come and resampled to 300 dpi. A plain copy of the
// same bytes runs beside them as the memory yardstick. The window is set up on the simulated
// model 9 through the real transport; the chunks are synthetic and never read from it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "devicelayer/lib/device_layer.h"
#include "devicelayer/usb/usb_driver_core.h"
#include "pexora/sim_control.h"
#include "platform/clock.h"
#include "platform/devices/device_port.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace pexora::devicelayer::usb {
namespace {

struct Rig {
    pexora::testing::TempDir dir;
    pexora::testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (dir.path() / "registry.ini").c_str()};
    sim::SimControl sim;
    platform::ManualClock clock;
    std::unique_ptr<DeviceLayer> layer;
    std::vector<std::uint8_t> chunk;

    explicit Rig(std::uint16_t dpi) {
        platform::KeyStore store;
        store.set(platform::kProductKey, "HomePath", dir.path().string());
        store.set(platform::kProductKey, platform::devices::kPlatformVersionValue, std::string("5.1"));
        store.set(platform::kDevicesKey, "\\\\.\\UsbScan0", "sim:model9?holder=strip&pattern=ramp");
        store.save(dir.path() / "registry.ini");
        layer = std::make_unique<DeviceLayer>(kTransportModule, nullptr);
        layer->clock().put(clock);
        layer->LibInit();
        UsbDriverCore& core = layer->usbDriver();
        core.InitializeDriver();
        core.SetScanSpeedFlag(1);
        ScannerAbility ability;
        core.GetScannerAbilityEx(0, ability);
        ScanWindow w;
        w.width = 286, w.height = 429;
        w.pixels = static_cast<std::uint16_t>(286 * dpi / 300), w.lines = static_cast<std::uint16_t>(429 * dpi / 300);
        w.bitsPerPixel = 48;
        w.options = windowopt::ResolutionsGiven | windowopt::Extended | windowopt::Infrared;
        w.xResolution = w.yResolution = dpi;
        if (layer->GetTotalScanner() != 1) throw std::runtime_error("no simulated model 9");
        if (!core.SetScanParameter(0, w) || !core.AllocScanBuffers())
            throw std::runtime_error("no scan window: state " + std::to_string(core.driverState()));
        // One read of the raw buffer's lines: each line an infrared part and a visible part.
        const std::size_t rawLine = core.geometry().rawBytesPerLine;
        chunk.resize(65536 / rawLine * rawLine * 2);
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    }
    UsbDriverCore& core() { return layer->usbDriver(); }
    ~Rig() {
        if (layer) layer->LibEnd();
    }
};

void assemble(benchmark::State& state, std::uint16_t dpi) {
    Rig rig(dpi);
    std::vector<std::uint8_t> work(rig.chunk.size());
    std::size_t samples = 0;
    for (auto _ : state) {
        std::memcpy(work.data(), rig.chunk.data(), work.size());  // the chunk is worked on in place
        samples += rig.core().AssembleRawChunk(work) / 2;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rig.chunk.size()));
    state.counters["out_samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

void BM_AssembleFullResolutionColourInfrared(benchmark::State& state) { assemble(state, 2820); }
void BM_AssembleResampledTo300Dpi(benchmark::State& state) { assemble(state, 300); }

// Yardstick: copying the raw bytes twice (the copy in and one pass out).
void BM_CopyYardstick(benchmark::State& state) {
    std::vector<std::uint8_t> a(65536 / 16128 * 16128 * 2, 1), b(a.size()), c(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        std::memcpy(c.data(), b.data(), b.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size()));
}

BENCHMARK(BM_AssembleFullResolutionColourInfrared);
BENCHMARK(BM_AssembleResampledTo300Dpi);
BENCHMARK(BM_CopyYardstick);

} // namespace
} // namespace pexora::devicelayer::usb

BENCHMARK_MAIN();
