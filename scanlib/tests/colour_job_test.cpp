// Colour matching inside a job, over the real device layer and simulated scanner, with a
// recording stand-in for the colour library's conversion: where the job starts and ends the
// conversion, and how a conversion failing in the middle of a block ends the job.
#include <gtest/gtest.h>

#include "final_scan.h"
#include "real_device_layer.h"
#include "simulated_scanner.h"

namespace pexora::scanlib {
namespace {

using pexora::test::ProgressRecorder;

// The stand-in's calls, kept where its plain entry points can reach them.
struct Calls {
    int inits = 0, execs = 0, ends = 0;
    int failingExec = -1;
    ColourStatus execStatus = COLOUR_OK;
    std::int32_t width = 0;
};
Calls calls;

ColourStatus fakeInit(const ConversionInit* init) noexcept {
    ++calls.inits;
    calls.width = init->width;
    return COLOUR_OK;
}
ColourStatus fakeExec(std::uint16_t* in, std::uint16_t* out) noexcept {
    const int call = calls.execs++;
    if (call == calls.failingExec) return calls.execStatus;
    std::copy(in, in + 3 * static_cast<std::size_t>(calls.width), out);
    return COLOUR_OK;
}
ColourStatus fakeEnd() noexcept {
    ++calls.ends;
    return COLOUR_OK;
}
std::uint8_t threeChannels() noexcept { return 3; }

class ColourJob : public ::testing::Test {
protected:
    void SetUp() override {
        calls = Calls{};
        fixtures::configureSimulatedScanner(home_, 8, "holder=strip&warmup=0&motion=0&calibration=done&pattern=ramp&noise=0&dust=0");
        DeviceLayerApi api;
        ASSERT_NO_FATAL_FAILURE(fixtures::loadRealStack(sim_, api));
        api.colourInit = fakeInit;
        api.colourExec = fakeExec;
        api.colourEnd = fakeEnd;
        api.colourInputChannels = threeChannels;
        api.colourOutputChannels = threeChannels;
        ASSERT_NO_FATAL_FAILURE(fixtures::openSession(api, library_));
        HostImageAbility sizes{};
        ASSERT_EQ(library_->getImageAbility(0, FILM_FORMAT_35MM, &sizes), 0);
        resolution_ = sizes.fullSize.resolution;
    }
    void TearDown() override { fixtures::closeSession(library_, sim_, ledger_); }
    StatusCode act(ActionCode action, ScanJobParams& params, ProgressRecorder& host) {
        ActionRequest request{action, &params, nullptr, 0};
        host.attachTo(request);
        return library_->action(0, &request);
    }

    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    platform::Module sim_;
    std::unique_ptr<ScannerLibrary> library_;
    std::int16_t resolution_ = 0;
};

ScanJobParams colourMatched(std::int32_t colorSpace, std::int16_t resolution) {
    ScanJobParams p = fixtures::finalScan(100, 200, 48, 40, resolution);
    p.options = SCAN_OPTION_COLOR_MATCHING | SCAN_OPTION_TONE_TABLES;
    p.colorSpace = colorSpace;
    p.monitorProfile = "/profiles/monitor.icc";
    return p;
}

// A job converts every line once between one start and one end; colorSpace 16 starts nothing.
TEST_F(ColourJob, AJobConvertsEachLineOnceBetweenOneStartAndOneEnd) {
    ScanJobParams p = colourMatched(17, resolution_);
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_SCAN, p, host), STATUS_OK);
    EXPECT_EQ(calls.inits, 1);
    EXPECT_EQ(calls.execs, 40);
    EXPECT_EQ(calls.ends, 1);

    calls = Calls{};
    ScanJobParams off = colourMatched(COLOR_SPACE_NO_MATCHING, resolution_);
    ProgressRecorder plain;
    ASSERT_EQ(act(ACTION_SCAN, off, plain), STATUS_OK);
    EXPECT_EQ(calls.inits + calls.execs + calls.ends, 0);
}

// The third line failing ends the job with the mapped status: no block reaches the host, the
// conversion is ended once, after the workers.
TEST_F(ColourJob, AConversionFailingOnTheThirdLineEndsTheJobWithItsMappedStatus) {
    calls.failingExec = 2;
    calls.execStatus = COLOUR_READ_FAILED;
    ScanJobParams p = colourMatched(17, resolution_);
    ProgressRecorder host;
    EXPECT_EQ(act(ACTION_SCAN, p, host), STATUS_PROFILE_BROKEN);
    EXPECT_EQ(calls.inits, 1);
    EXPECT_EQ(calls.execs, 3);
    EXPECT_EQ(calls.ends, 1);
    for (const auto& call : host.calls()) EXPECT_FALSE(call.record.hasData);
}

} // namespace
} // namespace pexora::scanlib
