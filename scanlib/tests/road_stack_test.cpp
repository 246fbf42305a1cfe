// The scan road end to end: the scanner library over the real device layer and transport,
// driving the simulated scanners. Whichever way a pass runs (model 8 holds the film turned round,
// and an index scan turns the carriage on every second frame), final scans, prescans and index
// images carry the film's ramps the right way up; a cancel at any callback ends the action with
// 8 and leaves nothing behind, and the final image written through the TIFF plug-in reads back
// as delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "built_in_device_layer.h"
#include "final_scan.h"
#include "platform/module.h"
#include "live_workers.h"
#include "pass_spy.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"
#include "scanlib/host/scan_host.h"
#include "real_device_layer.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using fixtures::finalScan;
using fixtures::PassSpy;
using pexora::test::ProgressRecorder;

constexpr std::uint16_t kChannelOffset = 8192;  // the ramp film's step between channels

struct Model {
    std::int32_t type;
    std::int16_t fullResolution;
    fixtures::Bus bus = fixtures::Bus::StillImage;
};

class RoadStack : public testing::TestWithParam<Model> {
protected:
    void SetUp() override { configure("holder=strip&warmup=0&motion=0&calibration=done&pattern=ramp&noise=0&dust=0"); }

    void configure(const std::string& scenario) {
        fixtures::configureSimulatedScanner(home_, GetParam().type, scenario, GetParam().bus);
        DeviceLayerApi api;
        ASSERT_NO_FATAL_FAILURE(fixtures::loadRealStack(sim_, api));
        // Model 9 calibrates with a lamp warm-up: its device layer runs on a manual clock.
        if (GetParam().type == 9) {
            builtIn_.emplace();
            api = fixtures::BuiltInDeviceLayer::api();
        }
        PassSpy::forward = api.action;
        PassSpy::firstLineOfPass.clear();
        api.action = PassSpy::action;
        ASSERT_NO_FATAL_FAILURE(fixtures::openSession(api, library_));
    }

    void TearDown() override { fixtures::closeSession(library_, sim_, ledger_); }

    StatusCode act(ActionCode action, void* params, ProgressRecorder& host) {
        ActionRequest request{action, params, nullptr, 0};
        host.attachTo(request);
        return library_->action(0, &request);
    }

    // The blocks of a delivery: top first, or bottom first for a pass delivered bottom-up; each
    // line once, lastBlock on the last block only.
    static void expectBlocks(const ProgressRecorder& host, std::int32_t lines) {
        std::vector<ProgressInfo> data;
        for (const auto& call : host.calls())
            if (call.record.hasData) data.push_back(call.record);
        ASSERT_FALSE(data.empty());
        const bool bottomUp = data.front().firstLine != 0;
        std::int32_t edge = bottomUp ? lines : 0;
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (bottomUp) edge -= data[i].lineCount;
            EXPECT_EQ(data[i].firstLine, edge) << "block " << i;
            if (!bottomUp) edge += data[i].lineCount;
            EXPECT_EQ(data[i].lastBlock, i + 1 == data.size() ? 1 : 0) << "block " << i;
        }
        EXPECT_EQ(edge, bottomUp ? 0 : lines);
    }

    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    platform::Module sim_;
    std::optional<fixtures::BuiltInDeviceLayer> builtIn_;
    std::unique_ptr<ScannerLibrary> library_;
};

std::uint16_t sample(const ProgressRecorder::Image& image, std::int32_t x, std::int32_t y, int c) {
    const std::size_t i = ((static_cast<std::size_t>(y) * image.pixelsPerLine + x) * image.channels + c) * 2;
    return static_cast<std::uint16_t>(image.bytes[i] | (image.bytes[i + 1] << 8));
}

// Every channel from one film pixel and row; film columns one apart, rows `rowStep` ramp units
// apart (4 per film row), within ±1.
void expectRamp(const ProgressRecorder::Image& image, int rowStep) {
    const std::uint16_t origin = sample(image, 0, 0, 0);
    for (std::int32_t y = 0; y < image.lines; ++y)
        for (std::int32_t x = 0; x < image.pixelsPerLine; ++x) {
            const auto base = [&](int c) { return static_cast<std::uint16_t>(sample(image, x, y, c) - c * kChannelOffset); };
            for (int c = 1; c < 3; ++c) ASSERT_NEAR(base(c), base(0), 1) << "x " << x << " y " << y << " c " << c;
            ASSERT_NEAR(static_cast<std::int16_t>(base(0) - origin), x + rowStep * y, 1) << "x " << x << " y " << y;
        }
}

