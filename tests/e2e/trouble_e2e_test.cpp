// The main program as a user meets trouble with it: a copy killed leaves nothing in the way of the
// next start, a second start raises the first, a scan cancelled in its progress dialog leaves no
// file behind, a folder that cannot be written gives the message and the program goes on; and a
// script step that cannot be done fails the run plainly.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/program_session.h"
#include "tests/support/programs.h"

namespace pexora::e2e {
namespace {

class Trouble : public ProgramSession {
protected:
    Trouble() : ProgramSession(PEXORA_SCAN_PROGRAM) {}
    // Waits until the trace of a run holds the step.
    bool WaitForTrace(const std::string& name, const std::string& step, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (TraceOf(name).find(step) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

constexpr const char* kStayOpen = R"(
wait-window Pexora Scan
wait-idle
sleep 120000
)";

constexpr const char* kStartAndClose = R"(
wait-window Pexora Scan
wait-idle
shot main-window
quit
)";

TEST_F(Trouble, ASecondStartRaisesTheFirstAndACopyKilledLeavesNoLockBehind) {
    SetUpHome();
    const pid_t first = Start("first", kStayOpen);
    ASSERT_TRUE(WaitForTrace("first", "main window shown", 60s)) << ErrorsOf("first");

    // A second start ends at once and brings the first forward.
    const pid_t second = Start("second", kStartAndClose);
    EXPECT_EQ(Wait(second, 30s), 0) << ErrorsOf("second");
    EXPECT_NE(TraceOf("second").find("another copy runs"), std::string::npos) << TraceOf("second");
    EXPECT_TRUE(WaitForTrace("first", "raised", 10s)) << TraceOf("first");

    // Killed outright: no exit step runs, and still the next start is the only copy and works.
    ::kill(first, SIGKILL);
    EXPECT_EQ(Wait(first, 10s), -1);
    const Played next = Play("after-kill", kStartAndClose, 90s);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(TraceOf("after-kill").find("another copy runs"), std::string::npos) << TraceOf("after-kill");
    EXPECT_NE(next.log.find("done: 4 of 4 steps"), std::string::npos) << next.log;
}

// The scan of frame 1 through the save dialog, cancelled in its progress dialog with Escape, then
// the preferences dialog opened and closed to show the program goes on.
constexpr const char* kCancelScan = R"(
wait-window Pexora Scan
wait-idle
click 2282
file-type TIFF
file-name $OUT/cancelled.tif
wait-window pexora::qt::CProgressDialog
sleep 300
shot scan-progress
key Escape
wait-idle
shot after-cancel
click 2245
wait-window 環境設定
click 2247
wait-idle
quit
)";

TEST_F(Trouble, AScanCancelledInItsProgressDialogLeavesNoFileAndTheProgramGoesOn) {
    SetUpHome("&motion=20");   // a slow scanner: its motor takes its time
    const Played run = Play("cancel", kCancelScan);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find("done: 16 of 16 steps"), std::string::npos) << run.log;
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{}) << "neither the file nor a temporary is left";
}

// The scan of frame 1 into a folder that cannot be written: the message, then the same scan into
// a folder that can.
constexpr const char* kUnwritable = R"(
wait-window Pexora Scan
wait-idle
click 2282
file-type TIFF
file-name $LOCKED/scan.tif
message ok
shot after-message
wait-idle
click 2282
file-type TIFF
file-name $OUT/scan.tif
wait-idle
quit
)";

TEST_F(Trouble, AFolderThatCannotBeWrittenGivesTheMessageAndTheProgramStaysUsable) {
    SetUpHome();
    // A folder of a read-only file system: root too is refused there.
    const fs::path locked = "/proc";
    std::string script = kUnwritable;
    script.replace(script.find("$LOCKED"), 7, locked.string());
    const Played run = Play("unwritable", script);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find("done: 13 of 13 steps"), std::string::npos) << run.log;
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"scan01.tif"}) << "numbered by its frame";
}

TEST_F(Trouble, AStepThatCannotBeDoneFailsTheRunWithItsLineAndTheReason) {
    SetUpHome();
    const Played run = Play("unknown-id", "wait-window Pexora Scan\ntimeout 1500\nclick 9999\nquit\n", 90s);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("FAILED 03 line 3: click 9999: no control 9999 is shown in"), std::string::npos) << run.err;
    EXPECT_NE(run.log.find("failed: 2 of 4 steps"), std::string::npos) << run.log;
}

} // namespace
} // namespace pexora::e2e
