// The defect-correction road when things go wrong, over the real device layer, transport and
// simulated model 8, with a kit that fails on demand: each kit failure ends the job with its
// status, a device failure at any step with the device's code, a cancel at any callback with 8,
// a stop reaches the stage thread while the kit is busy, and in every case each buffer goes back
// to the host, every worker is gone and the device scans again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "final_scan.h"
#include "live_workers.h"
#include "pexora/sim_control.h"
#include "platform/module.h"
#include "real_device_layer.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::ProgressRecorder;

constexpr const char* kFailingKit = "PxScanlibFailingDice";

class FailingKit {
public:
    FailingKit() : module_(platform::Module::load(kFailingKit)) {
        set_ = module_.bind<void (*)(const char*, std::int32_t, std::int32_t)>("PxFailingDiceSet");
        slowStrips_ = module_.bind<void (*)(std::int32_t, std::int32_t)>("PxFailingDiceSlowStrips");
        lastEnd_ = module_.bind<std::int64_t (*)()>("PxFailingDiceLastEnd");
    }
    explicit operator bool() const { return set_ && slowStrips_ && lastEnd_; }
    void fail(const char* entry, std::int32_t occurrence, std::int32_t result) const { set_(entry, occurrence, result); }
    // Each strip takes `slices` further calls of `ms` each, asking for nothing meanwhile.
    void slowStrips(std::int32_t ms, std::int32_t slices) const { slowStrips_(ms, slices); }
    // When the kit was last ended (steady clock, ns).
    std::int64_t lastEnd() const { return lastEnd_(); }
    void none() const { set_("", 0, 0); }

private:
    platform::Module module_;
    void (*set_)(const char*, std::int32_t, std::int32_t) = nullptr;
    void (*slowStrips_)(std::int32_t, std::int32_t) = nullptr;
    std::int64_t (*lastEnd_)() = nullptr;
};

class DefectFaults : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit_) << "lib/" << kFailingKit;
        kit_.none();
        fixtures::configureSimulatedScanner(home_, 8, scenario());
        ASSERT_NO_FATAL_FAILURE(fixtures::loadRealStack(sim_, api_));
        library_ = std::make_unique<ScannerLibrary>(api_);
        library_->setKitFiles({kFailingKit, ""});
        ScanJobController::install(*library_);
        ASSERT_EQ(library_->libInit(), 0);
        ASSERT_EQ(library_->getTotalScanner() & 0xFFFF, 1);
        const HostCallbacks host = pexora::test::hostCallbacks();
        ASSERT_EQ(library_->newScanner(0, &host), STATUS_OK);
        ProgressRecorder warmUp;
        ActionRequest request{ACTION_INITIALIZE, nullptr, nullptr, 0};
        warmUp.attachTo(request);
        ASSERT_EQ(library_->action(0, &request), STATUS_OK);
    }
    virtual std::string scenario() const {
        return "holder=strip&warmup=0&motion=0&calibration=done&pattern=scene&noise=0&dust=1";
    }
    void TearDown() override {
        kit_.none();
        if (library_) {
            EXPECT_EQ(library_->deleteScanner(0), 0);
            library_->libEnd();
            library_.reset();
        }
        EXPECT_TRUE(ledger_.clean()) << ledger_.report();
        fixtures::resetSimulator(sim_);
    }

    // Runs the job; after it every job buffer is back and no worker is left.
    StatusCode run(ActionCode action, ScanJobParams p, ProgressRecorder& host) {
        const std::size_t held = ledger_.outstanding().size();
        ActionRequest request{action, &p, nullptr, 0};
        host.attachTo(request);
        const StatusCode status = library_->action(0, &request);
        EXPECT_EQ(library_->workers().size(), 0u);
        EXPECT_EQ(ledger_.outstanding().size(), held) << "blocks of the job still held";
        return status;
    }
    void forgetFrame() { library_->session(0)->modelData.iceFilmTable.fill(0); }

    FailingKit kit_;
    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    platform::Module sim_;
    DeviceLayerApi api_;
    std::unique_ptr<ScannerLibrary> library_;
};

