// The scan road over a scripted device: requests checked before anything runs, blocks delivered
// in the device's order with the last one marked, bottom-up delivery assembled the right way up,
// lines the
// pass did not plan refused, the index scan's frame order, and previews with tone tables.
#include <gtest/gtest.h>

#include <cmath>

#include "final_scan.h"
#include "road_device.h"
#include "live_workers.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/exposure/tone_curves.h"
#include "scanlib/core/restoration/work_files.h"
#include "scanlib/core/session/scanner_library.h"
#include "scanlib_test_home.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using fixtures::finalScan;
using fixtures::RoadDevice;
using pexora::test::ProgressRecorder;

// Runs whole actions through the library against a scripted device and compares what the host
// receives with an image computed straight from RoadDevice::film. act sends the request, the
// recorder keeps the host calls, and expected gives the bytes the window must have. TearDown then
// checks that no worker, scanner or host allocation is left over.
class ScanRoad : public testing::Test {
protected:
    void SetUp() override {
        library_ = std::make_unique<ScannerLibrary>(device_.api());
        ScanJobController::install(*library_);
        ASSERT_EQ(library_->libInit(), 0);
        const HostCallbacks host = pexora::test::hostCallbacks();
        ASSERT_EQ(library_->newScanner(0, &host), STATUS_OK);
    }
    // The worker counts are read before the scanner is deleted, so deleting it cannot hide a
    // worker the action left. The library is destroyed before the ledger is read, because blocks
    // it still holds would count as leaks.
    void TearDown() override {
        EXPECT_EQ(library_->workers().size(), 0u);
        EXPECT_EQ(fixtures::workersLeftAfterAction(), 0u) << "no worker outlives its action";
        EXPECT_EQ(library_->deleteScanner(0), 0);
        library_.reset();
        EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    }

    StatusCode act(ActionCode action, ScanJobParams& params, ProgressRecorder& host) {
        // The request holds a pointer to the caller's params, so an action may write to them, as
        // the APS test relies on. Tests that run a table of cases therefore pass a copy.
        ActionRequest request{action, &params, nullptr, 0};
        host.attachTo(request);
        return library_->action(0, &request);
    }

    // The expected image of a window of the scripted film.
    std::vector<std::uint8_t> expected(std::int32_t frame, const ScanJobParams& p, int step, int bps) const {
        std::vector<std::uint8_t> out;
        for (std::int32_t y = 0; y < p.cropHeight; ++y)
            for (std::int32_t x = 0; x < p.cropWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The crop is counted in pixels of the reduced image; step turns it into a
                    // position on the full-size film. With cropX 3, x 1 and step 2 the film column
                    // is 8.
                    const std::uint16_t v = RoadDevice::film(frame, (p.cropX + x) * step, (p.cropY + y) * step, c);
                    // One byte per sample is the high byte; two bytes go low byte first. 0x1234
                    // gives 0x12, or 0x34 then 0x12.
                    if (bps == 1) out.push_back(static_cast<std::uint8_t>(v >> 8));
                    else out.push_back(static_cast<std::uint8_t>(v & 0xFF)), out.push_back(static_cast<std::uint8_t>(v >> 8));
                }
        return out;
    }

    static std::vector<ProgressRecorder::Call> dataCalls(const ProgressRecorder& host) {
        std::vector<ProgressRecorder::Call> out;
        for (const auto& call : host.calls())
            if (call.record.hasData) out.push_back(call);
        return out;
    }

    // The order matters: members are destroyed from the last up, so the library goes before the
    // device whose api it was given, and before the ledger and its scope.
    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    RoadDevice device_;
    std::unique_ptr<ScannerLibrary> library_;
};

