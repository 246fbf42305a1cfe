// The pieces between a measurement and a job's image pass: the line collector of the measuring
// passes, the exposure window, the base gains and the job's tables and device exposure.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "scanlib/core/exposure/auto_exposure.h"
#include "scanlib/core/exposure/tone_curves.h"
#include "scanlib/core/jobs/job_buffers.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/jobs/job_tables.h"
#include "scanlib/core/jobs/measuring_pass.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/progress/progress_gate.h"
#include "scanlib/core/threads/stop_signal.h"
#include "scanlib/core/threads/tick_clock.h"
#include "scripted_device_layer.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

// The collector holds a pointer to the signal, so a test can raise stop between two lines and the
// next call sees it.
struct Stop final : StopSignal {
    bool stop = false;
    bool stopRequested() const override { return stop; }
};

// Describes one arriving line of three channels. The record borrows the vector's bytes, so the
// vector must outlive the callback. With the default 2 pixels a line takes 2 * 3 * 2 = 12 bytes of
// wide samples or 6 bytes of narrow ones, which is the size of the vectors the tests pass in.
ProgressInfo line(std::int32_t firstLine, std::vector<std::uint8_t>& bytes, std::uint8_t bps, std::int32_t pixels = 2) {
    ProgressInfo info{};
    info.phase = PHASE_SCANNING;
    info.hasData = 1;
    info.firstLine = firstLine;
    info.data = bytes.data();
    info.pixelsPerLine = pixels;
    info.lineCount = 1;
    info.bytesPerSample = bps;
    info.channels = 3;
    return info;
}

// Calls the collector the way a device layer does, with the collector travelling as the integer
// user value. The record is taken by value because the callback wants a mutable pointer, and the
// copy keeps a test's own record untouched.
std::int32_t collect(StripCollector& c, ProgressInfo info, std::int32_t status = 0) {
    return collectStripLines(status, &info, reinterpret_cast<intptr_t>(&c));
}

// The lines are numbered 5 and then 4, yet they land at offset 0 and directly behind it: the line
// number decides bottomUp, not the place in the buffer.
TEST(StripCollector, StoresLinesInArrivalOrderAsItsSampleModeSays) {
    // Each sample is a low byte followed by its high byte, so the first one is 0xA101. The high
    // bytes all begin with hex A, which makes a collector that keeps the wrong half easy to tell.
    std::vector<std::uint8_t> wide{1, 0xA1, 2, 0xA2, 3, 0xA3, 4, 0xA4, 5, 0xA5, 6, 0xA6};
    std::vector<std::uint8_t> narrow{0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6};
    struct Case {
        const char* name;
        std::uint8_t sampleMode;
        std::uint8_t bps;
        std::vector<std::uint8_t> stored;  // of the first line
        // The collector may change its own mode: one that asked for mode 2 but receives 1-byte
        // samples must end in mode 1, so that later readers of the buffer take its entries for
        // bytes.
        std::uint8_t modeAfter;
    };
    const Case cases[] = {
        {"2-byte samples, mode 2: as they come", 2, 2, wide, 2},
        {"2-byte samples, mode 1: the high bytes", 1, 2, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, 1},
        {"2-byte samples, mode 0: the high bytes", 0, 2, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, 0},
        {"1-byte samples: as they come, mode 1", 2, 1, narrow, 1},
    };
    for (const Case& c : cases) {
        // The filler 0xEE occurs in neither source line. Two stored lines take at most 24 of the
        // 64 bytes, so the byte right behind them must still hold it, which is how a write past
        // the stored data would show.
        std::vector<std::uint8_t> buffer(64, 0xEE);
        StripCollector collector;
        collector.buffer = buffer.data();
        collector.capacity = buffer.size();
        collector.sampleMode = c.sampleMode;
        auto& source = c.bps == 2 ? wide : narrow;
        ASSERT_EQ(collect(collector, line(5, source, c.bps)), 0) << c.name;
        ASSERT_EQ(collect(collector, line(4, source, c.bps)), 0) << c.name;
        EXPECT_EQ(collector.linesStored, 2u);
        EXPECT_EQ(collector.bottomUp, 1) << c.name << ": the first line came from the far end";
        EXPECT_EQ(collector.sampleMode, c.modeAfter) << c.name;
        // The stored size sets the distance between the lines: 12 bytes when wide samples are kept
        // whole, 6 when just the high bytes or narrow samples are stored. In the 6-byte cases the
        // second line therefore fills bytes 6 to 11.
        const std::vector<std::uint8_t> first(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.stored.size()));
        const std::vector<std::uint8_t> second(buffer.begin() + static_cast<std::ptrdiff_t>(c.stored.size()),
                                               buffer.begin() + static_cast<std::ptrdiff_t>(2 * c.stored.size()));
        EXPECT_EQ(first, c.stored) << c.name;
        EXPECT_EQ(second, c.stored) << c.name << ": the second line follows the first";
        EXPECT_EQ(buffer[2 * c.stored.size()], 0xEE) << c.name;
    }
}

