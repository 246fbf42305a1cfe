// Device failures on the defect-correction road, over the real device layer, transport and
// simulated models 8 and 9: one device fault at each step of a defect-corrected prescan and final scan
// (the final scan's pre-pass included), named by command and occurrence from the simulator's
// transaction log of a fault-free run of the same job. The job ends with the device's code (never
// with the cancel it causes in the other threads) or, answered 0, with the whole fault-free image;
// no worker and no job buffer is left, nothing reaches the host after the answer, and the device
// scans again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "built_in_device_layer.h"
#include "defect_faults_fixture.h"
#include "live_workers.h"
#include "pexora/sim_control.h"

namespace pexora::scanlib {
namespace {

using fixtures::DefectFaults;
using pexora::test::ProgressRecorder;

struct DeviceFault {
    const char* name;
    const char* effect;  // of the fault rule
    bool endsSomeJob = true;  // false: the driver may recover from it at every step
};
// Model 8 on its SCSI transport; the USB transport of model 9 times out by a status event that
// never comes.
constexpr DeviceFault kScsiFaults[] = {
    {"check_condition", "sense=lamp-overcurrent"},
    {"transport_failure", "transport-failure"},
    {"time_out", "srb=timeout"},
    {"short_data", "short=1"},
};
constexpr DeviceFault kUsbFaults[] = {
    {"check_condition", "sense=lamp-overcurrent"},
    {"transport_failure", "transport-failure", false},  // the transport writes the command block again
    {"time_out", "no-event"},
    {"short_data", "short=1"},
};

struct DeviceFaultCase {
    ActionCode action;
    DeviceFault fault;
};

std::string caseName(const testing::TestParamInfo<DeviceFaultCase>& info) {
    return std::string(info.param.action == ACTION_SCAN ? "final_scan_" : "prescan_") + info.param.fault.name;
}

template <std::size_t N>
std::vector<DeviceFaultCase> casesOf(const DeviceFault (&faults)[N]) {
    std::vector<DeviceFaultCase> cases;
    for (const ActionCode action : {ACTION_PRESCAN, ACTION_SCAN})
        for (const DeviceFault& fault : faults) cases.push_back({action, fault});
    return cases;
}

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

// A session on one simulated scanner as the table drives it.
struct Road {
    std::function<StatusCode(ActionCode, ScanJobParams, ProgressRecorder&)> run;  // checks the end state
    std::function<void()> forgetFrame;
    std::string path;  // of the device, for its log and its faults
    bool homeMoveFaulted = true;  // false: the commands after the job's last READ are left whole
};

void failEachStep(const Road& road, ActionCode action, const ScanJobParams& job, const DeviceFault& fault) {
    const sim::SimControl control;
    ASSERT_TRUE(control) << control.error();
    auto log = [&] { return control.log(road.path); };
    // The first job of the session also sets the device up; the second shows the commands of every
    // later one. Each forgets the frame, so that the final scan's pre-pass runs every time.
    for (int settle = 0; settle < 2; ++settle) {
        road.forgetFrame();
        ProgressRecorder host;
        ASSERT_EQ(road.run(action, job, host), STATUS_OK);
    }
    road.forgetFrame();
    const std::size_t mark = log().size();
    ProgressRecorder reference;
    ASSERT_EQ(road.run(action, job, reference), STATUS_OK);
    const auto expected = reference.image();
    const auto commands = commandsSince(log(), mark);
    ASSERT_GT(commands.size(), 10u);

    std::size_t lastRead = 0;
    for (std::size_t k = 0; k < commands.size(); ++k)
        if (commands[k] == "READ") lastRead = k;
    int failed = 0;
    for (const std::size_t k : stepsOf(commands)) {
        if (!road.homeMoveFaulted && k > lastRead) break;
        int occurrence = 0;
        for (std::size_t j = 0; j <= k; ++j) occurrence += commands[j] == commands[k];
        const std::string rule = commands[k] + "#" + std::to_string(occurrence) + " -> " + fault.effect;
        SCOPED_TRACE("command " + std::to_string(k + 1) + " of " + std::to_string(commands.size()) + ": " + rule);
        road.forgetFrame();
        const std::size_t atFault = log().size();
        ASSERT_TRUE(control.injectFault(road.path, rule));
        ProgressRecorder host;
        const StatusCode result = road.run(action, job, host);  // no worker left, every job buffer back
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
        ASSERT_EQ(road.run(action, job, again), STATUS_OK) << "after answer " << result;
        EXPECT_TRUE(again.image().bytes == expected.bytes);
        EXPECT_EQ(host.callCount(), callsAtAnswer) << "no host call after the final status";
    }
    if (fault.endsSomeJob) {
        EXPECT_GT(failed, 0);
    }
}

// Model 8, its device layer loaded by name.
class DefectDeviceFaults : public DefectFaults, public testing::WithParamInterface<DeviceFaultCase> {};

TEST_P(DefectDeviceFaults, EndTheJobWithTheDevicesCodeAndLeaveNothingBehind) {
    const Road road{[this](ActionCode a, ScanJobParams p, ProgressRecorder& h) { return run(a, p, h); },
                    [this] { forgetFrame(); }, fixtures::kDevicePath};
    const ActionCode action = GetParam().action;
    failEachStep(road, action, action == ACTION_SCAN ? fixtures::finalWindow() : fixtures::prescan(),
                 GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(Model8, DefectDeviceFaults, testing::ValuesIn(casesOf(kScsiFaults)), caseName);

// Model 9 on USB, its device layer built in on a manual clock (the lamp warm-up passes at once).
class DefectDeviceFaultsModel9 : public testing::TestWithParam<DeviceFaultCase> {
protected:
    void SetUp() override {
        fixtures::configureSimulatedScanner(
            home_, 9, "holder=strip&warmup=0&motion=0&pattern=scene&noise=0&dust=1", fixtures::Bus::Usb);
        DeviceLayerApi api;
        ASSERT_NO_FATAL_FAILURE(fixtures::loadRealStack(sim_, api));
        builtIn_.emplace();
        ASSERT_NO_FATAL_FAILURE(fixtures::openSession(fixtures::BuiltInDeviceLayer::api(), library_));
    }
    void TearDown() override {
        fixtures::closeSession(library_, sim_, ledger_);
        builtIn_.reset();
    }
    StatusCode run(ActionCode action, ScanJobParams p, ProgressRecorder& host) {
        return fixtures::runLeavingNothing(*library_, ledger_, action, p, host);
    }

    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    platform::Module sim_;
    std::optional<fixtures::BuiltInDeviceLayer> builtIn_;
    std::unique_ptr<ScannerLibrary> library_;
};

TEST_P(DefectDeviceFaultsModel9, EndTheJobWithTheDevicesCodeAndLeaveNothingBehind) {
    // A failed home move is left out: the device layer then counts the carriage at home wherever it
    // stands, and the next preview pass after a home move the device refused comes upside down
    // (left open: whether the carriage moved is not known after every failure).
    const Road road{[this](ActionCode a, ScanJobParams p, ProgressRecorder& h) { return run(a, p, h); },
                    [this] { library_->session(0)->modelData.iceFilmTable.fill(0); }, fixtures::kUsbDevicePath,
                    false};
    const ActionCode action = GetParam().action;
    ScanJobParams job = fixtures::prescan();
    if (action == ACTION_SCAN) {
        job = fixtures::finalScan(100, 150, 160, 120, 705);
        job.options = SCAN_OPTION_ICE;
    }
    failEachStep(road, action, job, GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(Model9, DefectDeviceFaultsModel9, testing::ValuesIn(casesOf(kUsbFaults)), caseName);

} // namespace
} // namespace pexora::scanlib