// One way of delivering the same 10 by 13 window. The budget is in bytes: a line of 10 pixels with
// 3 channels of 2 bytes takes 60, so without sharpening 60 leaves one line to a block and 240
// four, while 0x400000 holds all 780 bytes of the image.
struct DeliveryCase {
    const char* name;
    bool bottomUp;
    std::uint8_t bytesPerSample;
    std::uint32_t budget;  // the host's block budget: how many lines a block holds
    bool sharpen = false;  // the model sharpens above its base resolution (a linear film stays)
};

class Delivery : public ScanRoad, public testing::WithParamInterface<DeliveryCase> {};

TEST_P(Delivery, BlocksArriveInOrderAndAssembleTheWindow) {
    const DeliveryCase& c = GetParam();
    device_.bottomUp = c.bottomUp;
    device_.ext.modelFlags[4] = c.sharpen ? 1 : 0;
    ledger_.setBufferBudget(c.budget);
    // Thirteen lines do not divide by three or four, so the small-block cases also get an uneven
    // block, and the offset crop catches a swapped or dropped origin.
    ScanJobParams p = finalScan(3, 5, 10, 13, 2000);
    p.bytesPerSample = c.bytesPerSample;
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_SCAN, p, host), STATUS_OK);

    // Blocks follow the device's order: top first, or bottom first for a bottom-up pass; each
    // numbered from the top, together covering the window once, the last one marked.
    const auto data = dataCalls(host);
    ASSERT_FALSE(data.empty());
    // The row where a block must start. Top down it begins at 0 and grows after the check; bottom
    // up it begins at 13 and shrinks before it, so a first block of four lines must report 9.
    // Ending at the opposite edge shows there was no gap or overlap.
    std::int32_t edge = c.bottomUp ? 13 : 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const ProgressInfo& r = data[i].record;
        if (c.bottomUp) edge -= r.lineCount;
        EXPECT_EQ(r.firstLine, edge) << "block " << i;
        if (!c.bottomUp) edge += r.lineCount;
        EXPECT_EQ(r.lastBlock, i + 1 == data.size() ? 1 : 0) << "block " << i;
        EXPECT_EQ(r.bytesPerSample, c.bytesPerSample);
        EXPECT_EQ(r.channels, 3);
        EXPECT_EQ(r.pixelsPerLine, 10);
    }
    EXPECT_EQ(edge, c.bottomUp ? 0 : 13);
    // With more than two blocks the second is neither first nor last, so its height can be
    // compared with the first. With only two, the second is the tail and may be shorter.
    if (c.sharpen && data.size() > 2) {
        EXPECT_EQ(data[0].record.lineCount + 1, data[1].record.lineCount)
            << "the first block holds back its line next to the next block";
    }
    EXPECT_EQ(data.back().record.percent, 100);
    const auto image = host.image();
    // The expected bytes come from the unsharpened film even in the sharpened cases, since
    // sharpening a linear film leaves it as it is. Step 2 is the full resolution over the
    // requested one, 4000 / 2000.
    EXPECT_EQ(image.bytes, expected(2, p, 2, c.bytesPerSample));
    EXPECT_EQ(device_.moves(), (std::vector<std::int16_t>{2}));
    EXPECT_EQ(device_.homes(), 1);
    EXPECT_TRUE(host.faults().empty());
}