TEST(StripCollector, AnswersStatusStopOverflowAndOrientationRules) {
    std::vector<std::uint8_t> wide(12, 7);
    // Room for exactly one wide line of 12 bytes, so the second line is the one that overflows.
    std::vector<std::uint8_t> buffer(12);
    Stop stop;
    StripCollector c;
    c.buffer = buffer.data();
    c.capacity = buffer.size();
    c.thread = &stop;
    // The record carries a valid line, but the failed status is answered first and nothing is
    // stored. The count of 1 further down depends on that.
    EXPECT_EQ(collect(c, line(0, wide, 2), 21), 21) << "a failed status goes back unchanged";
    EXPECT_EQ(collect(c, line(0, wide, 2)), 0);
    EXPECT_EQ(c.bottomUp, 0);
    // The second line would need bytes 12 to 23 of a 12-byte buffer. It is refused whole: the
    // count stays at 1, and no part of the line is kept as if it had arrived.
    EXPECT_EQ(collect(c, line(9, wide, 2)), STATUS_FAILED) << "a line the buffer cannot hold ends the pass";
    EXPECT_EQ(c.linesStored, 1u);
    // The buffer is still full, so the next line would not fit either. The answer is nevertheless
    // the cancel, which shows that the stop signal is looked at before the capacity.
    stop.stop = true;
    EXPECT_EQ(collect(c, line(1, wide, 2)), STATUS_CANCELLED);

    StripCollector counting;  // no buffer: lines are only counted; keepOrientation leaves bottomUp alone
    counting.keepOrientation = 1;
    EXPECT_EQ(collect(counting, line(7, wide, 2)), 0);
    EXPECT_EQ(counting.linesStored, 1u);
    EXPECT_EQ(counting.bottomUp, 0);
}

// A progress-only record of the warm-up phase reaches the host as phase 1; the library's phase
// stays what it was.
TEST(StripCollector, AWarmUpRecordReachesTheHostAsPhaseOne) {
    // Static, so that the lambda can reach the list without a capture. It outlives the test body,
    // hence the clear before use when the test is repeated in one process.
    static std::vector<ScanPhase> seen;
    seen.clear();
    ProgressGate gate;
    gate.setup(2, 6, [](std::int32_t, void* info, intptr_t) -> std::int32_t {
        seen.push_back(static_cast<ProgressInfo*>(info)->phase);
        return 0;
    }, 0);
    // The gate's phase must differ from both records sent below. Otherwise the list could not tell
    // a phase taken from the record from one taken from the gate.
    gate.setPhase(PHASE_SCANNING);
    StripCollector c;
    c.progress = &gate;
    ProgressInfo warmUp{};
    warmUp.phase = PHASE_SETUP;
    EXPECT_EQ(collectStripLines(0, &warmUp, reinterpret_cast<intptr_t>(&c)), 0);
    // The counterpart of the warm-up record: a focus phase is not handed through, and the host
    // sees the gate's own scanning phase in its place.
    ProgressInfo other{};
    other.phase = PHASE_FOCUS;
    EXPECT_EQ(collectStripLines(0, &other, reinterpret_cast<intptr_t>(&c)), 0);
    EXPECT_EQ(seen, (std::vector<ScanPhase>{PHASE_SETUP, PHASE_SCANNING}));
    EXPECT_EQ(gate.phase(), PHASE_SCANNING);
}

// Image sizes shared by the tests below, width before height. The exposure window of a scan is
// measured in the prescan image, 200 x 300, and not in the full 4000 x 6000. An index scan uses
// its own 100 x 150.
ImageAbility sizes() {
    ImageAbility a{};
    a.fullSize = {4000, 6000, 4000, {}};
    a.prescanSize = {200, 300, 200, {}};
    a.indexSize = {100, 150, 100, {}};
    a.measureSize = {4000, 1, 4000, {}};
    return a;
}

