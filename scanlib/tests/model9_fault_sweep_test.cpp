// A final scan of model 9 through the scanner library, with one device fault at each command of
// the scan in turn, on both of its buses; the device layer and the library run on a manual clock.
// The command list is the simulator's log of a fault-free scan. Whatever the fault, the scan ends
// with a code, or answers 0 with the whole image of the fault-free scan after sending the failed
// command again at once; nothing reaches the host after the answer, every host block comes back,
// and the device scans the fault-free image again afterwards.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "device_fault_steps.h"
#include "final_scan.h"
#include "model9_session.h"

namespace pexora::scanlib {
namespace {

using fixtures::Bus;
using fixtures::Model9Session;
using pexora::test::ProgressRecorder;

struct FaultKind {
    const char* name;
    const char* effect;  // the effect of the fault rule
    // The USB transport writes a command block that did not go out once more (after finding the
    // device again): one such fault never ends a scan.
    bool blockWrittenAgain = false;
};

struct SweepCase {
    Bus bus;
    FaultKind fault;
};

// One line of the device's log: its command name, its command block and whether it is the line
// of an injected fault.
struct LogLine {
    std::string name, block, text;
};

std::vector<LogLine> linesOf(const std::string& log) {
    std::vector<LogLine> lines;
    std::istringstream in(log);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::string number, name;
        if (!(words >> number >> name)) continue;
        const auto open = text.find('['), close = text.find(']');
        lines.push_back({name, open == std::string::npos ? "" : text.substr(open, close - open + 1), text});
    }
    return lines;
}

// Whether the fault made its command fail: every effect does, except too few bytes on a
// command that sends data (the device takes the data it asked for).
bool failedTheCommand(const std::string& effect, const std::string& line) {
    return effect.rfind("short=", 0) != 0 || line.find(" in ") != std::string::npos;
}

class Model9FaultSweep : public testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(s_.start("holder=strip&warmup=0&motion=0&pattern=ramp&noise=0&dust=0", GetParam().bus));
        // The library's own pauses (the idle waits, the progress ticker's period) pass on a
        // manual clock as well.
        s_.library->clock().put(clock_);
        ASSERT_NO_FATAL_FAILURE(s_.openAndInitialise());
    }
    void TearDown() override {
        if (s_.library) s_.library->clock().reset();
    }

    StatusCode scan(ProgressRecorder& host) {
        ScanJobParams p = fixtures::finalScan(64, 64, 16, 6, 1410);
        return s_.act(ACTION_SCAN, &p, host);
    }

    platform::ManualClock clock_;
    Model9Session s_;
};

TEST_P(Model9FaultSweep, AFinalScanEndsWithACodeOrTheWholeImageAfterSendingAgain) {
    // The first scan after initialisation calibrates and homes; the commands of the second are
    // those of every scan that follows.
    ProgressRecorder first, reference;
    ASSERT_EQ(scan(first), STATUS_OK);
    const std::size_t logBefore = s_.logMark();
    ASSERT_EQ(scan(reference), STATUS_OK);
    const auto commands = linesOf(s_.control.log(s_.path).substr(logBefore));
    ASSERT_GT(commands.size(), 10u);
    std::vector<std::string> names;
    for (const LogLine& line : commands) names.push_back(line.name);
    const auto expected = reference.image();
    ASSERT_EQ(expected.lines, 6);

    int failed = 0;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        const std::string rule = fixtures::faultRuleFor(names, k, GetParam().fault.effect);
        SCOPED_TRACE("command " + std::to_string(k + 1) + " of " + std::to_string(commands.size()) + ": " + rule + " on " +
                     commands[k].text);
        const std::size_t blocksBefore = s_.ledger.outstanding().size();
        const std::size_t logAtFault = s_.logMark();
        ASSERT_TRUE(s_.control.injectFault(s_.path, rule));

        ProgressRecorder host;
        bool homeRefused = false;
        const StatusCode result = scan(host);
        const std::uint64_t callsAtAnswer = host.callCount();
        const auto job = linesOf(s_.control.log(s_.path).substr(logAtFault));
        std::size_t hit = job.size();
        for (std::size_t i = 0; i < job.size() && hit == job.size(); ++i)
            if (job[i].text.find("fault: " + rule) != std::string::npos) hit = i;
        ASSERT_LT(hit, job.size()) << "the fault hit this scan";
        if (result == STATUS_OK) {
            const auto image = host.image();
            EXPECT_EQ(image.pixelsPerLine, expected.pixelsPerLine);
            EXPECT_EQ(image.lines, expected.lines);
            EXPECT_TRUE(image.bytes == expected.bytes) << "an image answered 0 must be the fault-free one";
            // A command that failed and was not sent again would leave the device without what
            // it was to take (a shading table, a motor table, the focus) or the host without
            // what it was to learn. The home move of a busy device counts as done: the next
            // pass sends the carriage home before it scans (checked below).
            // Sent again: the next command (past the sense it asked for) is the same one.
            std::size_t next = hit + 1;
            while (next < job.size() && job[next].name == "REQUEST_SENSE") ++next;
            const bool again = next < job.size() && job[next].block == job[hit].block;
            if (failedTheCommand(GetParam().fault.effect, job[hit].text) && !again) {
                homeRefused = job[hit].name == "OBJECT_POSITION";
                EXPECT_TRUE(homeRefused) << "a failed command passed over: " << job[hit].text;
            }
        } else {
            ++failed;
            EXPECT_NE(result, STATUS_CANCELLED) << "a device fault is no cancel";
        }
        EXPECT_EQ(s_.ledger.outstanding().size(), blocksBefore) << s_.ledger.report();
        EXPECT_TRUE(host.faults().empty());
        EXPECT_EQ(s_.library->workers().size(), 0u);

        // The device scans again, and the faulted scan's host hears nothing more meanwhile.
        ProgressRecorder again;
        const std::size_t logAgain = s_.logMark();
        ASSERT_EQ(scan(again), STATUS_OK) << "after answer " << result;
        if (homeRefused) {
            const std::string next = s_.control.log(s_.path).substr(logAgain);
            EXPECT_LT(next.find("OBJECT_POSITION [31 02"), next.find("SCAN [1B")) << "home before the next pass";
        }
        EXPECT_TRUE(again.image().bytes == expected.bytes);
        EXPECT_EQ(host.callCount(), callsAtAnswer) << "no host call after the final status";
    }
    if (GetParam().fault.blockWrittenAgain) {
        EXPECT_EQ(failed, 0);
    } else {
        EXPECT_GT(failed, 0);
    }
}

std::vector<SweepCase> sweepCases() {
    const FaultKind both[] = {
        {"check_condition", "sense=lamp-overcurrent"},
        {"busy", "status=busy"},
        {"short_data", "short=1"},
    };
    std::vector<SweepCase> cases;
    for (const Bus bus : {Bus::Usb, Bus::StillImage}) {
        for (const FaultKind& f : both) cases.push_back({bus, f});
        if (bus == Bus::Usb) {
            cases.push_back({bus, {"transport_failure", "transport-failure", true}});
            cases.push_back({bus, {"re_enumeration", "reenumerate", true}});
            cases.push_back({bus, {"no_status_event", "no-event"}});
        } else {
            cases.push_back({bus, {"transport_failure", "transport-failure"}});
            cases.push_back({bus, {"time_out", "srb=timeout"}});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, Model9FaultSweep, testing::ValuesIn(sweepCases()), [](const auto& info) {
    return std::string(info.param.bus == Bus::Usb ? "Usb" : "Ieee1394") + "_" + info.param.fault.name;
});

} // namespace
} // namespace pexora::scanlib
