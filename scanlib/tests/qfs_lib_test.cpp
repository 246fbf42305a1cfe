// lib/libQFSLib.so as the programs use it: loaded by name, its eleven entry points bound by
// name, a session opened on a simulated scanner and device actions run through it (the
// warm-up and busy paths, which take real seconds here, are covered over a manual clock).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pexora/scanlib_records.h"
#include "pexora/sim_control.h"
#include "qfs_lib_binding.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::LedgerScope;
using pexora::test::MemoryLedger;

using fixtures::QfsLib;

// Both tests drive the library through its bound entry points alone, in the order a host needs:
// libInit, newScanner, ACTION_INITIALIZE, further actions, deleteScanner, libEnd. A MemoryLedger
// is in scope before libInit and is checked after libEnd, so it covers the host blocks of the
// whole session. The first test covers the session calls and their index rules. The second runs
// two scan jobs per model and reads the simulator's log to see which focus each pass was given.
TEST(QfsLib, AHostOpensASessionAndRunsDeviceActionsThroughTheExports) {
    fixtures::TestHome home;
    fixtures::configureSimulatedScanner(home, 8, "holder=strip&warmup=0");
    QfsLib lib{};
    ASSERT_TRUE(fixtures::bindQfsLib(lib)) << fixtures::qfsLibModule().error();

    MemoryLedger ledger;
    LedgerScope scope(ledger);
    ASSERT_EQ(lib.libInit(), 0);
    // Only the low 16 bits are compared, as the scanner count.
    ASSERT_EQ(lib.getTotalScanner() & 0xFFFF, 1);
    ScannerInfo info{};
    ASSERT_EQ(lib.getScannerInfo(0, &info), 0);
    EXPECT_EQ(info.modelType, 8);
    const HostCallbacks host = pexora::test::hostCallbacks();
    // 0x10000 has a low half of 0, so this opens scanner 0, and the calls below address it as 0.
    ASSERT_EQ(lib.newScanner(0x10000, &host), STATUS_OK) << "the high half of the index carries nothing";
    std::int32_t mask = 0;
    EXPECT_EQ(lib.getAvailableScanFunction(0, &mask), 0);
    EXPECT_EQ(mask, 0xFF);
    // Only one scanner is listed, so index 8 is refused; the session already open must go on
    // working afterwards.
    EXPECT_EQ(lib.newScanner(8, &host), STATUS_BAD_PARAMETER);

    // No callback is given: an action has to run without a host that listens to progress.
    ActionRequest request{ACTION_INITIALIZE, nullptr, nullptr, 0};
    EXPECT_EQ(lib.action(0, &request), STATUS_OK);
    ActionRequest home1{ACTION_HOME, nullptr, nullptr, 0};
    EXPECT_EQ(lib.action(0, &home1), STATUS_OK);
    ScannerState state{};
    EXPECT_EQ(lib.getState(0, &state), STATUS_OK);
    EXPECT_EQ(state.holderKind, HOLDER_STRIP);

    EXPECT_EQ(lib.deleteScanner(0), 0);
    lib.libEnd();
    EXPECT_TRUE(ledger.clean()) << ledger.report();
    // Looked for after libEnd, when the session has had its chance to create the model's data
    // file.
    EXPECT_TRUE(std::filesystem::exists(home.home() / "PQ_BrindlePRO" / "Prefs" / "PQ_BrindlePRO.dat"));
}

// The focus of every window the simulated scanner was given, as its log shows.
std::vector<int> windowFocuses(const sim::SimControl& control) {
    // The log grows over the session, so the result holds the windows of earlier jobs too, oldest
    // first. A SET_WINDOW line containing "focus -41" adds -41: the number starts 6 characters
    // after the match, and stoi stops at the first character that isn't part of it.
    std::vector<int> out;
    std::istringstream log(control.log(fixtures::kDevicePath));
    for (std::string line; std::getline(log, line);)
        if (const auto at = line.find("focus "); line.find("SET_WINDOW") != std::string::npos && at != std::string::npos)
            out.push_back(std::stoi(line.substr(at + 6)));
    return out;
}

