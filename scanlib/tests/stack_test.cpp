// The scanner library over the real device layer, loaded by name, which drives the simulated
// scanners through the real transport: sessions and the device actions end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "final_scan.h"
#include "pexora/sim_control.h"
#include "platform/module.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"
#include "real_device_layer.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using fixtures::TestHome;
using pexora::test::LedgerScope;
using pexora::test::MemoryLedger;
using pexora::test::ProgressRecorder;

class Stack : public testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override {
        fixtures::configureSimulatedScanner(home_, GetParam(), scenario());

        DeviceLayerApi api;
        ASSERT_NO_FATAL_FAILURE(fixtures::loadRealStack(sim_, api));
        library_ = std::make_unique<ScannerLibrary>(api);
        library_->clock().put(clock_);
        ASSERT_EQ(library_->libInit(), 0);
        ASSERT_EQ(library_->getTotalScanner() & 0xFFFF, 1);  // the hosts list before they open
    }
    void TearDown() override {
        if (library_) library_->libEnd();
        library_.reset();
        fixtures::resetSimulator(sim_);
    }

    virtual std::string scenario() const { return "holder=strip&warmup=8&motion=6"; }
    StatusCode open() {
        const HostCallbacks host = pexora::test::hostCallbacks();
        return library_->newScanner(0, &host);
    }
    StatusCode act(ActionCode code, void* params = nullptr, const ProgressRecorder* host = nullptr) {
        ActionRequest request{code, params, nullptr, 0};
        if (host) host->attachTo(request);
        return library_->action(0, &request);
    }

    TestHome home_;
    MemoryLedger ledger_;
    LedgerScope scope_{ledger_};
    platform::ManualClock clock_;
    platform::Module sim_;
    std::unique_ptr<ScannerLibrary> library_;
};

TEST_P(Stack, SessionsListAndCloseCleanly) {
    ScannerInfo info{};
    ASSERT_EQ(library_->getScannerInfo(0, &info), 0);
    EXPECT_EQ(info.modelType, GetParam());
    ASSERT_EQ(open(), STATUS_OK);
    std::int32_t mask = 0;
    EXPECT_EQ(library_->getAvailableScanFunction(0, &mask), 0);
    EXPECT_EQ(mask, GetParam() == 3 ? 0xDF : 0xFF);
    HostImageAbility ability{};
    EXPECT_EQ(library_->getImageAbility(0, FILM_FORMAT_35MM, &ability), 0);
    EXPECT_GT(ability.fullSize.width, ability.prescanSize.width);
    EXPECT_GE(ability.prescanSize.width, ability.indexSize.width);
    EXPECT_EQ(library_->deleteScanner(0), 0);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    const char* folder = GetParam() == 3 ? "PQ_Brindle" : "PQ_BrindlePRO";
    EXPECT_EQ(std::filesystem::file_size(home_.home() / folder / "Prefs" / (std::string(folder) + ".dat")),
              kModelDataFileSize);
}

TEST_P(Stack, AKitWithoutOneFunctionRefusesTheSession) {
    library_->setKitFiles({GetParam() == 3 ? "" : "PxScanlibIncompleteDice", GetParam() == 3 ? "PxScanlibNoKit" : ""});
    EXPECT_EQ(open(), STATUS_FAILED);
    EXPECT_EQ(library_->session(0), nullptr);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    const char* folder = GetParam() == 3 ? "PQ_Brindle" : "PQ_BrindlePRO";
    EXPECT_EQ(std::filesystem::file_size(home_.home() / folder / "Prefs" / (std::string(folder) + ".dat")),
              kModelDataFileSize);
}

