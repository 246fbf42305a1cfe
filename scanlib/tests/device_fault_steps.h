// One device fault at each step of a scan job, over the real device layer, transport and a
// simulated scanner: the steps are named by command and occurrence from the simulator's
// transaction log of a fault-free run of the same job. The job ends with the device's code
// (never with the cancel it causes in the other threads) or, answered 0, with the whole
// fault-free image; no worker is left, nothing reaches the host after the answer, and the device
// scans the same image again.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "live_workers.h"
#include "pexora/scanlib_records.h"
#include "pexora/sim_control.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib::fixtures {

struct DeviceFault {
    const char* name;
    const char* effect;  // of the fault rule
    bool endsSomeJob = true;  // false: the driver may recover from it at every step
};
// The SCSI models on their transport; the USB transport of model 9 times out by a status event
// that never comes.
inline constexpr DeviceFault kScsiFaults[] = {
    {"check_condition", "sense=lamp-overcurrent"},
    {"transport_failure", "transport-failure"},
    {"time_out", "srb=timeout"},
    {"short_data", "short=1"},
};
inline constexpr DeviceFault kUsbFaults[] = {
    {"check_condition", "sense=lamp-overcurrent"},
    {"transport_failure", "transport-failure", false},  // the transport writes the command block again
    {"time_out", "no-event"},
    {"short_data", "short=1"},
};

// The command names of the log lines written since `from`: the second word of each line.
inline std::vector<std::string> commandsSince(const std::string& log, std::size_t from) {
    std::vector<std::string> names;
    std::istringstream lines(log.substr(from));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string number, name;
        if (words >> number >> name) names.push_back(name);
    }
    return names;
}

// The rule that fails the k-th of a job's logged commands: its name and its occurrence among them.
inline std::string faultRuleFor(const std::vector<std::string>& commands, std::size_t k, const std::string& effect) {
    int occurrence = 0;
    for (std::size_t j = 0; j <= k; ++j) occurrence += commands[j] == commands[k];
    return commands[k] + "#" + std::to_string(occurrence) + " -> " + effect;
}

// The steps to fail: between one scan window and the next, the first command of each kind; and
// the last READ of each run of READs (the end of a pass) and the job's last command.
inline std::vector<std::size_t> faultSteps(const std::vector<std::string>& commands) {
    std::vector<std::size_t> steps;
    std::set<std::string> seen;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        if (commands[k] == "SET_WINDOW") seen.clear();
        const bool endOfReads = commands[k] == "READ" && (k + 1 == commands.size() || commands[k + 1] != "READ");
        if (seen.insert(commands[k]).second || endOfReads || k + 1 == commands.size()) steps.push_back(k);
    }
    return steps;
}

// The first, middle and last READ of the job's last pass (after its last SET_WINDOW).
inline std::vector<std::size_t> lastPassReads(const std::vector<std::string>& commands) {
    std::vector<std::size_t> reads;
    for (std::size_t k = commands.size(); k-- > 0 && commands[k] != "SET_WINDOW";)
        if (commands[k] == "READ") reads.insert(reads.begin(), k);
    if (reads.empty()) return {};
    return {reads.front(), reads[reads.size() / 2], reads.back()};
}

// How many of a table's faults each step gets: every one; one in turn, but every one at a READ;
// one in turn.
enum class FaultsPerStep { All, OneInTurnButAllAtReads, OneInTurn };

// A session on one simulated scanner as the table drives it.
struct FaultRoad {
    std::function<StatusCode(ActionCode, ScanJobParams, pexora::test::ProgressRecorder&)> run;  // checks the end state
    std::function<void()> forgetFrame;  // before every job of the table: what the job is to find stored
    std::string path;  // of the device, for its log and its faults
    bool homeMoveFaulted = true;  // false: the commands after the job's last READ are left whole
    FaultsPerStep faultsPerStep = FaultsPerStep::All;
    // Which of the fault-free job's commands to fail (indexes into them).
    std::function<std::vector<std::size_t>(const std::vector<std::string>&)> steps = faultSteps;
    int settleJobs = 2;  // fault-free jobs before the one whose log names the steps
    // How the device shows that it scans the same image again after a fault: by default the
    // job itself gives the fault-free image. A road whose job is long gives a shorter one,
    // which runs before each job of the table, so that every job finds the device alike.
    std::function<void()> scanAgain;
    std::function<void(const pexora::test::ProgressRecorder::Image&)> afterReference;  // with the fault-free image
    std::function<void(StatusCode)> afterFault;  // after each failed job, before the device scans again
};