// A final scan of a 35 mm strip frame with the focus option, through the exports: the image pass
// runs at the frame's true focus, and a second job with focusMode 1 reuses it without a strip.
TEST(QfsLib, AFocusedFinalScanLandsOnTheFramesTrueFocus) {
    // One focus on each side of zero, so that a lost sign would show.
    for (const auto& [model, truth] : {std::pair{3, 83}, std::pair{8, -41}}) {
        SCOPED_TRACE("model " + std::to_string(model));
        // A new home for each model means that no focus position saved by an earlier run can spare
        // the first job its sweep.
        fixtures::TestHome home;
        fixtures::configureSimulatedScanner(home, model, "holder=strip&warmup=0&motion=0&pattern=focus&noise=0&dust=0");
        QfsLib lib{};
        ASSERT_TRUE(fixtures::bindQfsLib(lib)) << fixtures::qfsLibModule().error();
        sim::SimControl control;
        ASSERT_TRUE(control) << control.error();
        control.reset();
        MemoryLedger ledger;
        LedgerScope scope(ledger);
        ASSERT_EQ(lib.libInit(), 0);
        ASSERT_EQ(lib.getTotalScanner() & 0xFFFF, 1);
        const HostCallbacks host = pexora::test::hostCallbacks();
        ASSERT_EQ(lib.newScanner(0, &host), STATUS_OK);
        ActionRequest initialise{ACTION_INITIALIZE, nullptr, nullptr, 0};
        ASSERT_EQ(lib.action(0, &initialise), STATUS_OK);
        // All seven positions get the same true focus, so the result doesn't depend on which of
        // them frame 3 is measured at.
        for (int position = 0; position <= 6; ++position)
            ASSERT_TRUE(control.worldEvent(fixtures::kDevicePath, "best-focus=" + std::to_string(position) + ":" + std::to_string(truth)));
        // Fetched before the jobs because they scan at the prescan resolution reported here.
        HostImageAbility sizes{};
        ASSERT_EQ(lib.getImageAbility(0, FILM_FORMAT_35MM, &sizes), 0);

        // Windows logged before the first job would be counted as part of it.
        std::size_t windowsBefore = 0;
        // The order matters: mode 0 measures the focus and leaves it for mode 1 to reuse in the
        // same session.
        for (const std::uint8_t focusMode : {0, 1}) {
            ScanJobParams p{};
            p.filmFormat = FILM_FORMAT_35MM;
            p.filmType = FILM_MODE_COLOUR_POSITIVE;
            p.frameNumber = 3;
            p.cropWidth = 64, p.cropHeight = 8, p.resolution = static_cast<std::int16_t>(sizes.prescanSize.resolution);
            p.bytesPerSample = 1;
            p.colorSpace = COLOR_SPACE_NO_MATCHING;
            // Set for both jobs, so focusMode is the only difference between them.
            p.options = SCAN_OPTION_FOCUS_POINT;
            p.focusMode = focusMode;
            pexora::test::ProgressRecorder recorder;
            ActionRequest scan{ACTION_SCAN, &p, nullptr, 0};
            recorder.attachTo(scan);
            ASSERT_EQ(lib.action(0, &scan), STATUS_OK);
            EXPECT_EQ(recorder.image().lines, 8);
            const auto windows = windowFocuses(control);
            ASSERT_FALSE(windows.empty());
            // The image pass comes last in a job, so its focus is the last in the log. One step
            // either way is accepted: for -41, anything from -42 to -40.
            EXPECT_LE(std::abs(windows.back() - truth), 1) << "the image pass's focus";
            // Takes the earlier job's windows off the running total.
            const std::size_t jobWindows = windows.size() - windowsBefore;
            if (focusMode == 0) {
                EXPECT_GT(jobWindows, 90u) << "a sweep";
            } else {
                // A few windows are allowed for the passes of the scan itself; a sweep needs more
                // than 90.
                EXPECT_LT(jobWindows, 5u) << "the cached focus: no strip";
            }
            windowsBefore = windows.size();
        }
        EXPECT_EQ(lib.deleteScanner(0), 0);
        lib.libEnd();
        EXPECT_TRUE(ledger.clean()) << ledger.report();
        // Done after the library has ended, so that the next model starts on a simulator without
        // this one's state.
        control.reset();
    }
}

} // namespace
} // namespace pexora::scanlib