// The fitting first settles the size, then moves the corner. A 10 x 10 rectangle at x = 190 grows
// to 32 wide, would end at 222 in an image 200 wide, and so moves to 200 - 32 = 168. Its y of 10
// stays, because 10 + 32 is well inside 300.
TEST(ExposureWindow, RectanglesAreMadeAtLeast32AndFittedIntoTheImage) {
    struct Case {
        const char* name;
        ActionCode action;
        // Left, top, width and height, in that order, as in the fitted window.
        std::array<std::int32_t, 4> rect;
        ExposureWindow fitted;
    };
    const Case cases[] = {
        {"10 x 10 at the right edge: 32 x 32 ending at the edge", ACTION_PRESCAN, {190, 10, 10, 10}, {168, 10, 32, 32}},
        {"wider than the image: the full width", ACTION_PRESCAN, {20, 0, 250, 40}, {0, 0, 200, 40}},
        {"at the bottom: moved up", ACTION_SCAN, {0, 290, 40, 20}, {0, 268, 40, 32}},
        {"negative corner", ACTION_PRESCAN, {-5, -7, 40, 40}, {0, 0, 40, 40}},
        {"sums that would wrap in 32 bits", ACTION_PRESCAN, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 0, 200, 300}},
        {"the index image's size", ACTION_INDEX_SCAN, {90, 140, 10, 10}, {68, 118, 32, 32}},
    };
    for (const Case& c : cases) EXPECT_EQ(fitExposureWindow(sizes(), c.action, c.rect.data()), c.fitted) << c.name;
    EXPECT_EQ(fullExposureWindow(sizes(), ACTION_INDEX_SCAN), (ExposureWindow{0, 0, 100, 150}));

    // aeMode3 other than 0 and 1: the reuse test fits aeRect all the same.
    ScanJobParams p{};
    // Already larger than 32 and inside 200 x 300, so the fitting leaves the rectangle alone and
    // the comparison below sees the same four numbers.
    p.aeRect[0] = 10, p.aeRect[1] = 10, p.aeRect[2] = 50, p.aeRect[3] = 50;
    p.aeMode3 = 2;
    EXPECT_TRUE(exposureWindowUnchanged(sizes(), ACTION_SCAN, p, {10, 10, 50, 50}));
    EXPECT_FALSE(exposureWindowUnchanged(sizes(), ACTION_SCAN, p, {0, 0, 200, 300}));
    // With aeMode3 at 0 the rectangle is ignored and the whole prescan image counts as the window,
    // although aeRect still holds 10, 10, 50, 50.
    p.aeMode3 = 0;
    EXPECT_TRUE(exposureWindowUnchanged(sizes(), ACTION_SCAN, p, {0, 0, 200, 300}));
}

TEST(ExposureGains, BaseGainsOfTheDeviceByFilm) {
    ScannerExtInfo ext{};
    // Four different values, so that a swapped channel shows. The 35 mm cases expect none of them
    // in the result, while the 6x9 and universal cases expect all four.
    ext.channelGains[0] = 1.1, ext.channelGains[1] = 1.2, ext.channelGains[2] = 1.3, ext.channelGains[3] = 1.4;
    struct Case {
        FilmFormatBit format;
        FilmModeCode film;
        std::array<double, 4> gains;
    };
    const Case cases[] = {
        {FILM_FORMAT_35MM, FILM_MODE_COLOUR_POSITIVE, {1, 1, 1, 1}},
        {FILM_FORMAT_35MM, FILM_MODE_COLOUR_NEGATIVE, {1.5384615384615383, 3.3333333333333335, 5.0, 1}},
        {FILM_FORMAT_35MM, FILM_MODE_MONO_NEGATIVE, {1, 1, 1, 1}},
        {FILM_FORMAT_6X9, FILM_MODE_COLOUR_NEGATIVE_NO_GLASS, {1.1 * 1.5384615384615383, 1.2 * 3.3333333333333335, 1.3 * 5.0, 1.4}},
        {FILM_FORMAT_UNIVERSAL_A, FILM_MODE_MONO_POSITIVE, {1.1, 1.2, 1.3, 1.4}},
    };
    // The comparison is exact, not approximate. That is why the combined case is written as
    // products such as 1.1 * 1.5384615384615383 and not as rounded decimals. The fourth channel
    // has no film factor and stays at 1.4.
    for (const Case& c : cases) EXPECT_EQ(baseExposureGains(ext, c.format, c.film), c.gains) << c.film;
}