// The ramp at any resolution and exposure, the right way up: between neighbouring samples that
// are not clipped, film rows step down the image and film columns across it, each channel by one
// positive step of its own (modulo 65536, within ±1).
void expectUprightRamp(const ProgressRecorder::Image& image) {
    ASSERT_GE(image.lines, 2);
    ASSERT_GE(image.pixelsPerLine, 2);
    constexpr std::uint16_t kClipped = 65535;
    for (int c = 0; c < image.channels; ++c) {
        for (const bool down : {true, false}) {
            const std::int32_t dx = down ? 0 : 1, dy = down ? 1 : 0;
            std::map<std::int16_t, int> steps;
            std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
            for (std::int32_t y = 0; y + dy < image.lines; ++y)
                for (std::int32_t x = 0; x + dx < image.pixelsPerLine; ++x) {
                    const std::uint16_t a = sample(image, x, y, c), b = sample(image, x + dx, y + dy, c);
                    if (a == kClipped || b == kClipped) continue;
                    ++steps[static_cast<std::int16_t>(b - a)];
                    pairs.emplace_back(x, y);
                }
            ASSERT_FALSE(steps.empty()) << "channel " << c << ": every sample clipped";
            const std::int16_t step =
                std::max_element(steps.begin(), steps.end(), [](auto& l, auto& r) { return l.second < r.second; })->first;
            ASSERT_GT(step, down ? 1 : 0) << "channel " << c << (down ? ": film rows run down" : ": film columns run across");
            for (const auto& [x, y] : pairs)
                ASSERT_NEAR(static_cast<std::int16_t>(sample(image, x + dx, y + dy, c) - sample(image, x, y, c)), step, 1)
                    << "channel " << c << " x " << x << " y " << y << (down ? " down" : " across");
        }
    }
}

// Model 3 delivers a final scan from the top, model 8 from the bottom: either way the film's
// rows run down the image, 4 ramp units a line at full resolution, and columns across it.
TEST_P(RoadStack, FinalScansCarryTheFilmTheRightWayUp) {
    const std::int16_t full = GetParam().fullResolution;
    ScanJobParams p = finalScan(100, 200, 48, 20, full);
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_SCAN, &p, host), STATUS_OK);
    ASSERT_EQ(PassSpy::firstLineOfPass.size(), 1u);
    expectBlocks(host, 20);
    const auto image = host.image();
    ASSERT_EQ(image.pixelsPerLine, 48);
    ASSERT_EQ(image.lines, 20);
    expectRamp(image, 4);
    EXPECT_TRUE(host.faults().empty());
}

// The carriage runs the other way on every second frame of an index scan: every thumbnail is
// still the right way up, one per frame, at the index size.
TEST_P(RoadStack, AnIndexScanDeliversOneUprightImagePerFrame) {
    HostImageAbility sizes{};
    ASSERT_EQ(library_->getImageAbility(0, FILM_FORMAT_35MM, &sizes), 0);
    ScanJobParams p = finalScan(0, 0, 0, 0, 0);
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_INDEX_SCAN, &p, host), STATUS_OK);
    std::map<int, ProgressRecorder::Image> frames;
    for (const auto& call : host.calls()) {
        if (!call.record.hasData) continue;
        ASSERT_EQ(call.record.pixelsPerLine, sizes.indexSize.width);
        ASSERT_EQ(call.record.lineCount, sizes.indexSize.height) << "a thumbnail is one block";
        auto& image = frames[call.record.frameNumber];
        image.pixelsPerLine = call.record.pixelsPerLine;
        image.lines = call.record.lineCount;
        image.channels = call.record.channels;
        image.bytes = call.lines;
    }
    ASSERT_EQ(frames.size(), 6u);
    std::set<std::int32_t> directions(PassSpy::firstLineOfPass.begin(), PassSpy::firstLineOfPass.end());
    EXPECT_EQ(directions.size(), 2u) << "passes from the top and from the bottom";
    for (const auto& [frame, image] : frames) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        expectUprightRamp(image);
    }
}