// The case names become part of the test names, where gtest accepts only letters, digits and
// underscores and needs each to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, Delivery,
    testing::Values(DeliveryCase{"topDown16", false, 2, 0x400000}, DeliveryCase{"bottomUp16", true, 2, 0x400000},
                    DeliveryCase{"topDown8BlocksOfFour", false, 1, 240}, DeliveryCase{"bottomUpBlocksOfFour", true, 2, 240},
                    DeliveryCase{"bottomUpBlocksOfOne", true, 2, 60},
                    DeliveryCase{"sharpenedBlocksOfFour", false, 2, 960, true},
                    DeliveryCase{"sharpenedBlocksOfThree8", false, 1, 360, true},
                    DeliveryCase{"sharpenedOneBlock", false, 2, 0x400000, true},
                    DeliveryCase{"sharpenedBottomUp", true, 2, 720, true},
                    DeliveryCase{"sharpenedBottomUpBlocksOfFour", true, 2, 960, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanRoad, AnAllZeroFinalScanIsTheWholeFrameAtFullSize) {
    // Zero in the crop and resolution fields stands for the whole 64 by 40 frame at 4000. The same
    // scan is spelled out at the end to compute the expected bytes.
    ScanJobParams p = finalScan(0, 0, 0, 0, 0);
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_SCAN, p, host), STATUS_OK);
    const auto scans = device_.scans();
    ASSERT_EQ(scans.size(), 1u);
    const BaseScanParams& pass = scans[0].params;
    EXPECT_EQ(pass.scanType, BASE_SCAN_FINAL);
    EXPECT_EQ(pass.pixelsPerLine, 64);
    EXPECT_EQ(pass.lineCount, 40);
    EXPECT_EQ(pass.resolution, 4000);
    const auto image = host.image();
    EXPECT_EQ(image.pixelsPerLine, 64);
    EXPECT_EQ(image.lines, 40);
    ScanJobParams whole = finalScan(0, 0, 64, 40, 4000);
    EXPECT_EQ(image.bytes, expected(2, whole, 1, 2));
}

// A final scan of a fitting window with other sample fields.
ScanJobParams withSamples(std::uint8_t bytesPerSample, std::uint32_t options, std::uint8_t sampleCount) {
    ScanJobParams p = finalScan(0, 0, 10, 10, 2000);
    p.bytesPerSample = bytesPerSample;
    p.options = options;
    p.sampleCount = sampleCount;
    return p;
}

TEST_F(ScanRoad, RequestsOutsideTheFrameAreRefusedBeforeAnythingRuns) {
    struct Bad {
        const char* what;
        ScanJobParams params;
    };
    // Each row breaks one thing and keeps the other fields valid, so a refusal can be traced to
    // it. The last two miss by one: 23 + 10 = 33 of 32 pixels, 15 + 6 = 21 of 20 lines.
    const Bad cases[] = {
        {"sample width 0", withSamples(0, 0, 1)},
        {"sample width 3", withSamples(3, 0, 1)},
        {"multi-sampling count 0", withSamples(2, SCAN_OPTION_MULTI_SAMPLE, 0)},
        {"multi-sampling count 3", withSamples(2, SCAN_OPTION_MULTI_SAMPLE, 3)},
        {"multi-sampling count 32", withSamples(2, SCAN_OPTION_MULTI_SAMPLE, 32)},
        {"resolution 0 with a crop", finalScan(0, 0, 10, 10, 0)},
        {"resolution above the full one", finalScan(0, 0, 10, 10, 4001)},
        {"negative width", finalScan(0, 0, -10, 10, 2000)},
        {"negative origin", finalScan(-1, 0, 10, 10, 2000)},
        {"zero height", finalScan(0, 0, 10, 0, 2000)},
        {"window past the right edge", finalScan(23, 0, 10, 10, 2000)},   // 32 pixels across at 2000
        {"window past the bottom", finalScan(0, 15, 10, 6, 2000)},         // 20 lines at 2000
    };
    for (const Bad& c : cases) {
        ScanJobParams p = c.params;
        ProgressRecorder host;
        EXPECT_EQ(act(ACTION_SCAN, p, host), STATUS_BAD_PARAMETER) << c.what;
        EXPECT_EQ(host.callCount(), 0u) << c.what;
    }
    EXPECT_TRUE(device_.moves().empty());
    EXPECT_TRUE(device_.scans().empty());
    // 22 + 10 = 32 and 14 + 6 = 20: both sums equal the frame size, the largest that is accepted.
    ScanJobParams edge = finalScan(22, 14, 10, 6, 2000);
    ProgressRecorder host;
    EXPECT_EQ(act(ACTION_SCAN, edge, host), STATUS_OK) << "a window that touches the edges fits";
    // Without multi-sampling the count is not looked at.
    ScanJobParams single = withSamples(1, 0, 0);
    ProgressRecorder singleHost;
    EXPECT_EQ(act(ACTION_SCAN, single, singleHost), STATUS_OK);
    ScanJobParams sixteen = withSamples(2, SCAN_OPTION_MULTI_SAMPLE, 16);
    ProgressRecorder sixteenHost;
    EXPECT_EQ(act(ACTION_SCAN, sixteen, sixteenHost), STATUS_OK);
}