// Which record a job reuses; a frame outside the cacheable 0-40 reads no record at all.
TEST(ExposureCacheLookUp, RulesByModeActionAndFrame) {
    auto data = std::make_unique<ModelData>();
    const JobFacts facts{8, {}, sizes()};
    ExposureRecord film;
    // The film's record holds 2 and the frame's record holds 3, so the factor a look-up returns
    // tells which of the two it took.
    film.factors = {2, 2, 2};
    writeExposureRecord(film, data->filmExposureRecords[2]);  // 35 mm colour positive
    ExposureRecord frame;
    frame.factors = {3, 3, 3};
    // Frame 40 is the last one with a slot, so the index can be dereferenced without a test. For a
    // frame outside 0-40 there may be no index to use.
    auto& slot = data->frameExposureRecords[static_cast<std::size_t>(*frameSlotIndex(FILM_FORMAT_35MM, FILM_MODE_COLOUR_POSITIVE, 40))];
    writeExposureRecord(frame, std::span<std::uint8_t, kExposureRecordBytes>(slot.data(), kExposureRecordBytes));
    // A frame's slot keeps the exposure record first and, right behind it, 16 bytes with the
    // window it was measured over. The window stored here is the full prescan image, which a job
    // with aeMode3 at 0 matches.
    writeExposureWindow({0, 0, 200, 300}, std::span<std::uint8_t, 16>(slot.data() + kExposureRecordBytes, 16));
    struct Case {
        const char* name;
        ActionCode action;
        std::int16_t frameNumber;
        std::uint8_t aeMode, aeMode2, aeMode3;
        std::optional<double> factor;  // the record taken, or none
    };
    const Case cases[] = {
        {"aeMode 1: the film's record", ACTION_SCAN, 40, 1, 0, 0, 2.0},
        {"aeMode 1, frame 41: no record", ACTION_SCAN, 41, 1, 0, 0, std::nullopt},
        {"aeMode 1, frame -1: no record", ACTION_SCAN, -1, 1, 0, 0, std::nullopt},
        {"aeMode2, same window: the frame's record", ACTION_SCAN, 40, 0, 1, 0, 3.0},
        {"aeMode2 on a prescan: measured afresh", ACTION_PRESCAN, 40, 0, 1, 0, std::nullopt},
        {"aeMode2, another window: measured afresh", ACTION_SCAN, 40, 0, 1, 1, std::nullopt},
        {"aeMode2 over an empty record", ACTION_SCAN, 39, 0, 1, 0, std::nullopt},
        {"no mode", ACTION_SCAN, 40, 0, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        ScanJobParams p{};
        p.filmFormat = FILM_FORMAT_35MM;
        p.filmType = FILM_MODE_COLOUR_POSITIVE;
        p.frameNumber = c.frameNumber;
        p.options = SCAN_OPTION_AE_AREA;
        p.aeMode = c.aeMode, p.aeMode2 = c.aeMode2, p.aeMode3 = c.aeMode3;
        // Makes the rectangle 0, 0, 50, 50. It matters in the case with aeMode3 at 1, where it
        // differs from the stored 200 x 300 window and so rules the record out. The cases with
        // aeMode3 at 0 do not look at it.
        p.aeRect[2] = 50, p.aeRect[3] = 50;
        AutoExposureJob job;
        job.action = c.action;
        job.params = &p;
        job.modelData = data.get();
        job.facts = &facts;
        ExposureRecord r;
        const bool found = lookUpCachedExposure(job, r);
        EXPECT_EQ(found, c.factor.has_value()) << c.name;
        // Both conditions are needed: if a record is found where none is expected, the optional is
        // empty and must not be read. The mismatch has been reported by then. One factor is
        // enough, as the three in each record are equal.
        if (found && c.factor) { EXPECT_EQ(r.factors[0], *c.factor) << c.name; }
    }
}

// Auto exposure over a scripted device layer whose passes deliver a known frame (a bright block
// on a flat field), a flat profile line and a level line at 0, with a manual clock.
class AutoExposureJobTest : public testing::Test {
protected:
    AutoExposureJobTest() {
        device_.onAction = [](const ActionRequest& request) { return deliverPass(request); };
    }
    // Plays a whole pass inside the call: it builds each line from the scan kind and hands it to
    // the callback, top line first. The next line overwrites the same vector, so a receiver has to
    // take what it needs before it returns.
    static StatusCode deliverPass(const ActionRequest& request) {
        const auto& b = *static_cast<const BaseScanParams*>(request.params);
        const int channels = b.scanKind == SCAN_KIND_MONO ? 1 : 3;
        std::vector<std::uint16_t> line(static_cast<std::size_t>(b.pixelsPerLine) * static_cast<std::size_t>(channels));
        for (std::int32_t y = 0; y < b.lineCount; ++y) {
            for (std::int32_t x = 0; x < b.pixelsPerLine; ++x)
                for (int c = 0; c < channels; ++c) {
                    // A block of 16 x 16 pixels, columns 80 to 95 and rows 32 to 47. At 50000 it
                    // is the brightest part of the frame and fixes the expected factor at 65535 /
                    // 50000, about 1.31.
                    const bool block = x >= 80 && x < 96 && y >= 32 && y < 48;
                    // The scan kind is tested before the block, so the reference passes stay flat
                    // across the whole line and carry no trace of the bright block.
                    const std::uint16_t v = b.scanKind == SCAN_KIND_REFERENCE_LINE ? 40000
                                            : b.scanKind == SCAN_KIND_REFERENCE_LEVELS ? 0
                                            : block ? 50000 : 20000;
                    line[static_cast<std::size_t>(x * channels + c)] = v;
                }
            ProgressInfo info{};
            info.phase = PHASE_SCANNING;
            info.hasData = 1;
            info.firstLine = y;
            info.data = reinterpret_cast<std::uint8_t*>(line.data());
            info.pixelsPerLine = b.pixelsPerLine;
            info.lineCount = 1;
            info.bytesPerSample = 2;
            info.channels = static_cast<std::uint8_t>(channels);
            // Whatever the callback's reason for refusing, the pass reports a cancel. A caller
            // that wants the true cause has to get it from its collector.
            if (request.callback(0, &info, request.user) != 0) return STATUS_CANCELLED;
        }
        return STATUS_OK;
    }
    // A job for 35 mm colour positive whose crop covers the full prescan image. With aeMode left
    // at 0 the exposure is measured; 1 asks for the film's stored record.
    static ScanJobParams job(std::int16_t frame, std::uint8_t aeMode = 0) {
        ScanJobParams p{};
        p.filmFormat = FILM_FORMAT_35MM;
        p.filmType = FILM_MODE_COLOUR_POSITIVE;
        p.frameNumber = frame;
        p.cropWidth = 200, p.cropHeight = 300, p.resolution = 200;
        p.bytesPerSample = 2;
        p.options = SCAN_OPTION_AE_AREA;
        p.aeMode = aeMode;
        return p;
    }
    // Runs one job with fresh buffers, which are gone when the call returns, while the caches in
    // data_ and the clock carry over from run to run. Any failed allocation is reported as
    // STATUS_NO_MEMORY, so it cannot be mistaken for a status of the job itself.
    StatusCode run(const ScanJobParams& p, AutoExposureOutcome& out) {
        JobBuffers buffers(host_);
        JobPlan plan;
        if (buffers.allocate({ACTION_SCAN, p, facts_.ability, *data_, false, nullptr}, plan) != STATUS_OK) return STATUS_NO_MEMORY;
        AutoExposureJob job;
        job.action = ACTION_SCAN;
        job.params = &p;
        job.buffers = &buffers;
        job.modelData = data_.get();
        job.facts = &facts_;
        job.device = &api_;
        job.clock = &clock_;
        return autoExposureJob(job, nullptr, out);
    }

    // The order of these members matters: scope_ is built on ledger_ and api_ on device_, so each
    // must be declared after the member it uses. Destruction runs in reverse, and the scope ends
    // before its ledger.
    test::MemoryLedger ledger_;
    test::LedgerScope scope_{ledger_};
    HostCallbacks host_ = test::hostCallbacks();
    fixtures::ScriptedDeviceLayer device_;
    DeviceLayerApi api_ = device_.api();
    platform::ManualClock clock_;
    std::unique_ptr<ModelData> data_ = std::make_unique<ModelData>();
    JobFacts facts_{8, {}, sizes()};
};

// The wait for an idle device pauses a tick between two state queries; a failing query ends the
// job with its status before any pass.
TEST_F(AutoExposureJobTest, WaitsForAnIdleDeviceATickAtATime) {
    using State = fixtures::ScriptedDeviceLayer::StateAnswer;
    struct Case {
        const char* name;
        std::vector<State> states;
        StatusCode result;
        int queries;
        int passes;
    };
    // The empty last state stands for a successful query of an idle device. Three busy answers and
    // that one make 4 queries with 3 pauses, after which the 3 passes run. In the second case the
    // failed status decides, even though the state beside it says ready.
    const Case cases[] = {
        {"busy three times, then idle", {{STATUS_OK, DEVICE_STATE_BUSY}, {STATUS_OK, DEVICE_STATE_BUSY}, {STATUS_OK, DEVICE_STATE_BUSY}, {}}, STATUS_OK, 4, 3},
        {"busy, then the query fails", {{STATUS_OK, DEVICE_STATE_BUSY}, {STATUS_NO_HOLDER, DEVICE_STATE_READY}}, STATUS_NO_HOLDER, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::ScriptedDeviceLayer device;  // afresh: its counters start at 0
        device.onAction = [](const ActionRequest& request) { return deliverPass(request); };
        // run() hands the job the address of api_, so replacing its contents steers the job to the
        // device of this case instead of the fixture's own.
        api_ = device.api();
        // The clock is shared by the cases and keeps adding up, so the sleep of one case is the
        // difference from this reading.
        const std::uint64_t sleptBefore = clock_.sleptMilliseconds();
        device.scriptStates(c.states);
        AutoExposureOutcome out;
        EXPECT_EQ(run(job(2), out), c.result);
        EXPECT_EQ(static_cast<int>(device.holderKindsAsked().size()), c.queries);
        EXPECT_EQ(device.actions.load(), c.passes);
        // Pauses lie between queries, never before the first or after the last: 4 queries give 3
        // ticks and 2 queries give 1.
        EXPECT_EQ(clock_.sleptMilliseconds() - sleptBefore, std::uint64_t{kTickMilliseconds} * static_cast<std::uint64_t>(c.queries - 1))
            << "one tick between two queries";
    }
}

// A reference line wider than its buffer is refused by the collector, and the pass fails with
// that: a device layer that answers any refusal of its callback as the user's cancel does not
// turn it into one. The caches stay as they were.
TEST_F(AutoExposureJobTest, ALineThePassCannotHoldFailsTheJobAndIsNoCancel) {
    device_.onAction = [](const ActionRequest& request) -> StatusCode {
        const auto& b = *static_cast<const BaseScanParams*>(request.params);
        // The other passes are delivered as usual, so the refused reference line is the sole cause
        // of the job's failure.
        if (b.scanKind != SCAN_KIND_REFERENCE_LINE) return deliverPass(request);
        std::vector<std::uint8_t> line(5000 * 4 * 2);  // wider than every format's line
        ProgressInfo info{};
        info.phase = PHASE_SCANNING;
        info.hasData = 1;
        info.lastBlock = 1;
        info.data = line.data();
        info.pixelsPerLine = 5000;
        info.lineCount = 1;
        info.bytesPerSample = 2;
        info.channels = 4;
        // The scripted layer turns the collector's refusal into a cancel. The job is still
        // expected to end with STATUS_FAILED, so it must put the collector's own reason above the
        // status that the pass returned.
        return request.callback(0, &info, request.user) != 0 ? STATUS_CANCELLED : STATUS_OK;
    };
    AutoExposureOutcome out;
    EXPECT_EQ(run(job(2), out), STATUS_FAILED);
    EXPECT_TRUE(readExposureRecord(data_->filmExposureRecords[2]).empty()) << "35 mm colour positive";
}

// A measured frame inside 0-40 lands in its frame and film records; frames outside neither read
// a record (with aeMode 1 not even the film's) nor write one, even where the index would fall on
// another film's.
TEST_F(AutoExposureJobTest, FramesOutsideTheCacheableRangeNeitherReadNorWriteTheCaches) {
    AutoExposureOutcome out;
    ASSERT_EQ(run(job(40), out), STATUS_OK);
    // The brightest measured value is brought to full scale: 65535 / 50000 = 1.3107.
    EXPECT_DOUBLE_EQ(out.result.factors[0], 65535.0 / 50000);
    const auto frame40 = static_cast<std::size_t>(*frameSlotIndex(FILM_FORMAT_35MM, FILM_MODE_COLOUR_POSITIVE, 40));
    EXPECT_EQ(readExposureRecord(std::span<const std::uint8_t, kExposureRecordBytes>(data_->frameExposureRecords[frame40].data(), kExposureRecordBytes)).factors,
              out.result.factors);
    EXPECT_EQ(readExposureRecord(data_->filmExposureRecords[2]).factors, out.result.factors) << "35 mm colour positive";

    ExposureRecord film;
    // A factor that no measurement here yields. A job that read the film's record would return 7,
    // and one that wrote it would change the bytes compared at the end.
    film.factors = {7, 7, 7};
    writeExposureRecord(film, data_->filmExposureRecords[2]);
    // The three caches as bytes, to compare whole.
    auto caches = [&] {
        std::vector<std::uint8_t> bytes;
        // The parameter is a reference to the container's real type, so sizeof gives the bytes of
        // the whole array. It holds for containers that keep their elements inside themselves; for
        // a vector it would count just the header.
        auto add = [&](const auto& records) {
            const auto* first = reinterpret_cast<const std::uint8_t*>(records.data());
            bytes.insert(bytes.end(), first, first + sizeof(records));
        };
        add(data_->frameExposureRecords);
        add(data_->filmExposureRecords);
        add(data_->restorationState.exposureRecords);
        return bytes;
    };
    const auto before = caches();
    // The first frame past the range, the first one below it, and one far beyond, where an
    // unchecked index would leave the film's own block of slots.
    for (const std::int16_t frame : {std::int16_t{41}, std::int16_t{-1}, std::int16_t{600}}) {
        for (const std::uint8_t aeMode : {std::uint8_t{0}, std::uint8_t{1}}) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << ", aeMode " << int{aeMode});
            // The device's counter runs on through all the runs of this test, so the passes of one
            // run are a difference.
            const int passesBefore = device_.actions.load();
            AutoExposureOutcome measured;
            ASSERT_EQ(run(job(frame, aeMode), measured), STATUS_OK);
            EXPECT_EQ(device_.actions.load() - passesBefore, 3) << "the passes run: no record is taken";
            // aeMode 1 takes no measurement of its own: an empty result, the job's default exposure.
            EXPECT_DOUBLE_EQ(measured.result.factors[0], aeMode == 0 ? 65535.0 / 50000 : 0.0);
        }
    }
    EXPECT_TRUE(caches() == before);
}