ScanJobParams prescan() {
    ScanJobParams p = fixtures::finalScan(0, 0, 0, 0, 0);
    p.options = SCAN_OPTION_ICE;
    return p;
}

ScanJobParams finalWindow() {
    ScanJobParams p = fixtures::finalScan(200, 300, 160, 120, 1200);
    p.options = SCAN_OPTION_ICE;
    return p;
}

TEST_F(DefectFaults, KitFailuresEndTheJobWithTheirStatus) {
    struct Case {
        const char* entry;
        std::int32_t occurrence, result;
        ActionCode action;
        StatusCode status;
    };
    const Case cases[] = {
        {"DICEInit", 1, DICE_ERR_MEMORY, ACTION_PRESCAN, STATUS_NO_MEMORY},  // the buffer planner's question
        {"DICEInit", 1, DICE_ERR_PARAMS, ACTION_SCAN, STATUS_ICE_FAILED},
        {"DICEInit", 3, DICE_ERR_MEMORY, ACTION_SCAN, STATUS_NO_MEMORY},   // the pre-pass's one pass
        {"DICEBegin", 1, DICE_ERR_MEMORY, ACTION_PRESCAN, STATUS_NO_MEMORY},
        {"DICEBegin", 1, DICE_ERR_STATE, ACTION_SCAN, STATUS_ICE_FAILED},  // the one pass
        {"DICEBegin", 2, DICE_ERR_MEMORY, ACTION_SCAN, STATUS_NO_MEMORY},  // the streaming worker
        {"DICEQueueInputBuff", 1, 0, ACTION_PRESCAN, STATUS_ICE_FAILED},
        {"DICEQueueInputBuff", 3, 0, ACTION_SCAN, STATUS_ICE_FAILED},
        {"DICEQueueOutputBuff", 1, 0, ACTION_PRESCAN, STATUS_ICE_FAILED},
        {"DICEQueueOutputBuff", 2, 0, ACTION_SCAN, STATUS_ICE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " #" + std::to_string(c.occurrence));
        forgetFrame();
        kit_.fail(c.entry, c.occurrence, c.result);
        ProgressRecorder host;
        EXPECT_EQ(run(c.action, c.action == ACTION_SCAN ? finalWindow() : prescan(), host), c.status);
    }
    // The kit is whole again after each failure.
    kit_.none();
    ProgressRecorder host;
    EXPECT_EQ(run(ACTION_SCAN, finalWindow(), host), STATUS_OK);
    EXPECT_EQ(host.image().lines, 120);
}

TEST_F(DefectFaults, ACancelAtAnyCallbackEndsTheJobWith8) {
    for (const ActionCode action : {ACTION_PRESCAN, ACTION_SCAN}) {
        const ScanJobParams job = action == ACTION_SCAN ? finalWindow() : prescan();
        // The first job of the session also calibrates; the second shows the calls of every later one.
        for (int settle = 0; settle < 2; ++settle) {
            forgetFrame();
            ProgressRecorder first;
            ASSERT_EQ(run(action, job, first), STATUS_OK);
        }
        forgetFrame();
        ProgressRecorder whole;
        ASSERT_EQ(run(action, job, whole), STATUS_OK);
        const std::size_t calls = whole.calls().size();

        ASSERT_GT(calls, 2u);
        for (std::uint64_t n = 1; n <= calls; ++n) {
            SCOPED_TRACE("action " + std::to_string(action) + ", cancel at call " + std::to_string(n));
            forgetFrame();  // the pre-pass runs again each time
            ProgressRecorder host;
            host.cancelAtCall(n);
            const StatusCode status = run(action, job, host);
            // The progress ticker's reports come by the clock: a run may make fewer calls.
            EXPECT_EQ(status, host.calls().size() >= n ? STATUS_CANCELLED : STATUS_OK);

        }
    }
}

