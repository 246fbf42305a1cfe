// Sessions and action dispatch over a scripted device layer, with the real kits, the real model
// data file and the host's ledger.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "scanlib/core/session/scanner_library.h"
#include "scanlib_test_home.h"
#include "scripted_device_layer.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using test::LedgerScope;
using test::MemoryLedger;
using test::ProgressRecorder;
using fixtures::ScriptedDeviceLayer;
using fixtures::TestHome;
using State = ScriptedDeviceLayer::StateAnswer;

// Checks the session table and the action dispatch from the caller's side. A test sets the answers
// of the scripted device layer, opens a session, calls the library and then compares status codes,
// call counters, the ledger and the model file on disk. The fixture initialises the library on a
// manual clock, so waits can be measured without taking real time. Tests that open a session close
// it again before they end.
class ScannerLibraryTest : public testing::Test {
protected:
    // The clock goes in before libInit so that no wait runs on real time. A fatal ASSERT cannot be
    // used in a constructor, so a failed initialisation marks the test as failed but still lets
    // its body run.
    ScannerLibraryTest() : scope_(ledger_), library_(device_.api()) {
        library_.clock().put(clock_);
        EXPECT_EQ(library_.libInit(), 0);
    }

    StatusCode open(std::int32_t index = 0) {
        const HostCallbacks host = test::hostCallbacks();
        return library_.newScanner(index, &host);
    }
    std::filesystem::path modelFile(const char* folder) const {
        return home_.home() / folder / "Prefs" / (std::string(folder) + ".dat");
    }
    // Runs on index 0. When a request is passed, its own code decides the action and the code
    // argument is ignored, so both should name the same action.
    StatusCode run(ActionCode code, ActionRequest* request = nullptr) {
        ActionRequest local{code, nullptr, nullptr, 0};
        return library_.action(0, request ? request : &local);
    }

    // Declaration order is construction order: the registry variable and current folder are set
    // first, and the ledger and the device exist before the members that take them. Destruction
    // runs backwards, so the library goes while the rest is still alive.
    TestHome home_;
    MemoryLedger ledger_;
    LedgerScope scope_;
    platform::ManualClock clock_;
    ScriptedDeviceLayer device_;
    ScannerLibrary library_;
};

TEST_F(ScannerLibraryTest, ASessionLivesInTheHostsHeapAndWritesItsModelFileWhenItCloses) {
    ASSERT_EQ(open(), STATUS_OK);
    ASSERT_EQ(ledger_.outstanding().size(), 1u);
    EXPECT_EQ(ledger_.outstanding()[0].size, sizeof(ScannerSession));
    EXPECT_EQ(std::filesystem::file_size(modelFile("PQ_BrindlePRO")), kModelDataFileSize);
    ScannerSession* session = library_.session(0);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->iceKit.bound());
    EXPECT_TRUE(session->rocGemKit.bound());

    EXPECT_EQ(open(), STATUS_FAILED) << "one session per index";
    EXPECT_EQ(library_.session(0), session);
    EXPECT_EQ(library_.session(0x10000), session) << "only the low 16 bits name the index";

    // Changed in memory only, so finding 77 in the file shows that the close wrote it. Entry 7 is
    // expected at byte 14: two bytes per entry from the start of the file, low byte first.
    session->modelData.focusPositions[7] = 77;
    EXPECT_EQ(library_.deleteScanner(0), 0);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    EXPECT_EQ(fixtures::readFile(modelFile("PQ_BrindlePRO"))[14], 77);

    const int deletes = device_.deletes.load();
    EXPECT_EQ(library_.deleteScanner(3), 0);
    EXPECT_EQ(device_.deletes.load(), deletes) << "an index never opened does not reach the device layer";
}

