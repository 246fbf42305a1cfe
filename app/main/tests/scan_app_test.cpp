// The application object in this process: the start-up steps in their order with the main window
// shown and closed, the exit step once in every case (the session deleted before the library
// ends), the "no scanner" question answered by a script, and the connection to a simulated
// scanner on a worker while the splash keeps the user-interface thread answering.
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/scanner/scanner_select.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "app/core/tests/simulated_scanners.h"
#include "app/main/main_window.h"
#include "app/main/scan_app.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace pexora::app {
namespace {

using core::fixtures::MakeScannerInfo;
using core::fixtures::ScriptedScannerLibrary;
using Steps = std::vector<std::string>;

// An application with its own instance folder and home, a scripted message service, a manual
// clock that the trace moves past the splash's minimum once the connection has ended (so no test
// waits out 2.5 s), and every step recorded.
class ScanAppTest : public ::testing::Test {
protected:
    testing::TempDir root;
    testing::ScopedEnv registry{"PEXORA_REGISTRY", (root / "registry.ini").c_str()};
    core::ScriptedMessages messages;
    platform::ManualClock clock;
    Steps steps;
    std::function<void(std::string_view)> onStep;

    ScanAppTest() {
        // A home of the test's own, so that nothing lands beside the test program.
        platform::KeyStore store;
        store.set(platform::kProductKey, "HomePath", (root / "home").string());
        std::filesystem::create_directory(root / "home");
        store.save(root / "registry.ini");
    }

    ScanAppSetup MakeSetup() {
        ScanAppSetup setup;
        setup.instanceFolder = root / "run";
        std::filesystem::create_directory(*setup.instanceFolder);
        std::filesystem::permissions(*setup.instanceFolder, std::filesystem::perms::owner_all);
        setup.messages = &messages;
        setup.clock = &clock;
        setup.trace = [this](std::string_view step) {
            steps.emplace_back(step);
            if (step == "connected" || step == "not connected") clock.advance(qt::kStartupSplashMilliseconds);
            if (onStep) onStep(step);
        };
        return setup;
    }
    long Count(std::string_view step) const { return std::count(steps.begin(), steps.end(), step); }
};

TEST_F(ScanAppTest, StartUpInOrderThenTheMainWindowAndAtItsCloseTheExitStep) {
    ScriptedScannerLibrary library;
    library.scanners = {MakeScannerInfo(8, "BrindlePRO", "1.02")};
    ScanAppSetup setup = MakeSetup();
    setup.libraryStandIn = &ScriptedScannerLibrary::api();
    bool splashGone = false, isTheAppsWindow = false;
    CScanApp* running = nullptr;
    setup.mainWindowShown = [&](CPQDlog& window) {
        splashGone = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<qt::CSplashDialog*>(w) && w->isVisible()) splashGone = false;
        isTheAppsWindow = running && running->MainWindow() == &window;
        window.close();
    };
    CScanApp app(std::move(setup));
    running = &app;
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(steps, (Steps{"splash shown", "connected", "batch queue", "splash closed", "preferences", "model tables",
                            "main window shown", "layout saved", "index page closed", "preview page closed",
                            "correction page closed", "exposure page closed", "scan info written", "preferences saved",
                            "main window closed", "session deleted", "library ended", "batch queue destroyed",
                            "instance released", "exit"}));
    EXPECT_TRUE(splashGone);
    EXPECT_TRUE(isTheAppsWindow);
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_EQ(app.Identity().language, 68);
    EXPECT_EQ(app.Context().modelConfig.ScannerType, 8);

    // The library saw the session deleted, then its end, and nothing after.
    std::vector<std::string> calls;
    for (const auto& call : library.calls()) calls.push_back(call.name);
    const auto deleted = std::find(calls.begin(), calls.end(), "QFSDeleteScanner");
    ASSERT_NE(deleted, calls.end());
    EXPECT_EQ(calls.back(), "QFSLibEnd");
    EXPECT_LT(deleted - calls.begin(), static_cast<long>(calls.size()) - 1);
    EXPECT_EQ(library.count("QFSLibEnd"), 1u);

