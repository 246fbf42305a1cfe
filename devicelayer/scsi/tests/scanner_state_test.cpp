// The state query and the actions of the SCSI driver against the simulated scanners.
#include "devicelayer/scsi/tests/scsi_bench.h"

namespace pexora::devicelayer::test {
namespace {

struct HolderCase {
    const char* endpoint;
    std::int32_t model;
    HolderKind holder;
    std::uint16_t frames;
    std::int32_t filmType;
};

class StateQuery : public ScsiBench, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(StateQuery, ReportsHolderFramesAndFilm) {
    const HolderCase& c = GetParam();
    Open(c.endpoint, c.model);
    BringUp();
    ScannerState state{};
    state.frameCount = 77;
    ASSERT_EQ(scanner_->GetState(&state), STATUS_OK);
    EXPECT_EQ(state.deviceState, DEVICE_STATE_READY);
    EXPECT_EQ(state.holderKind, c.holder);
    EXPECT_EQ(state.frameCount, c.frames);
    EXPECT_EQ(state.detectedFilmType, c.filmType);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, StateQuery,
    ::testing::Values(HolderCase{"sim:model3?holder=strip&warmup=0", 3, HOLDER_STRIP, 6, 0},
                      HolderCase{"sim:model8?holder=slide&warmup=0", 8, HOLDER_SLIDE, 4, 0},
                      HolderCase{"sim:model8?holder=medium&warmup=0", 8, HOLDER_MEDIUM, 1, 0},
                      HolderCase{"sim:model3?holder=aps&aps=15&film=pos&warmup=0", 3, HOLDER_APS, 15, 5},
                      HolderCase{"sim:model3?holder=aps&aps=25&film=mono&warmup=0", 3, HOLDER_APS, 25, 10},
                      // The feeder leaves the frame count as it was.
                      HolderCase{"sim:model8?holder=feeder&frames=3&warmup=0", 8, HOLDER_SLIDE_FEEDER, 77, 0},
                      HolderCase{"sim:model3?holder=none&warmup=0", 3, HOLDER_NONE, 6, 0}),
    [](const auto& info) {
        const std::string endpoint = info.param.endpoint;
        const auto holder = endpoint.find("holder=") + 7;
        return "model" + std::to_string(info.param.model) + "_" + endpoint.substr(holder, endpoint.find('&') - holder) + "_" +
               std::to_string(info.param.frames);
    });

TEST_F(ScsiBench, WarmUpIsNotReadyThenReady) {
    Open("sim:model8?holder=strip&warmup=12", 8);
    ScannerState state{};
    EXPECT_EQ(scanner_->GetState(&state), STATUS_NOT_READY);
    EXPECT_EQ(state.deviceState, DEVICE_STATE_NOT_READY);
    EXPECT_EQ(Action(ACTION_INITIALIZE), STATUS_NOT_READY);
    int polls = 0;
    while ((scanner_->GetState(&state) != STATUS_OK || state.deviceState != DEVICE_STATE_READY) && ++polls < 20) {}
    EXPECT_LT(polls, 20);
    EXPECT_EQ(state.deviceState, DEVICE_STATE_READY);
    EXPECT_EQ(Action(ACTION_INITIALIZE), STATUS_OK);
}

// The holder page counts only as a whole, good answer: a busy device is asked again, and any
// other failure is the state query's answer instead of "no holder" or the cleared page's
// medium-format code.
TEST_F(ScsiBench, AFailedHolderReadIsRetriedOrReportedNeverDecoded) {
    struct Case { const char* fault; std::int32_t status; HolderKind holder; int holderReads; };
    const Case cases[] = {
        {"MODE_SENSE#2 -> status=busy", STATUS_OK, HOLDER_STRIP, 2},
        {"MODE_SENSE#2 -> sense=lamp-overcurrent", STATUS_LAMP_OVERCURRENT, HOLDER_NONE, 1},
        {"MODE_SENSE#2 -> srb-error", STATUS_FAILED, HOLDER_NONE, 1},
        {"MODE_SENSE#2 -> transport-failure", STATUS_FAILED, HOLDER_NONE, 1},
        {"MODE_SENSE#2 -> srb=timeout", STATUS_FAILED, HOLDER_NONE, 1},
        {"MODE_SENSE#2 -> short=7", STATUS_FAILED, HOLDER_NONE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Open("sim:model3?holder=strip&warmup=0&busy=status", 3);
        BringUp();
        const std::size_t before = LogLines().size();
        ASSERT_TRUE(Inject(c.fault));  // the state query's second page read is the holder page
        ScannerState state{};
        state.holderKind = HOLDER_NONE;
        EXPECT_EQ(scanner_->GetState(&state), c.status);
        if (c.status == STATUS_OK) { EXPECT_EQ(state.holderKind, c.holder); }
        const auto lines = LogLines();
        const auto reads = Only(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                                "MODE_SENSE [1A 10 24 00 09 00]");
        EXPECT_EQ(static_cast<int>(reads.size()), c.holderReads);
        TearDown();
        SetUp();
    }
}

// Just switched on and given a holder: the ready check and the ready page answer with their
// attentions (nothing about readiness), so the scanner looks idle, but it is warming up and
// answers the holder page busy for longer than the short wait. That is a busy scanner, not a
// failed query; the next query finds it warming up.
TEST_F(ScsiBench, AHolderPageBusyPastTheShortWaitReportsABusyScanner) {
    Open("sim:model8?holder=strip&warmup=40", 8);
    ASSERT_TRUE(World("holder=slide"));
    ScannerState state{};
    state.holderKind = HOLDER_REPORT_CHANGE;
    EXPECT_EQ(scanner_->GetState(&state), STATUS_HOLDER_CHANGED);
    EXPECT_EQ(state.deviceState, DEVICE_STATE_BUSY);
    EXPECT_EQ(state.holderKind, HOLDER_NONE) << "the busy page is not decoded";
    const auto lines = LogLines();
    EXPECT_GT(Only(lines, "MODE_SENSE [1A 10 24 00 09 00]").size(), 1u) << "the busy page is asked again first";
    state = ScannerState{};
    EXPECT_EQ(scanner_->GetState(&state), STATUS_NOT_READY);
    EXPECT_EQ(state.deviceState, DEVICE_STATE_NOT_READY);
}

// A holder pushed in just before the holder page is read: its attention answers that read. The
// query that did not ask reads the page again and keeps the change for the query that asks.
TEST_F(ScsiBench, AHolderChangeArrivingOnTheHolderPageIsKeptForTheQueryThatAsks) {
    Open("sim:model8?holder=strip&warmup=0", 8);
    BringUp();
    bool pushed = false;
    BeforeNextHolderRead([this] { return World("holder=slide"); }, pushed);
    ScannerState plain{};
    EXPECT_EQ(scanner_->GetState(&plain), STATUS_OK);
    EXPECT_EQ(plain.holderKind, HOLDER_SLIDE);
    ASSERT_TRUE(pushed);
    ScannerState asking{};
    asking.holderKind = HOLDER_REPORT_CHANGE;
    EXPECT_EQ(scanner_->GetState(&asking), STATUS_HOLDER_CHANGED);
    EXPECT_EQ(asking.holderKind, HOLDER_SLIDE);
}

// The ready page answered busy without its data tells nothing about readiness: an idle-looking
// scanner is asked again within the short wait, and one still busy after it is a busy scanner,
// not a failed query. Both busy forms: the BUSY status, and the check condition of a device
// becoming ready.
TEST_F(ScsiBench, AReadyPageBusyWithoutItsDataIsAskedAgainOrReportsABusyScanner) {
    struct Case { const char* busyForm; const char* fault; std::int32_t state; HolderKind holder; bool readyPageAgain; };
    const Case cases[] = {
        {"&busy=status", "MODE_SENSE#1 -> status=busy", DEVICE_STATE_READY, HOLDER_STRIP, true},
        {"", "MODE_SENSE#1 -> status=busy", DEVICE_STATE_READY, HOLDER_STRIP, true},
        {"&busy=status", "MODE_SENSE#* -> status=busy", DEVICE_STATE_BUSY, HOLDER_NONE, true},
        {"", "MODE_SENSE#* -> status=busy", DEVICE_STATE_BUSY, HOLDER_NONE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + c.busyForm);
        Open(std::string("sim:model8?holder=strip&warmup=0") + c.busyForm, 8);
        BringUp();
        const std::size_t before = LogLines().size();
        ASSERT_TRUE(Inject(c.fault));  // the state query's first page read is the ready page
        ScannerState state{};
        state.holderKind = HOLDER_NONE;
        EXPECT_EQ(scanner_->GetState(&state), STATUS_OK);
        EXPECT_EQ(state.deviceState, c.state);
        EXPECT_EQ(state.holderKind, c.holder) << "a busy holder page is not decoded";
        const auto lines = LogLines();
        const auto reads = Only(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                                "MODE_SENSE [1A 10 28");
        EXPECT_EQ(reads.size() > 1, c.readyPageAgain);
        TearDown();
        SetUp();
    }
    // The initialise's ready check the same way: a page that comes after the short wait is read,
    // and a device still busy after it answers busy, not a failure.
    for (const auto& [fault, expected] : {std::pair{"MODE_SENSE#1 -> status=busy", STATUS_OK},
                                          std::pair{"MODE_SENSE#* -> status=busy", STATUS_BUSY}}) {
        SCOPED_TRACE(fault);
        Open("sim:model8?holder=strip&warmup=0&busy=status", 8);
        ASSERT_TRUE(Inject(fault));
        EXPECT_EQ(Action(ACTION_INITIALIZE), expected);
        TearDown();
        SetUp();
    }
}

TEST_F(ScsiBench, BusyDeviceIsReportedAfterAPause) {
    Open("sim:model3?holder=strip&warmup=0", 3);
    BringUp();
    ASSERT_TRUE(Inject("TEST_UNIT_READY -> status=busy"));
    const auto slept = manual_.sleptMilliseconds();
    ScannerState state{};
    scanner_->GetState(&state);
    EXPECT_EQ(state.deviceState, DEVICE_STATE_BUSY);
    EXPECT_EQ(manual_.sleptMilliseconds() - slept, 100u);
}

TEST_F(ScsiBench, HolderChangeIsReportedOnceToTheQueryThatAsks) {
    Open("sim:model8?holder=strip&warmup=0", 8);
    BringUp();
    ASSERT_TRUE(World("holder=slide"));
    ScannerState plain{};
    EXPECT_EQ(scanner_->GetState(&plain), STATUS_OK);   // seen, not reported
    EXPECT_EQ(plain.holderKind, HOLDER_SLIDE);
    ExpectOneHolderChangeReported(HOLDER_SLIDE);
}

TEST_F(ScsiBench, StripFrameMoveSelectsThePositionAndWaits) {
    Open("sim:model3?holder=strip&warmup=0&motion=5", 3);
    BringUp();
    std::int16_t frame = 4;
    ASSERT_EQ(Action(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK);
    auto profile = CreateScsiModelProfile(3);
    EXPECT_EQ(ModeData(DevicePage(scsi::PAGE_HOLDER), 0), profile->FramePosition(4, HOLDER_STRIP) & 0xFF);
    // The ready wait ran until the motion ended: the device answers ready at once now.
    EXPECT_EQ(scsi::ScsiCommands(&ExecCommand, 0).TestUnitReady(), STATUS_OK);
    EXPECT_EQ(Action(ACTION_HOME), STATUS_OK);
    EXPECT_EQ(scanner_->positionState(), 0);
}

// A holder pushed in as a frame move reads the holder page: the attention answers that read. The
// move goes on to the frame of the holder now in place, and the change waits for the state query
// that asks, once.
TEST_F(ScsiBench, AHolderChangeArrivingOnAFrameMovesHolderReadIsKeptAndTheMoveGoesOn) {
    Open("sim:model8?holder=strip&warmup=0", 8);
    BringUp();
    bool pushed = false;
    BeforeNextHolderRead([this] { return World("holder=slide"); }, pushed);
    std::int16_t frame = 3;
    EXPECT_EQ(Action(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK);
    ASSERT_TRUE(pushed);
    gLink.beforeCommand = nullptr;
    auto profile = CreateScsiModelProfile(8);
    EXPECT_EQ(ModeData(DevicePage(scsi::PAGE_HOLDER), 0), profile->FramePosition(3, HOLDER_SLIDE) & 0xFF);
    ExpectOneHolderChangeReported(HOLDER_SLIDE);
}

TEST_F(ScsiBench, ApsLoadsOnFirstMoveAndRewindsForFrameZero) {
    Open("sim:model3?holder=aps&aps=25&warmup=0", 3);
    BringUp();
    std::int16_t frame = 3;
    ASSERT_EQ(Action(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK);
    const auto selects = Only(LogLines(), "MODE_SELECT");
    ASSERT_GE(selects.size(), 2u);
    EXPECT_EQ(ModeData(DevicePage(scsi::PAGE_APS), 0), 3);
    frame = 0;
    ASSERT_EQ(Action(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK);
    EXPECT_EQ(ModeData(DevicePage(scsi::PAGE_APS), 0), 0);
    // Rewound: the film is back in the cartridge, so page 0x20 reports it unloaded again.
    std::array<std::uint8_t, scsi::kModeBufferLength> list{};
    EXPECT_EQ(scsi::ScsiCommands(&ExecCommand, 0).ModeSense(scsi::PAGE_APS, list), STATUS_CODE_46);
}

TEST_F(ScsiBench, FeederBringsSlidesUntilItRunsEmpty) {
    Open("sim:model8?holder=feeder&frames=2&warmup=0", 8);
    BringUp();
    std::int16_t frame = 1;
    for (int slide = 1; slide <= 2; ++slide) {
        ASSERT_EQ(Action(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK) << slide;
        EXPECT_TRUE(scanner_->feederLoaded());
        EXPECT_EQ(ModeData(DevicePage(scsi::PAGE_FEEDER), 1), slide);
        // A second move while a slide is in place keeps it.
        ASSERT_EQ(Action(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK);
        EXPECT_EQ(ModeData(DevicePage(scsi::PAGE_FEEDER), 1), slide);
        ASSERT_EQ(Action(ACTION_BASE_FINISH), STATUS_OK);
        EXPECT_FALSE(scanner_->feederLoaded());
    }
    EXPECT_EQ(Action(ACTION_MOVE_TO_FRAME, &frame), STATUS_SCAN_ENDED);
    EXPECT_FALSE(scanner_->feederLoaded());
}

TEST_F(ScsiBench, LockOpticsEjectsFirstAndIgnoresTheHolderChange) {
    Open("sim:model3?holder=strip&warmup=0", 3);
    BringUp();
    const std::size_t before = LogLines().size();
    ASSERT_EQ(Action(ACTION_LOCK_OPTICS), STATUS_OK);
    const auto lines = LogLines();
    std::vector<std::string> names;
    for (std::size_t i = before; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string n, name;
        in >> n >> name;
        if (name != "TEST_UNIT_READY" && name != "MODE_SENSE") names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"OBJECT_POSITION", "OBJECT_POSITION", "MODE_SELECT", "MODE_SELECT"}));
    // The unload changed the holder; the ready wait after it said so and the lock went on.
    EXPECT_NE(lines[before + 1].find("CHECK sense 6/28/00"), std::string::npos) << lines[before + 1];
    auto profile = CreateScsiModelProfile(3);
    EXPECT_EQ(ModeData16(DevicePage(scsi::PAGE_RESOLUTION_FOCUS), 2), profile->GetLockFocusValue());
}

// Models 5 and 6 get the class without a profile: what needs one answers 1 without a command;
// the rest works as for the others.
std::int32_t ModelFiveInfo(std::int32_t, ScannerInfo* info) noexcept {
    *info = ScannerInfo{};
    info->modelType = MODEL_ORVALE;
    return 0;
}

TEST_F(ScsiBench, ModelWithoutProfileRefusesWhatNeedsOne) {
    Open("sim:model3?holder=strip&warmup=0", 3);
    BringUp();
    TransportBinding modelFive;
    modelFive.execCommand = &ExecCommand;
    modelFive.getScannerInfo = &ModelFiveInfo;
    ScsiScanner scanner(host_, 0, modelFive, &clock_);
    ASSERT_EQ(scanner.AllocBuffers(), 0);
    const int sent = gLink.commands;
    std::int16_t frame = 1;
    EXPECT_EQ(scanner.MoveToFrame({ACTION_MOVE_TO_FRAME, &frame, nullptr, 0}), STATUS_FAILED);
    EXPECT_EQ(scanner.LockOptics(), STATUS_FAILED);
    BaseScanParams p{};
    p.scanKind = SCAN_KIND_COLOUR;
    EXPECT_EQ(scanner.BaseScan({ACTION_BASE_SCAN, &p, [](std::int32_t, void*, std::intptr_t) { return 0; }, 0}),
              STATUS_FAILED);
    ScannerExtInfo ext{};
    EXPECT_EQ(scanner.GetExtInfo(&ext), STATUS_FAILED);
    EXPECT_EQ(scanner.Calibrate(), STATUS_FAILED);
    EXPECT_EQ(gLink.commands, sent);
    ScannerState state{};
    EXPECT_EQ(scanner.GetState(&state), STATUS_OK);
    EXPECT_EQ(state.holderKind, HOLDER_STRIP);
    EXPECT_EQ(scanner.Eject(), STATUS_OK);
}

} // namespace
} // namespace pexora::devicelayer::test