// Each opening gets further than the one before, and each adds one deleteScanner call, even the
// first, which the device layer itself refused. The count is 1 and 2 as checked, then 3 for the
// scanner info, 4 for model 4 and 5 for model 5.
TEST_F(ScannerLibraryTest, AFailedOpeningLeavesNothingBehind) {
    device_.newScannerResult = STATUS_HOLDER_DOOR_OPEN;
    EXPECT_EQ(open(), STATUS_HOLDER_DOOR_OPEN);
    EXPECT_EQ(device_.deletes.load(), 1);
    device_.newScannerResult = STATUS_OK;

    ledger_.failAllocation(ledger_.allocationCount() + 1);
    EXPECT_EQ(open(), STATUS_NO_MEMORY);
    EXPECT_EQ(device_.deletes.load(), 2);

    device_.scannerInfoResult = -1;
    EXPECT_EQ(open(), STATUS_FAILED);
    EXPECT_FALSE(std::filesystem::exists(modelFile("PQ_BrindlePRO"))) << "the model file is not touched";
    device_.scannerInfoResult = 0;

    device_.modelType = 4;  // no model folder: the model file cannot be read
    EXPECT_EQ(open(), STATUS_FILE_ERROR);
    device_.modelType = 5;  // no kits for this model: closed again, its model file written
    EXPECT_EQ(open(), STATUS_FAILED);
    EXPECT_TRUE(std::filesystem::exists(modelFile("PQ_Orvale")));

    EXPECT_EQ(library_.session(0), nullptr);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    EXPECT_EQ(device_.deletes.load(), 5);
}

// The kits are bound after the model data is loaded, so the refused opening still leaves a
// full-sized model file.
TEST_F(ScannerLibraryTest, AKitWithoutOneFunctionClosesTheSessionCleanly) {
    library_.setKitFiles({"PxScanlibIncompleteDice", ""});
    EXPECT_EQ(open(), STATUS_FAILED);
    EXPECT_EQ(library_.session(0), nullptr);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    EXPECT_EQ(std::filesystem::file_size(modelFile("PQ_BrindlePRO")), kModelDataFileSize);
    EXPECT_EQ(device_.deletes.load(), 1);
}

TEST_F(ScannerLibraryTest, InitialisationNeedsAWorkingColourLibrary) {
    // The fixture's libInit has already passed, so the -1 shows that a repeated call asks for the
    // colour version again. Zero is accepted as a version.
    device_.colourVersion = -1;
    EXPECT_EQ(library_.libInit(), -1);
    device_.colourVersion = 0;
    EXPECT_EQ(library_.libInit(), 0);
}

TEST_F(ScannerLibraryTest, IndexesOutsideTheTableAreRefused) {
    const HostCallbacks host = test::hostCallbacks();
    ActionRequest request{ACTION_HOME, nullptr, nullptr, 0};
    std::int32_t mask = 0;
    HostImageAbility ability{};
    ScannerState state{};
    // 0xFFFF and -1 share the same low 16 bits. 8 and 15 would become 0 and 7 if an index were cut
    // to three bits, so they show that it is refused and not wrapped.
    for (const std::int32_t index : {8, 15, 0xFFFF, -1}) {
        EXPECT_EQ(library_.newScanner(index, &host), STATUS_BAD_PARAMETER) << index;
        EXPECT_EQ(library_.deleteScanner(index), STATUS_BAD_PARAMETER) << index;
        EXPECT_EQ(library_.action(index, &request), STATUS_BAD_PARAMETER) << index;
        EXPECT_EQ(library_.getState(index, &state), STATUS_BAD_PARAMETER) << index;
        EXPECT_EQ(library_.getAvailableScanFunction(index, &mask), -1) << index;
        EXPECT_EQ(library_.getAvailableFilmFormat(index, &mask), -1) << index;
        EXPECT_EQ(library_.getImageAbility(index, 1, &ability), -1) << index;
    }
    EXPECT_EQ(device_.newScanners.load(), 0);
    EXPECT_TRUE(ledger_.clean());
}

