// The library scanner over the scripted scanner library: the device operations and their
// retries and waits on the manual clock, the set-up hook, the state queries, the model type,
// the progress texts and the preview sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "platform/clock.h"
#include "tests/support/host_services.h"

namespace pexora::core {
namespace {

using fixtures::MakeScannerInfo;
using fixtures::ScriptedScannerLibrary;

// Starts from zeros, so fields not named here, such as the detected film type, are 0 unless a test
// sets them.
ScannerState stateOf(std::int32_t deviceState, std::int32_t holderKind = HOLDER_STRIP, std::int32_t frames = 6) {
    ScannerState state{};
    state.deviceState = deviceState;
    state.holderKind = holderKind;
    state.frameCount = static_cast<std::uint16_t>(frames);
    return state;
}

// One scripted scanner in the ready state, with waits counted on the manual clock. A test queues
// the library's answers, calls the scanner object and then reads the recorded calls, the messages
// and the milliseconds slept.
class LibraryScannerTest : public ::testing::Test {
protected:
    ScriptedScannerLibrary library;
    CoreContext context;
    ScriptedMessages messages;
    platform::ManualClock clock;
    pexora::test::MemoryLedger ledger;
    // Declared after the ledger it refers to, so it is destroyed before it.
    pexora::test::LedgerScope ledgerScope{ledger};