// The job's tables and device exposure, from its buffers as the job allocates them.
class JobTablesTest : public testing::Test {
protected:
    struct Prepared {
        StatusCode status;
        JobTables tables;
    };
    // Allocates the buffers as a job would, then builds the tables from them. The buffers stay in
    // the fixture because the returned tables hold pointers that the tests read afterwards. A
    // further call replaces the buffers, so the tables of one call have to be checked before the
    // next.
    Prepared prepare(ActionCode action, const ScanJobParams& p, const ExposureRecord& exposure, bool measured = false) {
        buffers_ = std::make_unique<JobBuffers>(host_);
        JobPlan plan;
        const ImageAbility a = sizes();
        if (buffers_->allocate({action, p, a, data_, false, nullptr}, plan) != STATUS_OK) return {STATUS_NO_MEMORY, {}};
        Prepared out{};
        out.status = prepareJobTables({facts_, action, p, *buffers_, data_, exposure, measured}, out.tables);
        return out;
    }
    static ScanJobParams job(FilmModeCode film, std::uint32_t options, FilmFormatBit format = FILM_FORMAT_35MM) {
        ScanJobParams p{};
        p.filmFormat = format;
        p.filmType = film;
        p.frameNumber = 1;
        p.cropWidth = 200, p.cropHeight = 300, p.resolution = 200;
        p.bytesPerSample = 2;
        p.options = options;
        p.colorSpace = COLOR_SPACE_NO_MATCHING;
        return p;
    }
    static ExposureRecord exposureOf(std::array<double, 3> factors) {
        ExposureRecord e;
        e.factors = factors;
        return e;
    }
    // Copies 65536 entries of 16 bits, or gives an empty vector for a missing table. It must not
    // be used on a table of bytes, which has half that size; the 8-bit case below reads its table
    // through its own cast.
    static std::vector<std::uint16_t> table(const ChannelTable& t) {
        const auto* p = static_cast<const std::uint16_t*>(t.table);
        return p ? std::vector<std::uint16_t>(p, p + 65536) : std::vector<std::uint16_t>{};
    }