TEST_F(ScannerLibraryTest, QueriesPassTheModelsAnswersOn) {
    std::int32_t mask = 12345;
    EXPECT_EQ(library_.getAvailableScanFunction(0, &mask), -1) << "needs a session";
    device_.modelType = 3;
    ASSERT_EQ(open(), STATUS_OK);
    EXPECT_EQ(library_.getAvailableScanFunction(0, &mask), 0);
    EXPECT_EQ(mask, 0xDF);
    // The session was opened as model 3, yet the answer changes, so the model is asked for again
    // at the query. The return value is still 0, so only the unchanged word tells the caller that
    // there was no answer.
    device_.modelType = 7;
    mask = 12345;
    EXPECT_EQ(library_.getAvailableScanFunction(0, &mask), 0);
    EXPECT_EQ(mask, 12345) << "a model outside the table leaves the word alone";

    HostImageAbility ability;
    std::memset(&ability, 0xEE, sizeof ability);
    EXPECT_EQ(library_.getImageAbility(0, 2, &ability), -1);
    EXPECT_EQ(ability.fullSize.width, static_cast<std::int32_t>(0xEEEEEEEE)) << "untouched";
    EXPECT_EQ(library_.getImageAbility(0, 1, &ability), 0);
    EXPECT_EQ(ability.fullSize.width, 4000);
    EXPECT_EQ(ability.prescanSize.height, 400);
    EXPECT_EQ(ability.indexSize.resolution, 150);
    // The device layer's own struct has zero padding, so a copy of the whole block would have left
    // 0 here.
    EXPECT_EQ(ability.indexSize.padding[0], 0xEE) << "the padding is not written";
    EXPECT_EQ(library_.getAvailableFilmFormat(0, &mask), 0);
    EXPECT_EQ(mask, 0x1FF);
    EXPECT_EQ(library_.deleteScanner(0), 0);
}

TEST_F(ScannerLibraryTest, AHolderChangeDropsTheFrameCachesOnceAndTheActionRuns) {
    ASSERT_EQ(open(), STATUS_OK);
    ModelData& data = library_.session(0)->modelData;
    data.focusPositions[9] = 500;
    data.focusValid[9] = 1;
    // The dispatch's check meets the change and the idle wait then reads a ready device. Dropping
    // the cache clears the valid flag but keeps the stored position.
    device_.scriptStates({{STATUS_HOLDER_CHANGED}, {}});
    EXPECT_EQ(run(ACTION_HOME), STATUS_OK);
    EXPECT_EQ(device_.actions.load(), 1);
    EXPECT_EQ(data.focusValid[9], 0);
    EXPECT_EQ(data.focusPositions[9], 500);
    const auto kinds = device_.holderKindsAsked();
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], HOLDER_REPORT_CHANGE);
    EXPECT_EQ(kinds[1], 0) << "the idle wait never consumes the holder report";

    // The script is down to its repeating ready answer, so the second action sees no change and
    // must keep the flag.
    data.focusValid[9] = 1;
    EXPECT_EQ(run(ACTION_EJECT), STATUS_OK);
    EXPECT_EQ(data.focusValid[9], 1);
    EXPECT_EQ(library_.deleteScanner(0), 0);
}

TEST_F(ScannerLibraryTest, OnlyInitialisationRunsWhileTheScannerSetsUp) {
    ASSERT_EQ(open(), STATUS_OK);
    for (const StatusCode condition : {STATUS_SETTING_UP, STATUS_NO_HOLDER, STATUS_NO_FILM}) {
        // The one answer repeats, so initialise meets the same condition that turned the move away
        // and must not wait for busy to end.
        device_.scriptStates({{condition, DEVICE_STATE_BUSY}});
        const int before = device_.actions.load();
        EXPECT_EQ(run(ACTION_MOVE_TO_FRAME), condition);
        EXPECT_EQ(device_.actions.load(), before);
        EXPECT_EQ(run(ACTION_INITIALIZE), STATUS_OK);
        EXPECT_EQ(device_.actions.load(), before + 1);
    }
    device_.scriptStates({{STATUS_HARDWARE_ERROR}});
    EXPECT_EQ(run(ACTION_HOME), STATUS_HARDWARE_ERROR);
    device_.scriptStates({{}});
    EXPECT_EQ(run(0x1234), STATUS_OK) << "an unknown action does nothing";
    // The first answer passes the dispatch's check, the next two keep the idle wait going and the
    // fourth ends it.
    device_.scriptStates({{}, {STATUS_OK, DEVICE_STATE_BUSY}, {STATUS_OK, DEVICE_STATE_BUSY}, {}});
    const int before = device_.actions.load();
    EXPECT_EQ(run(ACTION_LOCK_OPTICS), STATUS_OK) << "waits for the device's own operation";
    EXPECT_EQ(device_.actions.load(), before + 1);
    // Not ready during the idle wait ends the action with that code, whereas busy is waited out.
    // The busy flag must come down on this path too.
    device_.scriptStates({{}, {STATUS_OK, DEVICE_STATE_NOT_READY}});
    EXPECT_EQ(run(ACTION_HOME), STATUS_NOT_READY);
    EXPECT_FALSE(library_.busy());
    EXPECT_EQ(library_.deleteScanner(0), 0);
}