// Every prescan starts from the home position (the library returns home after each one): model
// 3 meets the picture's top first, model 8, which holds the film turned round, its bottom. Both
// have the prescan size and are the right way up, a second prescan too.
TEST_P(RoadStack, APrescanHasThePrescanSize) {
    HostImageAbility sizes{};
    ASSERT_EQ(library_->getImageAbility(0, FILM_FORMAT_35MM, &sizes), 0);
    for (int run = 0; run < 2; ++run) {
        ScanJobParams p = finalScan(0, 0, 0, 0, 0);
        ProgressRecorder host;
        ASSERT_EQ(act(ACTION_PRESCAN, &p, host), STATUS_OK);
        expectBlocks(host, sizes.prescanSize.height);
        const auto image = host.image();
        EXPECT_EQ(image.pixelsPerLine, sizes.prescanSize.width);
        EXPECT_EQ(image.lines, sizes.prescanSize.height);
        EXPECT_EQ(image.channels, 3);
        SCOPED_TRACE("prescan " + std::to_string(run + 1));
        expectUprightRamp(image);
    }
    ASSERT_EQ(PassSpy::firstLineOfPass.size(), 2u);
    const std::int32_t bottom = sizes.prescanSize.height - 1;
    const auto expectedFirstLines =
        GetParam().type == 8 ? std::vector<std::int32_t>{bottom, bottom} : std::vector<std::int32_t>{0, 0};
    EXPECT_EQ(PassSpy::firstLineOfPass, expectedFirstLines) << "the line each pass delivered first";
}

// The workers of an action's pipeline that report to the host: the reader and the line worker,
// and the progress ticker of a final scan. Before the pipeline one thread at a time reports.
std::uint64_t reportingWorkers(ActionCode action) { return action == ACTION_SCAN ? 3 : 2; }

// Cancels at callback k of an action for every k the reference run names (all of them, or up to
// `lastCall`), and holds the run to the cancel contract of the callback gate:
// - the action answers 8, with no worker left and every job buffer back with the host (TearDown
//   checks the end state as well);
// - the gate does not latch a cancel (a second report still calls the host, and a host answers
//   every call after its cancel with 8 at once): a report that another worker had already
//   begun still reaches the host, and each worker stops at the first cancel it is answered. So
//   after the cancelled call at most one call of each other reporting worker reaches the host,
//   and never image data after a cancelled image block, since only the line worker delivers it;
// - nothing reaches the host after the action has answered.
void cancelAtEveryCall(ActionCode action, const ScanJobParams& params,
                       const std::function<StatusCode(ActionCode, void*, ProgressRecorder&)>& act,
                       pexora::test::MemoryLedger& ledger, ScannerLibrary& library,
                       const std::function<std::uint64_t(const ProgressRecorder&)>& lastCall = {}) {
    ProgressRecorder reference;
    ScanJobParams p = params;
    ASSERT_EQ(act(action, &p, reference), STATUS_OK);
    const std::uint64_t calls = lastCall ? lastCall(reference) : reference.callCount();
    ASSERT_GT(calls, 2u);
    const std::size_t blocksBefore = ledger.outstanding().size();
    for (std::uint64_t k = 1; k <= calls; ++k) {
        ProgressRecorder host;
        host.cancelAtCall(k);
        p = params;
        const StatusCode result = act(action, &p, host);
        const std::uint64_t callsAtAnswer = host.callCount();
        if (result == STATUS_OK) {
            // Only the progress ticker's reports vary from run to run.
            EXPECT_LT(host.callCount(), k) << "cancel at call " << k;
            continue;
        }
        EXPECT_EQ(result, STATUS_CANCELLED) << "cancel at call " << k;
        EXPECT_GE(host.callCount(), k) << "cancel at call " << k;
        EXPECT_LE(host.callCount() - k, reportingWorkers(action) - 1)
            << "cancel at call " << k << ": calls after it beyond one per other reporting worker";
        const auto calls = host.calls();
        if (calls.size() >= k && calls[k - 1].record.hasData) {
            for (std::size_t i = k; i < calls.size(); ++i) {
                EXPECT_EQ(calls[i].record.hasData, 0) << "data after the cancelled block " << k;
            }
        }
        EXPECT_EQ(library.workers().size(), 0u);
        EXPECT_EQ(fixtures::workersLeftAfterAction(), 0u) << "cancel at call " << k;
        EXPECT_EQ(ledger.outstanding().size(), blocksBefore) << "cancel at call " << k << "\n" << ledger.report();
        EXPECT_TRUE(host.faults().empty());
        EXPECT_EQ(host.callCount(), callsAtAnswer) << "a call after the action answered, cancel at call " << k;
    }
}