    test::MemoryLedger ledger_;
    test::LedgerScope scope_{ledger_};
    HostCallbacks host_ = test::hostCallbacks();
    ModelData data_;
    JobFacts facts_{8, {}, sizes()};
    std::unique_ptr<JobBuffers> buffers_;
};

TEST_F(JobTablesTest, AColourNegativeWithoutAutoExposureGetsTheDefaultCurvesAndBaseGains) {
    const auto base = jobBaseGains(facts_, FILM_FORMAT_35MM, FILM_MODE_COLOUR_NEGATIVE, false);
    EXPECT_EQ(base, (std::array<double, 3>{1.5384615384615383, 3.3333333333333335, 5.0}));
    const ScanJobParams p = job(FILM_MODE_COLOUR_NEGATIVE, SCAN_OPTION_TONE_TABLES);
    // The base gains themselves serve as the exposure and measured stays false, which is the state
    // of a job that ran no auto exposure.
    const auto [status, t] = prepare(ACTION_SCAN, p, exposureOf(base));
    ASSERT_EQ(status, STATUS_OK);
    // The exponent is 3.14 * 0.7 = 2.198, so g is about 4.59. The second channel's device exposure
    // then comes to 3.333 * 4.59, about 15.3.
    const double g = std::pow(2.0, 3.14 * 0.7);  // model 8's colour-negative constants without auto exposure
    for (int c = 0; c < 3; ++c) {
        std::vector<std::uint16_t> curve(65536);
        // The expected curve is built separately for each channel, since the default curve depends
        // on the channel as well as on the model.
        ToneCurveBuilder().defaultColourNegativeCurve({curve.data(), TABLE_SIZE_65536, 4}, 8, c);
        EXPECT_EQ(table(t.preTables[static_cast<std::size_t>(c)]), curve) << c;
        EXPECT_EQ(table(t.toneTables[static_cast<std::size_t>(c)]), curve) << c << ": no host table, the curve itself";
        EXPECT_EQ(t.lineLuts[static_cast<std::size_t>(c)], t.toneTables[static_cast<std::size_t>(c)].table);
        EXPECT_DOUBLE_EQ(t.deviceExposure[static_cast<std::size_t>(c)], base[static_cast<std::size_t>(c)] * g) << c;
    }
    // The fourth channel takes neither a film gain nor the factor g.
    EXPECT_EQ(t.deviceExposure[3], 1.0);
}

