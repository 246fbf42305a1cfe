// A whole 35 mm frame at full resolution on the simulated models 3, 8 and 9: the full geometry,
// blocks of the host's budget in flight, and (model 3) the sharpening above the base resolution,
// which leaves the film's linear ramps as they are. The host checks each block as it arrives instead of keeping
// the image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "built_in_device_layer.h"
#include "platform/module.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"
#include "real_device_layer.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

// Checks every block against the ramp film: channel c is channel 0 plus c × 8192, each column
// one ramp unit and each line four further on, within ±1, except beside the ramp's wrap at
// 65536, where the sharpening sees an edge.
struct RampHost {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool bottomUp = false;
    std::int32_t edge = 0;  // where the next block must end (bottom-up) or start
    std::int32_t lastBlocks = 0;
    std::int32_t blocks = 0;
    std::int64_t checked = 0;
    std::int64_t wrongSamples = 0;
    bool haveOrigin = false;
    std::uint16_t origin = 0;
    std::string firstFault;

    static bool nearWrap(std::uint16_t v) { return v < 6 || v > 65529; }

    static std::int32_t callback(std::int32_t status, void* raw, intptr_t user) noexcept {
        auto& host = *reinterpret_cast<RampHost*>(user);
        const auto& r = *static_cast<const ProgressInfo*>(raw);
        if (status != 0) return 8;
        if (!r.hasData) return 0;
        // Blocks come top first, or bottom first from a pass delivered bottom-up.
        if (host.blocks++ == 0) host.bottomUp = r.firstLine != 0, host.edge = host.bottomUp ? host.height : 0;
        host.lastBlocks += r.lastBlock;
        const std::int32_t expectedFirst = host.bottomUp ? host.edge - r.lineCount : host.edge;
        if (r.firstLine != expectedFirst && host.firstFault.empty())
            host.firstFault = "block at line " + std::to_string(r.firstLine) + ", expected " + std::to_string(expectedFirst);
        host.edge = host.bottomUp ? r.firstLine : r.firstLine + r.lineCount;
        if (r.pixelsPerLine != host.width || r.channels != 3 || r.bytesPerSample != 2) {
            host.firstFault = "block geometry";
            return 0;
        }
        auto at = [&](std::int32_t x, std::int32_t line, int c) {
            const std::size_t i = ((static_cast<std::size_t>(line) * r.pixelsPerLine + x) * 3 + c) * 2;
            return static_cast<std::uint16_t>(r.data[i] | (r.data[i + 1] << 8));
        };
        if (!host.haveOrigin) host.origin = static_cast<std::uint16_t>(at(0, 0, 0) - 4 * r.firstLine), host.haveOrigin = true;
        for (std::int32_t line = 0; line < r.lineCount; ++line)
            for (std::int32_t x = 0; x < r.pixelsPerLine; ++x)
                for (int c = 0; c < 3; ++c) {
                    const auto expected = static_cast<std::uint16_t>(host.origin + c * 8192 + x + 4 * (r.firstLine + line));
                    if (nearWrap(expected)) continue;
                    ++host.checked;
                    if (std::abs(static_cast<std::int16_t>(at(x, line, c) - expected)) > 1) ++host.wrongSamples;
                }
        return 0;
    }
};

class RoadFullFrame : public testing::TestWithParam<std::int32_t> {};

TEST_P(RoadFullFrame, AWholeFrameAtFullResolutionCarriesTheRamps) {
    fixtures::TestHome home;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope scope(ledger);
    fixtures::configureSimulatedScanner(home, GetParam(), "holder=strip&warmup=0&motion=0&calibration=done&pattern=ramp&noise=0&dust=0");
    platform::Module sim;
    DeviceLayerApi api;
    ASSERT_NO_FATAL_FAILURE(fixtures::loadRealStack(sim, api));
    // Model 9 calibrates with a lamp warm-up: its device layer runs on a manual clock.
    std::optional<fixtures::BuiltInDeviceLayer> builtIn;
    if (GetParam() == 9) {
        builtIn.emplace();
        api = fixtures::BuiltInDeviceLayer::api();
    }
    auto library = std::make_unique<ScannerLibrary>(api);
    ScanJobController::install(*library);
    ASSERT_EQ(library->libInit(), 0);
    ASSERT_EQ(library->getTotalScanner() & 0xFFFF, 1);
    const HostCallbacks callbacks = pexora::test::hostCallbacks();
    ASSERT_EQ(library->newScanner(0, &callbacks), STATUS_OK);
    ActionRequest initialise{ACTION_INITIALIZE, nullptr, nullptr, 0};
    ASSERT_EQ(library->action(0, &initialise), STATUS_OK);

    HostImageAbility sizes{};
    ASSERT_EQ(library->getImageAbility(0, FILM_FORMAT_35MM, &sizes), 0);
    ScanJobParams p{};
    p.filmFormat = FILM_FORMAT_35MM;
    p.filmType = FILM_MODE_COLOUR_POSITIVE;
    p.frameNumber = 1;
    p.bytesPerSample = 2;
    p.colorSpace = COLOR_SPACE_NO_MATCHING;
    RampHost host;
    host.width = sizes.fullSize.width;
    host.height = sizes.fullSize.height;
    ActionRequest scan{ACTION_SCAN, &p, RampHost::callback, reinterpret_cast<intptr_t>(&host)};
    ASSERT_EQ(library->action(0, &scan), STATUS_OK);

    EXPECT_EQ(host.firstFault, "");
    EXPECT_EQ(host.edge, host.bottomUp ? 0 : host.height);
    EXPECT_EQ(host.lastBlocks, 1);
    EXPECT_GT(host.blocks, 4) << "the frame does not fit one block of the host's budget";
    EXPECT_GT(host.checked, std::int64_t{host.width} * host.height * 3 * 9 / 10);
    EXPECT_EQ(host.wrongSamples, 0);

    EXPECT_EQ(library->deleteScanner(0), 0);
    library->libEnd();
    library.reset();
    EXPECT_TRUE(ledger.clean()) << ledger.report();
    fixtures::resetSimulator(sim);
}

INSTANTIATE_TEST_SUITE_P(Models, RoadFullFrame, testing::Values(3, 8, 9),
                         [](const auto& info) { return "model" + std::to_string(info.param); });

} // namespace
} // namespace pexora::scanlib