TEST_P(RoadStack, ACancelAtAnyCallbackOfAFinalScanEndsItWithEight) {
    auto act = [this](ActionCode a, void* p, ProgressRecorder& h) { return this->act(a, p, h); };
    ScanJobParams final = finalScan(64, 64, 24, 12, static_cast<std::int16_t>(GetParam().fullResolution / 2));
    ledger_.setBufferBudget(24 * 3 * 2 * 3);  // three lines a block: several blocks in flight
    cancelAtEveryCall(ACTION_SCAN, final, act, ledger_, *library_);
}

TEST_P(RoadStack, ACancelAtAnyCallbackOfAPrescanEndsItWithEight) {
    auto act = [this](ActionCode a, void* p, ProgressRecorder& h) { return this->act(a, p, h); };
    cancelAtEveryCall(ACTION_PRESCAN, finalScan(0, 0, 0, 0, 0), act, ledger_, *library_);
}

// Every callback of the first two frames (one of each pass direction), then the last one.
TEST_P(RoadStack, ACancelAtAnyCallbackOfAnIndexScanEndsItWithEight) {
    auto act = [this](ActionCode a, void* p, ProgressRecorder& h) { return this->act(a, p, h); };
    ScanJobParams index = finalScan(0, 0, 0, 0, 0);
    index.bytesPerSample = 1;
    const auto secondFrameDone = [](const ProgressRecorder& reference) {
        std::uint64_t n = 0, images = 0;
        for (const auto& call : reference.calls()) {
            ++n;
            if (call.record.hasData && call.record.lastBlock && ++images == 3) return n;
        }
        return n;
    };
    cancelAtEveryCall(ACTION_INDEX_SCAN, index, act, ledger_, *library_, secondFrameDone);
    ProgressRecorder host;
    ScanJobParams p = index;
    ProgressRecorder reference;
    ASSERT_EQ(act(ACTION_INDEX_SCAN, &p, reference), STATUS_OK);
    host.cancelAtCall(reference.callCount());
    p = index;
    EXPECT_EQ(act(ACTION_INDEX_SCAN, &p, host), STATUS_CANCELLED) << "a cancel at the last image";
}

// The final image through the TIFF plug-in of the Exporter folder, read back by independent tools.
TEST_P(RoadStack, TheFinalImageWrittenAsTiffReadsBackAsDelivered) {
    ScanJobParams p = finalScan(300, 150, 40, 24, static_cast<std::int16_t>(GetParam().fullResolution / 2));
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_SCAN, &p, host), STATUS_OK);
    const auto picture = pexora::scanhost::toPicture(host.image());
    const std::filesystem::path folder = home_.root();
    const auto tiff = folder / "scan.tif";
    const auto ppm = folder / "scan.ppm";
    ASSERT_EQ(pexora::scanhost::exportPicture(SCANLIB_EXPORTER_DIR, tiff, picture, static_cast<float>(p.resolution)), "");
    ASSERT_TRUE(exporters::host::writePnm(ppm, picture));
    const std::string info = "tiffinfo " + tiff.string() + " > " + (folder / "info.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(info.c_str()), 0);
    std::ifstream in(folder / "info.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Image Width: 40 Image Length: 24"), std::string::npos) << text;
    EXPECT_NE(text.find("Bits/Sample: 16"), std::string::npos) << text;
    const std::string compare = "compare -metric AE " + tiff.string() + " " + ppm.string() + " null: 2> " +
                                (folder / "ae.txt").string();
    EXPECT_EQ(std::system(compare.c_str()), 0);
    std::ifstream ae(folder / "ae.txt");
    std::string differing;
    ae >> differing;
    EXPECT_EQ(differing, "0") << "pixels that differ";
}

INSTANTIATE_TEST_SUITE_P(Models, RoadStack,
                         testing::Values(Model{3, 2820}, Model{8, 4800}, Model{9, 2820}, Model{9, 2820, fixtures::Bus::Usb}),
                         [](const auto& info) {
                             return "model" + std::to_string(info.param.type) + (info.param.bus == fixtures::Bus::Usb ? "usb" : "");
                         });

} // namespace
} // namespace pexora::scanlib