    void SetUp() override {
        context.setMessageService(&messages);
        context.clock.put(clock);
        library.scanners = {MakeScannerInfo(8, "BrindlePRO", "1.02")};
        library.setState(stateOf(DEVICE_STATE_READY));
    }
    // Writes the model into the scripted library as well as into the info handed to the scanner,
    // so that both name the same model.
    std::unique_ptr<CLibraryScanner> open(std::int32_t model = 8) {
        library.scanners[0].modelType = model;
        return std::make_unique<CLibraryScanner>(context, ScriptedScannerLibrary::api(), 0, library.scanners[0],
                                                 pexora::test::hostCallbacks());
    }
    // Counts from the start of the test, so a test that makes the same action more than once takes
    // a count before and subtracts it.
    std::size_t actions(ActionCode code) const {
        std::size_t n = 0;
        for (const auto& call : library.calls()) n += call.name == "QFSAction" && call.action == code;
        return n;
    }
};

TEST_F(LibraryScannerTest, OpeningReadsTheScanFunctionsAndTheStateAndClosingFreesTheSession) {
    {
        // The inner block destroys the scanner before the ledger is read; looking at the ledger
        // while it was still open would count what the session holds.
        auto scanner = open();
        EXPECT_EQ(scanner->scanFunctions(), 0xFF);
        EXPECT_EQ(scanner->state().holderKind, HOLDER_STRIP);
        EXPECT_EQ(scanner->GetModelName(), "BrindlePRO");
        EXPECT_EQ(scanner->GetFirmwareVersion(), "1.02");
    }
    EXPECT_TRUE(ledger.clean()) << ledger.report();
}

TEST_F(LibraryScannerTest, EjectRetriesWhileBusyAndShowsAnyOtherFailure) {
    auto scanner = open();
    // 34 means busy and is asked again: three of them and a 0 make four calls, with no message for
    // the user.
    library.queueActionStatuses(ACTION_EJECT, {34, 34, 34, 0});
    EXPECT_EQ(scanner->Eject(), 0);
    EXPECT_EQ(actions(ACTION_EJECT), 4u);
    EXPECT_TRUE(messages.shown().empty());

    // The first answer is retried, the second is not: 49 ends the loop, is shown once and becomes
    // the result.
    library.queueActionStatuses(ACTION_EJECT, {34, 49});
    EXPECT_EQ(scanner->Eject(), 49);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9231);
}

// A scanner that stays busy or not ready is asked again once a second, and after the device wait
// limit the wait ends with the time-out message (status 3) instead of going on for ever.
TEST_F(LibraryScannerTest, WaitsForABusyScannerEndWithTheTimeOut) {
    auto scanner = open();
    ASSERT_TRUE(SetupModelTables(context, 8));
    // One call is made at once and one more after each wait, so a limit of ten poll intervals
    // would give 11 calls.
    const std::size_t polls = kDeviceWaitLimit / kStatePollMilliseconds + 1;
    // Counts up over the three waits below, because the messages of the earlier ones stay in the
    // list.
    std::size_t messagesSoFar = 0;
    const auto timedOut = [&](const char* what, std::size_t expectedCalls, std::size_t calls, std::uint64_t slept) {
        SCOPED_TRACE(what);
        EXPECT_EQ(calls, expectedCalls);
        EXPECT_EQ(slept, kDeviceWaitLimit);
        const auto shown = messages.shown();
        // The increment sits in the comparison, so each time-out has to add exactly one message.
        ASSERT_EQ(shown.size(), ++messagesSoFar);
        EXPECT_EQ(shown.back().stringId, 9063);
        EXPECT_EQ(shown.back().text, "Error = 3\n" + context.LoadString(9063));
    };

    // Fifty more busy answers than the calls expected, so the wait ends by its limit and not
    // because the queue ran out.
    library.queueActionStatuses(ACTION_EJECT, std::vector<std::int32_t>(polls + 50, STATUS_BUSY));
    auto before = actions(ACTION_EJECT);
    auto slept = clock.sleptMilliseconds();
    EXPECT_EQ(scanner->Eject(), STATUS_TIMEOUT);
    timedOut("eject", polls, actions(ACTION_EJECT) - before, clock.sleptMilliseconds() - slept);

    library.queueStateAnswers(std::vector<ScriptedScannerLibrary::StateAnswer>(polls + 50, {STATUS_BUSY, stateOf(DEVICE_STATE_BUSY)}));
    before = library.count("QFSGetState");
    slept = clock.sleptMilliseconds();
    // True even after the time-out: running out of time is shown to the user but does not make
    // Initialize fail.
    EXPECT_TRUE(scanner->Initialize());
    timedOut("initialise", polls, library.count("QFSGetState") - before, clock.sleptMilliseconds() - slept);

    // A standing state and not a queue, so the scanner would stay busy for as long as it was
    // asked.
    library.setState(stateOf(DEVICE_STATE_BUSY));
    before = library.count("QFSGetState");
    slept = clock.sleptMilliseconds();
    // The last state read is returned, so a caller sees from BUSY that the wait did not succeed.
    EXPECT_EQ(scanner->WaitUntilIdle(true), DEVICE_STATE_BUSY);
    timedOut("idle", polls, library.count("QFSGetState") - before, clock.sleptMilliseconds() - slept);
}

TEST_F(LibraryScannerTest, SettingUpRunsTheHookOnceWithoutRepeatingTheAction) {
    auto scanner = open();
    int hookRuns = 0;
    bool busyInHook = false;
    scanner->SetSetupHook([&] {
        ++hookRuns;
        // Read inside the hook, to show that the hook runs while the action still counts as under
        // way. Code in the hook therefore has to expect a busy scanner.
        busyInHook = scanner->actionBusy();
    });
    library.queueActionStatuses(ACTION_MOVE_TO_FRAME, {45});
    // Status 45 runs the hook and then makes Rewind false; the single call counted below shows
    // that the action is not sent again.
    EXPECT_FALSE(scanner->Rewind(nullptr));
    EXPECT_EQ(hookRuns, 1);
    EXPECT_TRUE(busyInHook);
    EXPECT_FALSE(scanner->actionBusy());
    EXPECT_EQ(actions(ACTION_MOVE_TO_FRAME), 1u);
    EXPECT_TRUE(messages.shown().empty()) << "45 fails without a message";
    const auto calls = library.calls();
    // Rewind is a move to frame 0. The iterator is used without a check, which relies on the one
    // action counted above.
    EXPECT_EQ(std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.name == "QFSAction"; })->frame, 0);
}

TEST_F(LibraryScannerTest, AnActionCarriesItsJobToTheLibraryAndItsCallbackHearsTheProgress) {
    auto scanner = open();
    ScanJobParams job{};
    job.filmFormat = FILM_FORMAT_645;
    job.frameNumber = 3;
    job.options = SCAN_OPTION_AE_AREA | SCAN_OPTION_GEM;
    ProgressInfo report{};
    report.phase = PHASE_EXPOSURE;
    // Two reports are queued for the next action, so the callback has to be heard twice.
    library.reportDuringNextAction({report, report});
    // Static because a lambda that is passed as a plain function pointer cannot capture a local;
    // it is set to 0 separately so that a repeated run of the test starts afresh.
    static int reports;
    reports = 0;
    ActionRequest request{ACTION_PRESCAN, &job, [](std::int32_t, void*, intptr_t) {
        ++reports;
        return 0;
    }, 7};
    EXPECT_EQ(scanner->DoAction(request), 0);
    EXPECT_EQ(reports, 2);
    const auto calls = library.calls();
    const auto action = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.name == "QFSAction"; });
    ASSERT_NE(action, calls.end());
    // The parameters are optional in the recorded call, so they have to be there before the fields
    // are read.
    ASSERT_TRUE(action->params.has_value());
    EXPECT_EQ(action->params->filmFormat, FILM_FORMAT_645);
    EXPECT_EQ(action->params->frameNumber, 3);
    EXPECT_EQ(action->params->options, static_cast<std::uint32_t>(SCAN_OPTION_AE_AREA | SCAN_OPTION_GEM));
}