// Every job buffer an action takes from the host, failing in turn: the action ends with 7 and
// gives back all it had taken.
TEST_F(ScanRoad, AnAllocatorFailingAtEachJobBufferEndsTheActionWithSeven) {
    const struct {
        const char* what;
        ActionCode action;
        ScanJobParams params;
    } cases[] = {
        {"final scan", ACTION_SCAN, finalScan(0, 0, 10, 12, 2000)},
        {"final scan above the base resolution", ACTION_SCAN, finalScan(0, 0, 16, 16, 4000)},
        {"prescan", ACTION_PRESCAN, finalScan(0, 0, 0, 0, 0)},
        {"index scan", ACTION_INDEX_SCAN, finalScan(0, 0, 0, 0, 0)},
    };
    // The baseline of the leak checks below: blocks the session took in SetUp stay out until
    // TearDown and must not be counted against an action.
    const std::size_t held = ledger_.outstanding().size();  // the session's own blocks
    for (const auto& c : cases) {
        ScanJobParams p = c.params;
        ProgressRecorder whole;
        // An undisturbed run first counts the allocations of the action, which sets how many
        // failures the loop below tries.
        const std::uint64_t before = ledger_.allocationCount();
        ASSERT_EQ(act(c.action, p, whole), STATUS_OK) << c.what;
        const std::uint64_t perAction = ledger_.allocationCount() - before;
        ASSERT_GT(perAction, 0u) << c.what;
        for (std::uint64_t n = 1; n <= perAction; ++n) {
            // The ledger takes the running number of the allocation that is to fail, so n is added
            // to the count so far, read anew each time because aborted runs allocate too. After 50
            // allocations, n = 3 makes number 53 fail.
            ledger_.failAllocation(ledger_.allocationCount() + n);
            ScanJobParams again = c.params;
            ProgressRecorder host;
            EXPECT_EQ(act(c.action, again, host), STATUS_NO_MEMORY) << c.what << ": allocation " << n << " of " << perAction;
            EXPECT_EQ(ledger_.outstanding().size(), held) << c.what << ": allocation " << n << ": " << ledger_.report();
            // Disarms the failure so it cannot strike a later run, above all the counting run of
            // the next case.
            ledger_.failAllocation(0);
        }
    }
}

TEST_F(ScanRoad, HolderChecksComeFirst) {
    ScanJobParams p = finalScan(0, 0, 10, 10, 2000);
    ProgressRecorder host;
    p.frameNumber = 7;
    EXPECT_EQ(act(ACTION_SCAN, p, host), STATUS_NO_FRAME);
    // Back to a frame that exists, so only the film format is left to be refused.
    p.frameNumber = 1;
    p.filmFormat = FILM_FORMAT_APS;
    EXPECT_EQ(act(ACTION_SCAN, p, host), STATUS_HOLDER_MISMATCH);
    // The format is still the mismatching one, so this also shows that a missing holder is
    // reported ahead of a mismatch.
    device_.holder = HOLDER_NONE;
    EXPECT_EQ(act(ACTION_SCAN, p, host), STATUS_NO_HOLDER);
    EXPECT_TRUE(device_.scans().empty());
}

struct FaultCase {
    const char* name;
    RoadDevice::Fault fault;
};

class LineFaults : public ScanRoad, public testing::WithParamInterface<FaultCase> {};