// The faults of the table at one step.
inline std::vector<DeviceFault> faultsAt(const std::vector<DeviceFault>& faults, FaultsPerStep perStep,
                                         const std::string& command, std::size_t& turn) {
    if (perStep == FaultsPerStep::All || (perStep == FaultsPerStep::OneInTurnButAllAtReads && command == "READ"))
        return faults;
    return {faults[turn++ % faults.size()]};
}

inline void failEachStep(const FaultRoad& road, ActionCode action, const ScanJobParams& job,
                         const std::vector<DeviceFault>& faults) {
    using pexora::test::ProgressRecorder;
    const sim::SimControl control;
    ASSERT_TRUE(control) << control.error();
    auto log = [&] { return control.log(road.path); };
    // The first job of the session also sets the device up; a later one shows the commands of
    // every job after it.
    for (int settle = 0; settle < road.settleJobs; ++settle) {
        road.forgetFrame();
        ProgressRecorder host;
        ASSERT_EQ(road.run(action, job, host), STATUS_OK);
    }
    if (road.scanAgain) road.scanAgain();
    road.forgetFrame();
    const std::size_t mark = log().size();
    ProgressRecorder reference;
    ASSERT_EQ(road.run(action, job, reference), STATUS_OK);
    const auto expected = reference.image();
    const auto commands = commandsSince(log(), mark);
    ASSERT_GT(commands.size(), 10u);
    if (road.afterReference) road.afterReference(expected);

    std::size_t lastRead = 0;
    for (std::size_t k = 0; k < commands.size(); ++k)
        if (commands[k] == "READ") lastRead = k;
    std::map<std::string, int> failed;  // jobs each fault ended, by its name
    std::size_t turn = 0;
    for (const std::size_t k : road.steps(commands)) {
        if (!road.homeMoveFaulted && k > lastRead) break;
        for (const DeviceFault& fault : faultsAt(faults, road.faultsPerStep, commands[k], turn)) {
            const std::string rule = faultRuleFor(commands, k, fault.effect);
            SCOPED_TRACE("command " + std::to_string(k + 1) + " of " + std::to_string(commands.size()) + ": " + rule);
            road.forgetFrame();
            const std::size_t atFault = log().size();
            ASSERT_TRUE(control.injectFault(road.path, rule));
            ProgressRecorder host;
            const StatusCode result = road.run(action, job, host);  // no worker left, every job buffer back
            const std::uint64_t callsAtAnswer = host.callCount();
            EXPECT_NE(log().find("fault: " + rule, atFault), std::string::npos) << "the fault hit this job";
            EXPECT_EQ(workersLeftAfterAction(), 0u);
            if (result == STATUS_OK) {
                EXPECT_TRUE(host.image().bytes == expected.bytes) << "an image answered 0 must be the fault-free one";
            } else {
                ++failed[fault.name];
                // A device failure outranks the stops it causes in the other threads.
                EXPECT_NE(result, STATUS_CANCELLED);
            }
            EXPECT_TRUE(host.faults().empty());
            if (road.afterFault) road.afterFault(result);

            // The device scans again (after a job that failed half-way, with what that job left
            // behind), and the failed job's host hears nothing more meanwhile.
            if (road.scanAgain) {
                road.scanAgain();
            } else {
                ProgressRecorder again;
                ASSERT_EQ(road.run(action, job, again), STATUS_OK) << "after answer " << result;
                EXPECT_TRUE(again.image().bytes == expected.bytes);
            }
            EXPECT_EQ(host.callCount(), callsAtAnswer) << "no host call after the final status";
        }
    }
    for (const DeviceFault& fault : faults) {
        if (fault.endsSomeJob) {
            EXPECT_GT(failed[fault.name], 0) << fault.name;
        }
    }
}

} // namespace pexora::scanlib::fixtures