TEST_F(LibraryScannerTest, InitialisationPollsTheStateAtMostOncePerSecondUntilReady) {
    auto scanner = open();
    ASSERT_TRUE(SetupModelTables(context, 8));
    // Status 33 with a not-ready state and 34 with a busy one are both waited out, a second each;
    // the fourth answer ends the wait without a sleep.
    library.queueStateAnswers({{33, stateOf(DEVICE_STATE_NOT_READY)},
                               {33, stateOf(DEVICE_STATE_NOT_READY)},
                               {34, stateOf(DEVICE_STATE_BUSY)},
                               {0, stateOf(DEVICE_STATE_READY)}});
    // Opening the scanner has read the state already, so only the calls from here on are counted.
    const auto before = library.count("QFSGetState");
    const auto slept = clock.sleptMilliseconds();
    EXPECT_TRUE(scanner->Initialize());
    EXPECT_EQ(library.count("QFSGetState") - before, 4u);
    EXPECT_EQ(clock.sleptMilliseconds() - slept, 3000u) << "three polls waited out, the last one not";
    EXPECT_TRUE(messages.shown().empty());

    // A failed initialisation is shown; 41 and 42 make Initialize false.
    library.queueActionStatuses(ACTION_INITIALIZE, {12, 41});
    EXPECT_TRUE(scanner->Initialize());
    EXPECT_FALSE(scanner->Initialize());
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[0].stringId, 9044);
    EXPECT_EQ(messages.shown()[1].stringId, 9037);
}

TEST_F(LibraryScannerTest, AScannerStillWarmingUpIsWaitedForAndThenInitialised) {
    auto scanner = open();
    ASSERT_TRUE(SetupModelTables(context, 8));
    // Status 33 from the action itself leads to a wait and a second try, which is why two actions
    // are counted below.
    library.queueActionStatuses(ACTION_INITIALIZE, {33, 0});
    library.queueStateAnswers({{33, stateOf(DEVICE_STATE_NOT_READY)},
                               {33, stateOf(DEVICE_STATE_NOT_READY)},
                               {0, stateOf(DEVICE_STATE_READY)},
                               {0, stateOf(DEVICE_STATE_READY)}});
    const auto slept = clock.sleptMilliseconds();
    EXPECT_TRUE(scanner->Initialize());
    EXPECT_TRUE(messages.shown().empty()) << "a cold scanner is no error";
    EXPECT_EQ(actions(ACTION_INITIALIZE), 2u);
    // The two not-ready answers cost a second each, the two ready ones nothing.
    EXPECT_EQ(clock.sleptMilliseconds() - slept, 2000u);
}

TEST_F(LibraryScannerTest, OnlyTypes4_8And9AreInitialised) {
    struct Case {
        std::int32_t model;
        bool initialised;
    };
    // Model 3 stands for type 4 here, since a scanner of model 3 reports itself as type 4.
    for (const Case c : {Case{3, true}, Case{8, true}, Case{9, true}, Case{6, false}, Case{7, false}}) {
        SCOPED_TRACE(c.model);
        auto scanner = open(c.model);
        // Set up from the type the scanner reports and not from c.model, so model 3 gets the
        // tables of type 4.
        ASSERT_TRUE(SetupModelTables(context, scanner->GetModelType()));
        const auto before = actions(ACTION_INITIALIZE);
        // Types that are not initialised still give true, so a caller cannot read from the result
        // whether the action was sent.
        EXPECT_TRUE(scanner->Initialize());
        EXPECT_EQ(actions(ACTION_INITIALIZE) - before, c.initialised ? 1u : 0u);
    }
}

TEST_F(LibraryScannerTest, AModel3ScannerRunsAsType4) {
    auto scanner = open(3);
    EXPECT_EQ(scanner->GetModelType(), 4);
    EXPECT_EQ(context.modelConfig.ScannerType, 4);
    // Asked a second time to show that the 3 is turned into 4 once and the answer then stays.
    EXPECT_EQ(scanner->GetModelType(), 4);
    EXPECT_EQ(scanner->scanFunctions(), 0xDF);
}