    app.ExitInstance();   // the destructor's call too: the step runs once
    EXPECT_EQ(Count("exit"), 1);
}

TEST_F(ScanAppTest, NoScannerIsAskedAgainAndCancelEndsWithoutAWindowTheExitStepOnce) {
    ScriptedScannerLibrary library;
    library.queueCounts({0, 0, 0});
    messages.answer(core::kAnswerOk);       // try again
    messages.answer(core::kAnswerCancel);   // give up
    ScanAppSetup setup = MakeSetup();
    setup.libraryStandIn = &ScriptedScannerLibrary::api();
    bool windowShown = false;
    setup.mainWindowShown = [&](CPQDlog&) { windowShown = true; };
    {
        CScanApp app(std::move(setup));
        app.Run();
    }
    ASSERT_EQ(messages.shown().size(), 2u);
    for (const auto& m : messages.shown()) {
        EXPECT_EQ(m.stringId, 9067);
        EXPECT_EQ(m.boxType, core::kBoxOkCancel);
        EXPECT_TRUE(m.beep);
    }
    EXPECT_EQ(library.count("QFSGetTotalScanner"), 2u);
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(steps, (Steps{"splash shown", "not connected", "splash closed", "session deleted", "library ended",
                            "instance released", "exit"}));
    EXPECT_EQ(library.count("QFSLibEnd"), 1u);
}

TEST_F(ScanAppTest, ASecondCopyEndsAtOnceWithoutASplashAndTheFirstComesForward) {
    ScriptedScannerLibrary library;
    library.scanners = {MakeScannerInfo(8, "BrindlePRO", "1.02")};
    ScanAppSetup setup = MakeSetup();
    setup.libraryStandIn = &ScriptedScannerLibrary::api();
    Steps second;
    CPQDlog* shown = nullptr;
    // The request to come forward travels through the socket and is answered by the first copy's
    // event loop: the window closes once it has come forward, or after a generous bound, so that
    // a lost request fails the test instead of hanging it.
    onStep = [&](std::string_view step) {
        if (step == "raised" && shown) QTimer::singleShot(0, shown, [shown] { shown->close(); });
    };
    setup.mainWindowShown = [&](CPQDlog& window) {
        shown = &window;
        ScanAppSetup other = MakeSetup();
        other.trace = [&](std::string_view step) { second.emplace_back(step); };
        CScanApp copy(std::move(other));
        copy.Run();
        QTimer::singleShot(20000, &window, [&window] { window.close(); });
    };
    CScanApp app(std::move(setup));
    app.Run();
    EXPECT_EQ(second, (Steps{"another copy runs", "exit"}));
    EXPECT_EQ(Count("raised"), 1);
}

// The real library, device layer and transport on the simulated model-8 strip: the session opens
// on a worker while the user-interface thread keeps answering; the simulator saw the connection.
TEST_F(ScanAppTest, TheConnectionRunsOnAWorkerWhileTheUserInterfaceThreadAnswers) {
    core::fixtures::SimulatedScanners scanners;   // model 3 and model 8 behind two paths
    core::fixtures::LineChooser chooser;
    chooser.line = 1;   // the model-8 scanner
    ScanAppSetup setup = MakeSetup();
    setup.chooser = &chooser;
    qt::harness::LatencyProbe probe;
    onStep = [&](std::string_view step) {
        if (step == "splash shown") probe.Start();
        if (step == "connected") probe.Stop();
    };
    setup.mainWindowShown = [](CPQDlog& window) { window.close(); };
    CScanApp app(std::move(setup));
    app.Run();
    EXPECT_EQ(Count("connected"), 1);
    EXPECT_GT(probe.Ticks(), 1);
    EXPECT_LT(probe.WorstGap(), 250);
    std::printf("[ figure ] connection of the simulated model 8: worst gap %lld ms over %d ticks\n", probe.WorstGap(),
                probe.Ticks());
    EXPECT_NE(scanners.sim.log(core::fixtures::kModel8Path).find("INQUIRY"), std::string::npos);
    EXPECT_EQ(chooser.names.size(), 2u);
}

} // namespace
} // namespace pexora::app