// Blocks delivered before the fault shows may already have reached the host, so the test does not
// ask for silence, only that none of them is marked last.
TEST_P(LineFaults, ALineThePassDidNotPlanEndsItWithOne) {
    device_.fault = GetParam().fault;
    ScanJobParams p = finalScan(0, 0, 10, 12, 2000);
    ProgressRecorder host;
    EXPECT_EQ(act(ACTION_SCAN, p, host), STATUS_FAILED);
    for (const auto& call : dataCalls(host)) EXPECT_EQ(call.record.lastBlock, 0) << "no image is announced complete";
    // The fault is still set on the device, so the one-block prescan meets it too.
    ScanJobParams prescan = finalScan(0, 0, 0, 0, 0);
    ProgressRecorder previewHost;
    EXPECT_EQ(act(ACTION_PRESCAN, prescan, previewHost), STATUS_FAILED);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineFaults,
                         testing::Values(FaultCase{"wrongSize", RoadDevice::Fault::WrongLineSize},
                                         FaultCase{"extraLine", RoadDevice::Fault::ExtraLine},
                                         FaultCase{"endsEarly", RoadDevice::Fault::EndsEarly},
                                         FaultCase{"stopsShort", RoadDevice::Fault::StopsShort}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanRoad, TheIndexScanTakesFramesInOrderBeyondItsTable) {
    device_.frameCount = 8;  // more frames than the strip order names
    // An order that differs from counting up, so a scan that ignored the table would fail. Its six
    // entries come first, then frames 7 and 8 follow by number.
    device_.ext.stripFrameOrder[0] = 3, device_.ext.stripFrameOrder[1] = 1, device_.ext.stripFrameOrder[2] = 2;
    device_.ext.stripFrameOrder[3] = 6, device_.ext.stripFrameOrder[4] = 5, device_.ext.stripFrameOrder[5] = 4;
    ScanJobParams p = finalScan(0, 0, 0, 0, 0);
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_INDEX_SCAN, p, host), STATUS_OK);
    EXPECT_EQ(device_.moves(), (std::vector<std::int16_t>{3, 1, 2, 6, 5, 4, 7, 8}));
    EXPECT_EQ(device_.homes(), 1) << "home once, after the last frame";

    // One image per frame, each the frame's own at the index size.
    std::vector<std::int16_t> delivered;
    for (const auto& call : dataCalls(host)) {
        EXPECT_EQ(call.record.pixelsPerLine, 16);
        EXPECT_EQ(call.record.lineCount, 10) << "an index image is one block";
        EXPECT_EQ(call.record.lastBlock, 1);
        delivered.push_back(call.record.frameNumber);
        // A quarter of the full frame each way, 64 / 4 = 16 and 40 / 4 = 10, hence step 4.
        ScanJobParams window = finalScan(0, 0, 16, 10, 1000);
        EXPECT_EQ(call.lines, expected(call.record.frameNumber, window, 4, 2)) << "frame " << call.record.frameNumber;
    }
    EXPECT_EQ(delivered, (std::vector<std::int16_t>{3, 1, 2, 6, 5, 4, 7, 8}));
}

TEST_F(ScanRoad, APrescanIsOneBlockAtThePrescanSize) {
    ScanJobParams p = finalScan(5, 5, 5, 5, 100);  // the crop of a prescan is not read
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_PRESCAN, p, host), STATUS_OK);
    const auto data = dataCalls(host);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].record.lineCount, 20);
    // The whole frame at half size, 32 by 20, whatever crop was passed in.
    ScanJobParams window = finalScan(0, 0, 32, 20, 2000);
    EXPECT_EQ(data[0].lines, expected(2, window, 2, 2));
}