// Cancels at the first block of image lines and notes when.
class CancelAtFirstBlock : public ProgressRecorder {
public:
    ~CancelAtFirstBlock() override { detach(); }
    std::int64_t cancelledAt() const { return cancelledAt_.load(); }

protected:
    std::int32_t handle(std::int32_t status, void* info, std::uint64_t callNumber) override {
        if (info && static_cast<const ProgressInfo*>(info)->hasData && cancelledAt_.load() == 0) {
            cancelAtCall(callNumber);
            cancelledAt_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        }
        return ProgressRecorder::handle(status, info, callNumber);
    }

private:
    std::atomic<std::int64_t> cancelledAt_{0};
};

TEST_F(DefectFaults, AStopReachesTheStageThreadWhileTheKitWorks) {
    ProgressRecorder first;
    ASSERT_EQ(run(ACTION_SCAN, finalWindow(), first), STATUS_OK);  // the frame's pre-pass is done
    // Each strip keeps the kit at work for 40 further calls of 25 ms, a second in which it asks
    // for no buffer: the host cancels at the first corrected block, as the kit starts on the next.
    kit_.slowStrips(25, 40);
    CancelAtFirstBlock host;
    EXPECT_EQ(run(ACTION_SCAN, finalWindow(), host), STATUS_CANCELLED);
    ASSERT_NE(host.cancelledAt(), 0);
    // The stage thread ends the kit on its way out.
    const auto reached = std::chrono::nanoseconds(kit_.lastEnd() - host.cancelledAt());
    EXPECT_LT(reached, std::chrono::milliseconds(500));
}

} // namespace
} // namespace pexora::scanlib

namespace pexora::scanlib {
namespace {

class FeederFinish : public DefectFaults {
protected:
    std::string scenario() const override {
        return "holder=feeder&frames=4&warmup=0&motion=0&calibration=done&pattern=scene&noise=0";
    }
};

TEST_F(FeederFinish, AGrainCheckAreaScanKeepsTheFramesCaches) {
    // After a final scan the feeder's finish step drops the frame's caches, except after a
    // grain check-area scan.
    const auto key = static_cast<std::size_t>(*frameKeyIndex(FILM_FORMAT_35MM, 2));
    for (const bool checkArea : {false, true}) {
        SCOPED_TRACE(checkArea ? "check area" : "plain");
        ScanJobParams p = finalWindow();
        p.options |= SCAN_OPTION_GEM;
        p.gemCheckArea = checkArea ? 1 : 0;
        ProgressRecorder host;
        ASSERT_EQ(run(ACTION_SCAN, p, host), STATUS_OK);
        EXPECT_EQ(library_->session(0)->modelData.iceFilmTable[key], checkArea ? p.filmType : 0);
    }
}

} // namespace
} // namespace pexora::scanlib

namespace pexora::scanlib {
namespace {

// One device fault at each step of a defect-corrected prescan and final scan (the final scan's
// pre-pass included), named by command and occurrence from the simulator's transaction log of a
// fault-free run of the same job.
struct DeviceFault {
    const char* name;
    const char* effect;  // of the fault rule
};
constexpr DeviceFault kDeviceFaults[] = {
    {"check_condition", "sense=lamp-overcurrent"},
    {"transport_failure", "transport-failure"},
    {"time_out", "srb=timeout"},
    {"short_data", "short=1"},
};

struct DeviceFaultCase {
    ActionCode action;
    DeviceFault fault;
};

// The command names of the log lines written since `from`: the second word of each line.
std::vector<std::string> commandsSince(const std::string& log, std::size_t from) {
    std::vector<std::string> names;
    std::istringstream lines(log.substr(from));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string number, name;
        if (words >> number >> name) names.push_back(name);
    }
    return names;
}

// The steps to fail: between one scan window and the next, the first command of each kind; and
// the last READ of each run of READs (the end of a pass) and the job's last command.
std::vector<std::size_t> stepsOf(const std::vector<std::string>& commands) {
    std::vector<std::size_t> steps;
    std::set<std::string> seen;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        if (commands[k] == "SET_WINDOW") seen.clear();
        const bool endOfReads = commands[k] == "READ" && (k + 1 == commands.size() || commands[k + 1] != "READ");
        if (seen.insert(commands[k]).second || endOfReads || k + 1 == commands.size()) steps.push_back(k);
    }
    return steps;
}