// The queued failure 12 changes nothing for the caller: LockOptics still gives true and no message
// appears, unlike Initialize, which shows the same status.
TEST_F(LibraryScannerTest, LockOpticsRefreshesAroundTheActionAndShowsNothing) {
    auto scanner = open();
    library.queueActionStatuses(ACTION_LOCK_OPTICS, {12});
    const auto before = library.count("QFSGetState");
    EXPECT_TRUE(scanner->LockOptics());
    EXPECT_EQ(actions(ACTION_LOCK_OPTICS), 1u);
    EXPECT_EQ(library.count("QFSGetState") - before, 3u);   // before, inside DoAction, after
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(LibraryScannerTest, StateQueriesKeepOnlyKnownHoldersAndWaitOutABusyScanner) {
    auto scanner = open();
    library.setState(stateOf(DEVICE_STATE_READY, HOLDER_APS, 25));
    EXPECT_EQ(scanner->GetHolderKind(), HOLDER_APS);
    EXPECT_EQ(scanner->GetFrameCount(), 25);
    // 9 is not a holder kind the scanner object knows, so it is reported as no holder and not
    // passed on.
    library.setState(stateOf(DEVICE_STATE_READY, 9));
    EXPECT_EQ(scanner->GetHolderKind(), HOLDER_NONE);

    // Either sign of being busy is enough to wait: the first answer has status 0 with a busy
    // state, the second status 34 with a ready state. Only the third is good on both counts, so
    // two seconds pass.
    library.queueStateAnswers({{0, stateOf(DEVICE_STATE_BUSY)}, {34, stateOf(DEVICE_STATE_READY)},
                               {0, stateOf(DEVICE_STATE_READY)}});
    const auto slept = clock.sleptMilliseconds();
    EXPECT_EQ(scanner->WaitUntilIdle(true), DEVICE_STATE_READY);
    EXPECT_EQ(clock.sleptMilliseconds() - slept, 2000u);
    library.setState(stateOf(DEVICE_STATE_BUSY));
    // With false the busy state is returned as it is, where true would wait for it to change.
    EXPECT_EQ(scanner->WaitUntilIdle(false), DEVICE_STATE_BUSY);
}

TEST_F(LibraryScannerTest, QueriesDuringThisObjectsActionDoNotCallTheLibrary) {
    auto scanner = open();
    library.setState(stateOf(DEVICE_STATE_READY, HOLDER_SLIDE, 4));
    // Asked before the action starts, so the object already holds the slide holder's state that it
    // answers from below.
    ASSERT_EQ(scanner->GetHolderKind(), HOLDER_SLIDE);
    // Has to come before the thread starts, or Eject could be over before the queries are made.
    library.holdActions();
    std::thread worker([&] { scanner->Eject(); });
    // From here on the worker is known to be inside the library's action, so the checks do not
    // depend on how the threads are timed.
    library.waitUntilHeld();
    EXPECT_TRUE(scanner->actionBusy());
    const auto before = library.count("QFSGetState");
    EXPECT_EQ(scanner->GetHolderKind(), HOLDER_SLIDE);
    // Answers at once from the last state read, even when told to wait. Waiting here would hang,
    // since the action is released only further down.
    EXPECT_EQ(scanner->WaitUntilIdle(true), DEVICE_STATE_READY);
    EXPECT_EQ(library.count("QFSGetState"), before);
    // Must come before the join, which would otherwise wait for an action that is still held.
    library.release();
    worker.join();
    EXPECT_FALSE(scanner->actionBusy());
}

TEST_F(LibraryScannerTest, ProgressTextsByPhaseAndFilm) {
    auto scanner = open();
    struct Case {
        ScanPhase phase;
        FilmFormatCode format;
        const char* text;
    };
    // Scanning, exposure and focus name the frame for 35 mm film and leave it out for the slide
    // feeder; the other phases have one text without a number. A phase with no text, such as 9,
    // gives an empty string.
    const Case cases[] = {
        {PHASE_IDLE, film::k35mm, "IDLE"},
        {PHASE_SETUP, film::k35mm, "セットアップ中です"},
        {PHASE_SCANNING, film::k35mm, "3/6コマ目をスキャンしています"},
        {PHASE_SCANNING, film::kSlideFeeder, "スキャンしています"},
        {PHASE_EXPOSURE, film::k35mm, "3/6コマ目　露出調整しています"},
        {PHASE_EXPOSURE, film::kSlideFeeder, "露出調整しています"},
        {PHASE_FOCUS, film::k35mm, "3/6コマ目　フォーカス調整しています"},
        {PHASE_FOCUS, film::kSlideFeeder, "フォーカス調整しています"},
        {PHASE_FRAME_ADVANCE, film::k35mm, "コマ送りをしています"},
        {PHASE_HOME_POSITION, film::k35mm, "HOMEPOSITION"},
        {PHASE_INITIAL_LOAD, film::k35mm, "InitialLoad"},
        {PHASE_BUSY, film::k35mm, "BUSY"},
        {9, film::k35mm, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text depends on the current film and not on the report alone, so the film is set
        // anew for each case.
        context.SetCurrentFilm(c.format, film::kWithoutGlass, film::kColourPositive);
        ProgressInfo info{};
        info.phase = c.phase;
        info.frameNumber = 3;
        info.frameCount = 6;
        EXPECT_EQ(scanner->GetProgressText(info), c.text);
    }
}

TEST_F(LibraryScannerTest, PreviewSizesAreTurnedAndHalvedForType8) {
    // Width and height change places: 1200 x 800 becomes 800 x 1200, and 240 x 160 becomes 160 x
    // 240. With true GetGuiImageSize also halves the preview, to 400 x 600.
    library.ability.prescanSize = {1200, 800, 300, {}};
    library.ability.indexSize = {240, 160, 60, {}};
    auto scanner = open(8);
    ASSERT_TRUE(SetupModelTables(context, 8));
    EXPECT_EQ(scanner->GetIndexImageSize(film::k35mm), (Size{160, 240}));
    EXPECT_EQ(scanner->GetPreviewImageSize(film::k35mm), (Size{800, 1200}));
    EXPECT_EQ(scanner->GetGuiImageSize(film::k35mm, true), (Size{400, 600}));
    EXPECT_EQ(scanner->GetGuiImageSize(film::k35mm, false), (Size{800, 1200}));
    context.GetPreferences().Word(pref::kSmallPreviews) = 0;
    EXPECT_EQ(scanner->GetPreviewResolution(film::k35mm), 300);
    // With small previews chosen the resolution halves along with the size, from 300 to 150.
    context.GetPreferences().Word(pref::kSmallPreviews) = 1;
    EXPECT_EQ(scanner->GetPreviewResolution(film::k35mm), 150);
    // Halving drops the remainder, 7 to 3 and 9 to 4, so going to the GUI and back can lose a
    // pixel: 7 becomes 3 and then 6.
    EXPECT_EQ(scanner->ToGuiSize(7, 9), (Size{3, 4}));
    EXPECT_EQ(scanner->FromGuiScale(3), 6);
    EXPECT_EQ(scanner->GetIndexThumbnailSize(film::kAps), (Size{105, 60}));
    EXPECT_EQ(scanner->GetIndexThumbnailSize(film::k35mm), (Size{105, 70}));

    // The scanner object is still the one opened as model 8; the scale follows the tables in the
    // context, so it changes with them to one to one.
    ASSERT_TRUE(SetupModelTables(context, 9));
    EXPECT_EQ(scanner->ToGuiSize(7, 9), (Size{7, 9}));
    EXPECT_EQ(scanner->FromGuiScale(3), 3);
}

TEST_F(LibraryScannerTest, StripFormatsAndOutputDepthFollowTablesAndPreferences) {
    auto scanner = open(8);
    ASSERT_TRUE(SetupModelTables(context, 8));
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    EXPECT_TRUE(scanner->IsStripHolder());
    // Goes by the format passed in, while IsStripHolder goes by the current film.
    EXPECT_TRUE(scanner->IsStripFormat(film::kAps));
    EXPECT_FALSE(scanner->IsStripFormat(film::kB645));
    context.SetCurrentFilm(film::kSlideFeeder, film::kWithoutGlass, film::kColourPositive);
    // The slide feeder is no strip, yet its frames are numbered, so the two questions cannot stand
    // in for each other.
    EXPECT_FALSE(scanner->IsStripHolder());
    EXPECT_TRUE(scanner->HasNumberedFrames());
    // Modes 1 and 2 give 16 bits, 0 and 3 give 8, so the depth does not rise with the mode number.
    for (auto [mode, depth] : {std::pair{0, 8}, {1, 16}, {2, 16}, {3, 8}}) {
        context.GetPreferences().Word(pref::kCaptureMode) = mode;
        EXPECT_EQ(scanner->GetOutputBitDepth(), depth) << mode;
    }
    // Replaces the state after the scanner was opened; the film type expected below is not in the
    // state that opening read, where that field was 0.
    ScannerState aps = stateOf(DEVICE_STATE_READY, HOLDER_APS, 25);
    aps.detectedFilmType = FILM_MODE_COLOUR_NEGATIVE;
    library.setState(aps);
    EXPECT_EQ(scanner->GetDetectedFilmType(true), film::kColourNegative);
}

} // namespace
} // namespace pexora::core