TEST_P(Stack, DeviceActionsPassThroughAfterTheWarmUp) {
    ASSERT_EQ(open(), STATUS_OK);
    ProgressRecorder host;
    EXPECT_EQ(act(ACTION_INITIALIZE, nullptr, &host), STATUS_OK);
    ASSERT_GE(host.callCount(), 1u) << "the warm-up phase is reported";
    for (const auto& call : host.calls()) EXPECT_EQ(call.record.phase, PHASE_SETUP);
    EXPECT_EQ(act(ACTION_HOME), STATUS_OK);
    std::int16_t frame = 3;
    EXPECT_EQ(act(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK);
    EXPECT_EQ(act(ACTION_LOCK_OPTICS), STATUS_OK);
    EXPECT_EQ(act(ACTION_EJECT), STATUS_OK);
    EXPECT_EQ(library_->deleteScanner(0), 0);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
}

TEST_P(Stack, TheStateQueryAnswersBusyFromAnotherThreadWhileAnActionRuns) {
    ASSERT_EQ(open(), STATUS_OK);
    ProgressRecorder warmUp;
    ASSERT_EQ(act(ACTION_INITIALIZE, nullptr, &warmUp), STATUS_OK);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_EQ(act(ACTION_EJECT), STATUS_OK);
        done = true;
    });
    int busyAnswers = 0;
    while (!done.load()) {
        ScannerState state;
        std::memset(&state, 0x5A, sizeof state);
        if (library_->getState(0, &state) == STATUS_BUSY) {
            ++busyAnswers;
            EXPECT_EQ(state.deviceState, 0x5A5A5A5A) << "a busy answer leaves the block alone";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_GT(busyAnswers, 0);
    EXPECT_EQ(library_->deleteScanner(0), 0);
}

// The user interface polls the state all along: while the library waits for the warm-up and
// initialises the scanner (the holder is pushed in again and again meanwhile, so both threads
// meet holder changes), runs a device action and runs a final scan that the user cancels. Every
// poll gets a state answer or busy, and each action its own result (the ThreadSanitizer build
// runs this too).
TEST_P(Stack, StateQueriesFromAnotherThreadDuringWarmUpAnActionAndACancel) {
    ScanJobController::install(*library_);
    ASSERT_EQ(open(), STATUS_OK);
    const sim::SimControl sim;
    ASSERT_TRUE(sim) << sim.error();
    std::atomic<bool> stop{false}, holderPushes{true}, pushesOver{false};
    std::atomic<int> queries{0}, strange{0};
    std::thread ui([&] {
        for (int n = 0; !stop.load(); ++n) {
            if (holderPushes.load() && n % 4 == 0) sim.worldEvent(fixtures::kDevicePath, "holder=strip");
            if (!holderPushes.load()) pushesOver = true;
            ScannerState state{};
            state.holderKind = n % 2 ? HOLDER_REPORT_CHANGE : HOLDER_NONE;
            const StatusCode r = library_->getState(0, &state);
            if (r != STATUS_OK && r != STATUS_NOT_READY && r != STATUS_BUSY && r != STATUS_HOLDER_CHANGED) ++strange;
            ++queries;
        }
    });
    for (int run = 0; run < 3; ++run) {
        // A holder pushed in while the scanner initialises ends that run with the change (35),
        // or with 1 when its first check meets it. The first run may also answer not ready (33):
        // a push at power-on can leave the first state read only attentions and a busy holder
        // page, a busy scanner rather than one warming up, so nothing waits for the warm-up.
        ProgressRecorder warmUp;
        const StatusCode r = act(ACTION_INITIALIZE, nullptr, &warmUp);
        EXPECT_TRUE(r == STATUS_OK || r == STATUS_HOLDER_CHANGED || r == STATUS_FAILED ||
                    (run == 0 && r == STATUS_NOT_READY))
            << r;
    }
    holderPushes = false;
    while (!pushesOver.load()) std::this_thread::yield();
    ScannerState seen{};  // takes the last push's attention off the device
    library_->getState(0, &seen);
    ProgressRecorder settle;
    EXPECT_EQ(act(ACTION_INITIALIZE, nullptr, &settle), STATUS_OK);
    EXPECT_EQ(act(ACTION_HOME), STATUS_OK);
    ScanJobParams p = fixtures::finalScan(64, 64, 16, 6, GetParam() == 3 ? 1410 : 2400);
    ProgressRecorder scan;
    scan.cancelAtCall(3);
    EXPECT_EQ(act(ACTION_SCAN, &p, &scan), STATUS_CANCELLED);
    stop = true;
    ui.join();
    EXPECT_GT(queries.load(), 0);
    EXPECT_EQ(strange.load(), 0) << "state answers other than 0, 33, 34 or 35";
    EXPECT_EQ(library_->deleteScanner(0), 0);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
}

INSTANTIATE_TEST_SUITE_P(Models, Stack, testing::Values(3, 8));

// A scanner just switched on, warming up for longer than the device layer's short wait.
class StackJustSwitchedOn : public Stack {
protected:
    std::string scenario() const override { return "holder=strip&warmup=16&motion=6"; }
};

// A holder pushed in at power-on: the first state read meets only attentions and then a busy
// holder page, which is a busy scanner. The initialise answers not ready, as for any scanner
// warming up, and the next one waits for the warm-up and runs.
TEST_P(StackJustSwitchedOn, AnInitialiseThatMeetsAttentionsAndABusyScannerAnswersNotReady) {
    ASSERT_EQ(open(), STATUS_OK);
    const sim::SimControl sim;
    ASSERT_TRUE(sim) << sim.error();
    ASSERT_TRUE(sim.worldEvent(fixtures::kDevicePath, "holder=strip"));
    ProgressRecorder first;
    EXPECT_EQ(act(ACTION_INITIALIZE, nullptr, &first), STATUS_NOT_READY);
    ProgressRecorder second;
    EXPECT_EQ(act(ACTION_INITIALIZE, nullptr, &second), STATUS_OK);
    EXPECT_GE(second.callCount(), 1u) << "the warm-up is waited for";
    EXPECT_EQ(library_->deleteScanner(0), 0);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
}

INSTANTIATE_TEST_SUITE_P(Models, StackJustSwitchedOn, testing::Values(8));

} // namespace
} // namespace pexora::scanlib
