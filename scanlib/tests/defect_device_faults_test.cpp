// Device failures on the defect-correction road, over the real device layer, transport and
// simulated model 8: one device fault at each step of a defect-corrected prescan and final scan
// (the final scan's pre-pass included), named by command and occurrence from the simulator's
// transaction log of a fault-free run of the same job. The job ends with the device's code (never
// with the cancel it causes in the other threads) or, answered 0, with the whole fault-free image;
// no worker and no job buffer is left, nothing reaches the host after the answer, and the device
// scans again.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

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
    ScanJobParams job() const { return GetParam().action == ACTION_SCAN ? fixtures::finalWindow() : fixtures::prescan(); }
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