TEST_F(ScannerLibraryTest, AWarmingScannerIsWaitedForWithSetUpProgress) {
    ASSERT_EQ(open(), STATUS_OK);
    device_.scriptStates({{STATUS_OK, DEVICE_STATE_NOT_READY}});
    EXPECT_EQ(run(ACTION_HOME), STATUS_NOT_READY) << "no callback to report through";
    EXPECT_EQ(device_.actions.load(), 0);
    EXPECT_FALSE(library_.busy());

    // Ready after 7 seconds: reads at 0, 3, 6 and 9 seconds.
    device_.scriptStates({{STATUS_OK, DEVICE_STATE_NOT_READY}, {STATUS_OK, DEVICE_STATE_NOT_READY},
                          {STATUS_NOT_READY, DEVICE_STATE_NOT_READY}, {STATUS_OK, DEVICE_STATE_NOT_READY}, {}});
    // Five answers serve four read times because the dispatch's check takes the first before the
    // wait begins. Three sleeps of 3 seconds follow, with one progress call each, which gives the
    // 9000 ms and the 3 calls.
    ProgressRecorder host;
    // The frame number 4 in the progress records comes from this variable, the count of 6 from the
    // scripted state answer.
    std::int16_t frame = 4;
    ActionRequest request{ACTION_MOVE_TO_FRAME, &frame, nullptr, 0};
    host.attachTo(request);
    const auto slept = clock_.sleptMilliseconds();
    EXPECT_EQ(run(ACTION_MOVE_TO_FRAME, &request), STATUS_OK);
    EXPECT_EQ(device_.actions.load(), 1);
    EXPECT_EQ(clock_.sleptMilliseconds() - slept, 9000u);
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.record.phase, PHASE_SETUP);
        EXPECT_EQ(call.record.frameNumber, 4);
        EXPECT_EQ(call.record.frameCount, 6);
    }

    // This script never turns ready, so the cancel is what ends the wait. The action count stays
    // at the 1 of the run before.
    ProgressRecorder cancelling;
    cancelling.cancelAtCall(2);
    cancelling.attachTo(request);
    device_.scriptStates({{STATUS_OK, DEVICE_STATE_NOT_READY}});
    EXPECT_EQ(run(ACTION_MOVE_TO_FRAME, &request), STATUS_CANCELLED);
    EXPECT_EQ(device_.actions.load(), 1);
    EXPECT_EQ(library_.deleteScanner(0), 0);
}

TEST_F(ScannerLibraryTest, TheStateQueryAnswersBusyFromAnotherThreadWhileAnActionRuns) {
    ASSERT_EQ(open(), STATUS_OK);
    ASSERT_EQ(open(1), STATUS_OK);
    std::atomic<bool> inside{false}, release{false};
    device_.onAction = [&](const ActionRequest&) {
        inside = true;
        while (!release.load()) std::this_thread::yield();
        return STATUS_OK;
    };
    // Checks between here and the join must not be fatal: an early return would destroy a joinable
    // thread, which terminates the program.
    std::thread worker([&] { EXPECT_EQ(run(ACTION_INITIALIZE), STATUS_OK); });
    while (!inside.load()) std::this_thread::yield();
    ScannerState state;
    std::memset(&state, 0x5A, sizeof state);
    // Index 0 runs the action, 1 is open and idle, and 5 was never opened. The same answer for all
    // three shows that busy holds for the whole library, whatever the state of the index.
    for (const std::int32_t index : {0, 1, 5}) EXPECT_EQ(library_.getState(index, &state), STATUS_BUSY) << index;
    EXPECT_EQ(state.deviceState, 0x5A5A5A5A) << "the caller's block is not touched";
    release = true;
    worker.join();
    EXPECT_EQ(library_.getState(0, &state), STATUS_OK);
    EXPECT_EQ(state.deviceState, DEVICE_STATE_READY);
    EXPECT_EQ(library_.deleteScanner(0), 0);
    EXPECT_EQ(library_.deleteScanner(1), 0);
}

} // namespace
} // namespace pexora::scanlib