// Previews whose passes run bottom-up come out as the top-down ones: the prescan (one block,
// filled from its last slot) and every index image the frame's own, upright.
TEST_F(ScanRoad, BottomUpPreviewsAreTheRightWayUp) {
    device_.bottomUp = true;
    ScanJobParams p = finalScan(0, 0, 0, 0, 0);
    ProgressRecorder prescan;
    ASSERT_EQ(act(ACTION_PRESCAN, p, prescan), STATUS_OK);
    std::vector<std::int32_t> firstLines;
    for (const auto& call : dataCalls(prescan)) firstLines.push_back(call.record.firstLine);
    EXPECT_EQ(firstLines, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(prescan.image().bytes, expected(2, finalScan(0, 0, 32, 20, 2000), 2, 2));

    ScanJobParams q = finalScan(0, 0, 0, 0, 0);
    ProgressRecorder index;
    ASSERT_EQ(act(ACTION_INDEX_SCAN, q, index), STATUS_OK);
    const auto images = dataCalls(index);
    // One image for each of the six frames the device has by default; without this check an empty
    // list would pass the loop.
    ASSERT_EQ(images.size(), 6u);
    for (const auto& call : images) {
        EXPECT_EQ(call.record.firstLine, 0);
        EXPECT_EQ(call.lines, expected(call.record.frameNumber, finalScan(0, 0, 16, 10, 1000), 4, 2))
            << "frame " << call.record.frameNumber;
    }
}

// A zoom preview delivered bottom-up keeps its raw lines the right way up, each block at its own
// lines of the raw preview file, as it reaches the host.
TEST_F(ScanRoad, ABottomUpPreviewKeepsItsRawLinesUpright) {
    device_.bottomUp = true;
    // Seven lines in blocks of two leave one block with a single line, so file positions worked
    // out from a fixed block height would go wrong.
    ScanJobParams p = finalScan(1, 2, 8, 7, 2000);
    p.isPreview = 1;
    ledger_.setBufferBudget(8 * 3 * 2 * 2);  // two lines a block
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_SCAN, p, host), STATUS_OK);
    const auto raw = expected(2, p, 2, 2);
    EXPECT_EQ(host.image().bytes, raw);
    std::vector<std::uint8_t> stored(raw.size());
    ASSERT_EQ(readSimulationFile(device_.modelType, stored.data(), stored.size(), 0), 0);
    EXPECT_EQ(stored, raw);
}

// A zoom preview applies its exposure in the lookup of its tone tables (the film's curve, then the
// host's table); asked for two bytes per sample it gets 16-bit samples, asked for one the high bytes.
TEST_F(ScanRoad, APreviewWithToneTablesKeepsItsSampleSize) {
    // Leaves every value as it is, so the result depends on the exposure and the film's curve
    // alone.
    std::vector<std::uint16_t> identity(65536);
    for (std::uint32_t j = 0; j < 65536; ++j) identity[j] = static_cast<std::uint16_t>(j);
    std::vector<std::uint16_t> curve(65536);
    // The reference curve is built with the library's own builder. The test therefore checks when
    // and to what the curve is applied, not its shape.
    ToneCurveBuilder().positiveCurve({curve.data(), TABLE_SIZE_65536, 4}, 100);
    for (const std::uint8_t bps : {std::uint8_t{2}, std::uint8_t{1}}) {
        ScanJobParams p = finalScan(0, 0, 8, 6, 2000);
        p.isPreview = 1;
        p.bytesPerSample = bps;
        p.options = SCAN_OPTION_TONE_TABLES;
        // The expected lookup halves with rounding before it indexes the curve: a film value of
        // 101 gives trunc(51.0) = 51, and 100 gives trunc(50.5) = 50.
        p.exposure[3] = -1.0;  // half the light
        for (int c = 0; c < 3; ++c) p.toneTables[c] = {identity.data(), TABLE_SIZE_65536, 4};
        ProgressRecorder host;
        ASSERT_EQ(act(ACTION_SCAN, p, host), STATUS_OK);
        const auto image = host.image();
        ASSERT_EQ(image.bytesPerSample, bps);
        // Taken at two bytes per sample for both sizes, because exposure and curve work on the
        // full 16 bits; raw.size() / 2 is the number of samples.
        const auto raw = expected(2, p, 2, 2);
        ASSERT_EQ(image.bytes.size(), raw.size() / 2 * bps);
        for (std::size_t i = 0; i < raw.size() / 2; ++i) {
            const auto v = static_cast<std::uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
            // The film's curve before the host's (identity) table.
            const auto halved = curve[static_cast<std::uint16_t>(std::trunc(v * 0.5 + 0.5))];
            const std::uint16_t got = bps == 2 ? static_cast<std::uint16_t>(image.bytes[2 * i] | (image.bytes[2 * i + 1] << 8))
                                               : image.bytes[i];
            // The one-byte image holds the high byte of the finished 16-bit value: the cut comes
            // after the lookup, not before it.
            ASSERT_EQ(got, bps == 2 ? halved : halved >> 8) << "sample " << i << " bps " << int{bps};
        }
    }
}