class DefectDeviceFaults : public DefectFaults, public testing::WithParamInterface<DeviceFaultCase> {
protected:
    ScanJobParams job() const { return GetParam().action == ACTION_SCAN ? finalWindow() : prescan(); }
    std::string log() const { return control_.log(fixtures::kDevicePath); }
    sim::SimControl control_;
};

TEST_P(DefectDeviceFaults, EndTheJobWithTheDevicesCodeAndLeaveNothingBehind) {
    const ActionCode action = GetParam().action;
    // The first job of the session also sets the device up; the second shows the commands of every
    // later one. Each forgets the frame, so that the final scan's pre-pass runs every time.
    for (int settle = 0; settle < 2; ++settle) {
        forgetFrame();
        ProgressRecorder host;
        ASSERT_EQ(run(action, job(), host), STATUS_OK);
    }
    forgetFrame();
    const std::size_t mark = log().size();
    ProgressRecorder reference;
    ASSERT_EQ(run(action, job(), reference), STATUS_OK);
    const auto expected = reference.image();
    const auto commands = commandsSince(log(), mark);
    ASSERT_GT(commands.size(), 10u);

    int failed = 0;
    for (const std::size_t k : stepsOf(commands)) {
        int occurrence = 0;
        for (std::size_t j = 0; j <= k; ++j) occurrence += commands[j] == commands[k];
        const std::string rule = commands[k] + "#" + std::to_string(occurrence) + " -> " + GetParam().fault.effect;
        SCOPED_TRACE("command " + std::to_string(k + 1) + " of " + std::to_string(commands.size()) + ": " + rule);
        forgetFrame();
        const std::size_t atFault = log().size();
        ASSERT_TRUE(control_.injectFault(fixtures::kDevicePath, rule));
        ProgressRecorder host;
        const StatusCode result = run(action, job(), host);  // no worker left, every job buffer back
        const std::uint64_t callsAtAnswer = host.callCount();
        EXPECT_NE(log().find("fault: " + rule, atFault), std::string::npos) << "the fault hit this job";
        EXPECT_EQ(fixtures::workersLeftAfterAction(), 0u);
        if (result == STATUS_OK) {
            EXPECT_TRUE(host.image().bytes == expected.bytes) << "an image answered 0 must be the fault-free one";
        } else {
            ++failed;
            // A device failure outranks the stops it causes in the other threads.
            EXPECT_NE(result, STATUS_CANCELLED);
        }
        EXPECT_TRUE(host.faults().empty());

        // The device scans again (after a pre-pass that failed, with a pre-pass of its own), and the
        // failed job's host hears nothing more meanwhile.
        ProgressRecorder again;
        ASSERT_EQ(run(action, job(), again), STATUS_OK) << "after answer " << result;
        EXPECT_TRUE(again.image().bytes == expected.bytes);
        EXPECT_EQ(host.callCount(), callsAtAnswer) << "no host call after the final status";
    }
    EXPECT_GT(failed, 0);
}

std::vector<DeviceFaultCase> deviceFaultCases() {
    std::vector<DeviceFaultCase> cases;
    for (const ActionCode action : {ACTION_PRESCAN, ACTION_SCAN})
        for (const DeviceFault& fault : kDeviceFaults) cases.push_back({action, fault});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, DefectDeviceFaults, testing::ValuesIn(deviceFaultCases()), [](const auto& info) {
    return std::string(info.param.action == ACTION_SCAN ? "final_scan_" : "prescan_") + info.param.fault.name;
});

} // namespace
} // namespace pexora::scanlib