TEST_F(JobTablesTest, BranchesOfTheTablesAndTheDeviceExposure) {
    // The cases expect the fourth of these just without glass, as 1.4. The first three must not
    // show up again in the device exposure, because the factors passed in are taken as complete:
    // 2, 3 and 4 stay as they are.
    facts_.ext.channelGains[0] = 1.1, facts_.ext.channelGains[1] = 1.2, facts_.ext.channelGains[2] = 1.3, facts_.ext.channelGains[3] = 1.4;
    facts_.ext.modelFlags[1] = 1;  // the device can apply 8-bit tables itself
    // A host table that reaches its top at a quarter: after the positive curve's lift the
    // composed table is flat from about a fourteenth on, a gain limited to 10.
    std::vector<std::uint16_t> quarter(65536);
    // Entry 16383 gives 65532; from entry 16384 on the product passes 65535 and is capped. The sum
    // is done in 32 bits, so it cannot wrap before the cap.
    for (std::uint32_t i = 0; i < 65536; ++i) quarter[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(i * 4, 65535));
    struct Case {
        const char* name;
        ActionCode action;
        ScanJobParams params;
        std::function<void(const JobTables&)> check;
    };
    ScanJobParams preview = job(FILM_MODE_COLOUR_POSITIVE, SCAN_OPTION_TONE_TABLES);
    preview.isPreview = 1;
    preview.exposure[3] = 1.0;
    // The tables are borrowed from the vector, which has to live until the last case has run.
    for (int c = 0; c < 3; ++c) preview.toneTables[c] = {quarter.data(), TABLE_SIZE_65536, 4};
    ScanJobParams final8 = job(FILM_MODE_COLOUR_POSITIVE, SCAN_OPTION_TONE_TABLES);
    final8.bytesPerSample = 1;
    // Differs from the 8-bit scan by its wide samples and the host table. The wide samples keep
    // the tables on the host side, and the host table is what brings in the gain.
    ScanJobParams composed = final8;
    composed.bytesPerSample = 2;
    for (int c = 0; c < 3; ++c) composed.toneTables[c] = {quarter.data(), TABLE_SIZE_65536, 4};
    const Case cases[] = {
        {"colour raw: no tables, the exposure times the gains", ACTION_SCAN, job(FILM_MODE_COLOUR_RAW, SCAN_OPTION_TONE_TABLES),
         [](const JobTables& t) {
             // The option asks for tone tables, but raw film gets none, and the measured factors
             // go to the device unchanged.
             EXPECT_EQ(t.lineLuts, (ToneLuts{}));
             EXPECT_EQ(t.toneTables[0].table, nullptr);
             EXPECT_EQ(t.deviceExposure, (std::array<double, 4>{2.0, 3.0, 4.0, 1.0}));
         }},
        {"without glass: the fourth factor from the model", ACTION_SCAN, job(FILM_MODE_COLOUR_POSITIVE_NO_GLASS, 0, FILM_FORMAT_6X9),
         [](const JobTables& t) { EXPECT_EQ(t.deviceExposure, (std::array<double, 4>{2.0, 3.0, 4.0, 1.4})); }},
        {"a preview: the gain of the composition is folded into its table", ACTION_SCAN, preview,
         [](const JobTables& t) {
             EXPECT_EQ(t.deviceExposure, (std::array<double, 4>{2.0, 3.0, 4.0, 1.0})) << "no device factor, no user gain";
             const auto tone = table(t.toneTables[0]);
             EXPECT_EQ(tone.back(), 65535);
             // Entry 8191 lies beyond a fourteenth of the range, about entry 4681, where the
             // composed table is already flat. A high value here shows that the gain is inside the
             // table, as the device exposure does not carry it.
             EXPECT_GT(tone[65535 / 8], 60000) << "the stretched table, squeezed back";
         }},
        {"a final scan: the composition's gain goes to the device", ACTION_SCAN, composed,
         [](const JobTables& t) { EXPECT_EQ(t.deviceExposure[0], 2.0 * 10.0); }},
        {"8-bit final tables travel to the device", ACTION_SCAN, final8,
         [](const JobTables& t) {
             // Zero marks entries of one byte. The table still has 65536 of them, indexed by a
             // 16-bit value and ending at 255. The line tables stay empty, so the curve is not
             // applied a second time on the host.
             EXPECT_EQ(t.toneTables[0].wideEntries, 0);
             EXPECT_EQ(t.lineLuts, (ToneLuts{}));
             const auto* bytes = static_cast<const std::uint8_t*>(t.toneTables[0].table);
             EXPECT_EQ(bytes[0], 0);
             EXPECT_EQ(bytes[65535], 255);
         }},
        {"a monochrome negative: one channel", ACTION_SCAN, job(FILM_MODE_MONO_NEGATIVE, SCAN_OPTION_TONE_TABLES),
         [](const JobTables& t) {
             EXPECT_NE(t.lineLuts[0], nullptr);
             EXPECT_EQ(t.lineLuts[1], nullptr);
             EXPECT_EQ(t.toneTables[1].table, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes measured as true, unlike the colour-negative test, and gives each channel its own
        // factor so that a mix-up shows.
        const auto [status, t] = prepare(c.action, c.params, exposureOf({2.0, 3.0, 4.0}), true);
        ASSERT_EQ(status, STATUS_OK);
        c.check(t);
    }
}

TEST_F(JobTablesTest, AFilmWithoutACurveFailsTheTables) {
    ScanJobParams p = job(FILM_MODE_AUTO, SCAN_OPTION_TONE_TABLES);
    // The tables are requested by the option, and the film has no curve to build them from. A
    // failed allocation would come back as STATUS_NO_MEMORY, so this status stems from the table
    // building.
    EXPECT_EQ(prepare(ACTION_SCAN, p, exposureOf({1, 1, 1})).status, STATUS_FAILED);
}

} // namespace
} // namespace pexora::scanlib