// The window is checked against the frame at the reduction ratio the device builds it with.
TEST_F(ScanRoad, AWindowFitsByTheDevicesReductionRatio) {
    // The full frame is 2688 by 4032 at 2820 dpi. 2820 / 176 is about 16.02, but the device
    // reduces by 16, which gives 168 by 252. Dividing by 16.02 would leave 167 pixels and refuse a
    // whole frame.
    device_.ability = ImageAbility{{2688, 4032, 2820, {}}, {336, 504, 352, {}}, {168, 252, 176, {}}, {336, 504, 352, {}}};
    struct Case {
        const char* what;
        ScanJobParams params;
        StatusCode status;
    };
    // At 1000 dpi the ratio 2.82 is held in 256ths: 2 + 209/256 is about 2.8164. The frame is then
    // 2688 / 2.8164 = 954 whole pixels wide, and 955 is refused; the exact 2.82 would allow only
    // 953.
    const Case cases[] = {
        {"the whole frame at 176 dpi (ratio 16)", finalScan(0, 0, 168, 252, 176), STATUS_OK},
        {"the whole frame at 352 dpi (ratio 8)", finalScan(0, 0, 336, 504, 352), STATUS_OK},
        {"a pixel past the edge at 176 dpi", finalScan(1, 0, 168, 252, 176), STATUS_BAD_PARAMETER},
        {"a line past the bottom at 352 dpi", finalScan(0, 0, 336, 505, 352), STATUS_BAD_PARAMETER},
        {"the whole frame at 1000 dpi (ratio 2 + 209/256)", finalScan(0, 0, 954, 1431, 1000), STATUS_OK},
        {"a pixel more at 1000 dpi", finalScan(0, 0, 955, 1431, 1000), STATUS_BAD_PARAMETER},
    };
    for (const Case& c : cases) {
        ScanJobParams p = c.params;
        ProgressRecorder host;
        EXPECT_EQ(act(ACTION_SCAN, p, host), c.status) << c.what;
    }
}

TEST_F(ScanRoad, AnAutoFilmTypeOnAnApsHolderTakesTheCartridgesType) {
    device_.holder = HOLDER_APS;
    device_.frameCount = 25;
    ScanJobParams p = finalScan(0, 0, 4, 4, 2000);
    p.filmFormat = FILM_FORMAT_APS;
    p.filmType = FILM_MODE_AUTO;
    device_.ability = ImageAbility{{64, 40, 4000, {}}, {32, 20, 2000, {}}, {16, 10, 1000, {}}, {16, 10, 1000, {}}};
    ProgressRecorder host;
    // The scripted device knows only the 35 mm format's sizes.
    EXPECT_EQ(act(ACTION_SCAN, p, host), STATUS_BAD_PARAMETER);
    // The film type was settled before the window was refused and written into the caller's own
    // struct, so it can be read although the action failed.
    EXPECT_EQ(p.filmType, FILM_MODE_COLOUR_NEGATIVE);
}

} // namespace
} // namespace pexora::scanlib
