// The easy program's application object in this process, over the scripted scanner library: the
// "no scanner" question while no model-9 scanner is connected, a session for every model-9
// scanner with the first one used, the exit order (preferences saved, frames released, sessions
// deleted, library ended), the folders under HomePath's model folder or the program's own, the
// preferences saved when the wizard is cancelled at once, and a second start that only brings
// the running wizard forward.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "app/easy/easy_app.h"
#include "app/easy/wizard/easy_wizard.h"
#include "app/qt/splash_dialog.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace pexora::easy {
namespace {

namespace fs = std::filesystem;
using core::fixtures::MakeScannerInfo;
using core::fixtures::ScriptedScannerLibrary;
using Steps = std::vector<std::string>;

// An application with its own instance and program folders, a registry of the test's own, a
// scripted message service, a manual clock moved past the splash's minimum once the connection
// has ended, and every step recorded.
class EasyAppTest : public ::testing::Test {
protected:
    pexora::testing::TempDir root;
    pexora::testing::ScopedEnv registry{"PEXORA_REGISTRY", (root / "registry.ini").c_str()};
    core::ScriptedMessages messages;
    // Time stands still on this clock until the trace moves it, so the splash's minimum time costs
    // no real waiting.
    platform::ManualClock clock;
    ScriptedScannerLibrary library;
    Steps steps;
    std::function<void(std::string_view)> onStep;

    EasyAppTest() {
        library.scanners = {MakeScannerInfo(9, "PQ Kestrel2", "1.00")};
        setHomePath(root / "home", true);
    }
    // Starts from an empty store, so an empty home writes a registry without HomePath and drops
    // the value the constructor set. withModelFolder has no effect then.
    void setHomePath(const fs::path& home, bool withModelFolder) {
        platform::KeyStore store;
        if (!home.empty()) {
            store.set(platform::kProductKey, "HomePath", home.string());
            fs::create_directories(home);
            if (withModelFolder) fs::create_directories(home / "PQ_Kestrel2");
        }
        store.save(root / "registry.ini");
    }
    // May be called twice in one test. Both setups then share the instance folder, the clock and
    // the library, so the second application counts as another copy of the first.
    EasyAppSetup MakeSetup() {
        EasyAppSetup setup;
        setup.instanceFolder = root / "run";
        fs::create_directories(*setup.instanceFolder);
        fs::permissions(*setup.instanceFolder, fs::perms::owner_all);
        setup.programFolder = root / "program";
        fs::create_directories(*setup.programFolder);
        setup.libraryStandIn = &ScriptedScannerLibrary::api();
        setup.messages = &messages;
        setup.clock = &clock;
        // Records the step, then moves the clock, and calls onStep last, so a test's hook finds
        // the step already listed. "connected 2" matches the prefix but "not connected" does not,
        // hence the second comparison.
        setup.trace = [this](std::string_view step) {
            steps.emplace_back(step);
            if (step.starts_with("connected") || step == "not connected") clock.advance(qt::kStartupSplashMilliseconds);
            if (onStep) onStep(step);
        };
        return setup;
    }
    std::vector<std::string> calls() const {
        std::vector<std::string> names;
        for (const auto& call : library.calls()) names.push_back(call.name);
        return names;
    }
};

// OK once and Cancel once make two questions, yet "not connected" is traced a single time. This
// way out has no "preferences saved" and no "frames released" step, though the library is still
// ended.
TEST_F(EasyAppTest, WithoutAModel9ScannerTheQuestionComesAgainAndCancelEndsWithoutAWizard) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> models;
        std::vector<std::int32_t> counts;
    };
    // The model 8 is present but does not count as a usable scanner. In the second case a model 9
    // is in the list, but the queued counts of 0 hide it.
    const Case cases[] = {{"only a model 8", {8}, {}}, {"no scanner at all", {9}, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use the same fixture, so the first one's steps, calls and scanners must be
        // cleared or the exact comparisons below would see both.
        steps.clear();
        library.clearCalls();
        library.scanners.clear();
        for (std::int32_t model : c.models) library.scanners.push_back(MakeScannerInfo(model, "S", "1.00"));
        library.queueCounts(c.counts);
        core::ScriptedMessages answers;
        answers.answer(core::kAnswerOk);       // look again
        answers.answer(core::kAnswerCancel);   // give up
        EasyAppSetup setup = MakeSetup();
        setup.messages = &answers;
        bool wizard = false;
        setup.wizardShown = [&](C7146EasySheet&) { wizard = true; };
        // The application is a temporary destroyed at the end of this statement, so the checks
        // below see everything it did, its destructor included.
        CEasyApp(std::move(setup)).Run();
        ASSERT_EQ(answers.shown().size(), 2u);
        for (const auto& m : answers.shown()) {
            EXPECT_EQ(m.stringId, 9067);
            EXPECT_EQ(m.boxType, core::kBoxOkCancel);
            // The text is typed out instead of loaded by its id, so a change to the string itself
            // is noticed as well.
            EXPECT_EQ(m.text, "Error = 4\n" + std::string("スキャナの接続が確認できませんした。\nスキャナの接続を確認して下さい。"));
        }
        EXPECT_FALSE(wizard);
        const std::vector<std::string> names = calls();
        EXPECT_EQ(std::count(names.begin(), names.end(), "QFSNewScanner"), 0);
        EXPECT_EQ(names.back(), "QFSLibEnd");
        EXPECT_EQ(steps, (Steps{"preferences loaded", "splash shown", "not connected", "splash closed", "sessions deleted",
                                "library ended", "exit"}));
    }
}

TEST_F(EasyAppTest, EveryModel9ScannerGetsASessionTheWizardUsesTheFirstAndTheyGoBeforeTheLibraryEnds) {
    library.scanners = {MakeScannerInfo(8, "PQ BrindlePRO", "1.02"), MakeScannerInfo(9, "PQ Kestrel2", "1.00"),
                        MakeScannerInfo(9, "PQ Kestrel2", "1.01")};
    EasyAppSetup setup = MakeSetup();
    std::size_t sessions = 0;
    std::int16_t used = -1;
    bool splashGone = true;
    // The callback needs the application, but the setup that holds the callback is moved into its
    // constructor. The pointer is therefore filled in after construction and before Run.
    CEasyApp* running = nullptr;
    setup.wizardShown = [&](C7146EasySheet& sheet) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<qt::CSplashDialog*>(w) && w->isVisible()) splashGone = false;
        sessions = running->Connection()->ScannerCount();
        // This is the index in the library, not the place among the sessions: the model 8 has
        // index 0, so the first model 9 has index 1.
        used = static_cast<core::CLibraryScanner*>(running->Connection()->GetCurrentScanner())->index();
        EXPECT_TRUE(sheet.Window().isVisible());
        sheet.Window().reject();
    };
    CEasyApp app(std::move(setup));
    running = &app;
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(sessions, 2u);
    EXPECT_EQ(used, 1);
    EXPECT_TRUE(splashGone);
    // The application is still alive here, so the whole order, "exit" included, comes from Run and
    // not from the destructor.
    EXPECT_EQ(steps, (Steps{"preferences loaded", "splash shown", "connected 2", "splash closed", "wizard shown",
                            "wizard cancelled", "preferences saved", "frames released", "sessions deleted",
                            "library ended", "exit"}));
    std::vector<std::string> opened, ends;
    // Both kinds of closing call go into one list, which keeps their order: two deletions, then
    // the end of the library.
    for (const auto& call : library.calls()) {
        if (call.name == "QFSNewScanner") opened.push_back(std::to_string(call.index));
        if (call.name == "QFSDeleteScanner" || call.name == "QFSLibEnd") ends.push_back(call.name);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"QFSDeleteScanner", "QFSDeleteScanner", "QFSLibEnd"}));
    EXPECT_EQ(calls().back(), "QFSLibEnd");
}

TEST_F(EasyAppTest, FoldersAndPreferencesLieUnderTheModelFolderOrElseTheProgramsOwn) {
    struct Case {
        const char* what;
        bool homePath;
        bool modelFolder;
        const char* underRoot;   // where Prefs and Job are made
    };
    const Case cases[] = {
        {"HomePath unset", false, false, "program"},
        {"HomePath without a PQ_Kestrel2 folder (made)", true, false, "home/PQ_Kestrel2"},
        {"HomePath with its PQ_Kestrel2 folder", true, true, "home/PQ_Kestrel2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before setHomePath and MakeSetup make folders again. Otherwise the
        // home/PQ_Kestrel2 made by the constructor would still be there in the second case, where
        // the application has to make it.
        fs::remove_all(root / "home");
        fs::remove_all(root / "program");
        setHomePath(c.homePath ? root / "home" : fs::path(), c.modelFolder);
        EasyAppSetup setup = MakeSetup();
        // Cancel on the first page.
        setup.wizardShown = [](C7146EasySheet& sheet) { sheet.Window().reject(); };
        CEasyApp(std::move(setup)).Run();
        const fs::path model = root / c.underRoot;
        const fs::path prefs = model / "Prefs" / "Velto" / "preference.dat";
        ASSERT_TRUE(fs::exists(prefs)) << prefs;
        EXPECT_EQ(fs::file_size(prefs), 516u);
        core::EasyPreferences saved;
        const std::string bytes = pexora::testing::readFile(prefs);
        ASSERT_TRUE(saved.Read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
        EXPECT_EQ(saved, core::EasyPreferences()) << "the wizard's words as they were";
        EXPECT_TRUE(fs::is_directory(model / "Job" / "Velto"));
        // The program's own folder gets a Prefs only when HomePath is unset: true is expected in
        // the first case, false in the other two.
        EXPECT_EQ(fs::exists(root / "program" / "Prefs"), !c.homePath);
    }
}

TEST_F(EasyAppTest, ASecondStartEndsAtOnceAndTheRunningWizardComesForward) {
    EasyAppSetup setup = MakeSetup();
    Steps second;
    qint64 secondMilliseconds = -1;
    C7146EasySheet* shown = nullptr;
    // The request travels through the socket and is answered by the first copy's event loop: the
    // wizard closes once it has come forward, or after a generous bound.
    onStep = [&](std::string_view step) {
        // The close is posted to the event loop, so the wizard is not closed while the "raised"
        // step is still being handled. shown is null until the wizard has appeared.
        if (step == "raised" && shown) QTimer::singleShot(0, &shown->Window(), [shown] { shown->Window().reject(); });
    };
    setup.wizardShown = [&](C7146EasySheet& sheet) {
        shown = &sheet;
        EasyAppSetup other = MakeSetup();
        // Replaces the trace from MakeSetup, so the second copy's steps stay out of steps and
        // neither move the clock nor reach onStep.
        other.trace = [&](std::string_view step) { second.emplace_back(step); };
        QElapsedTimer elapsed;
        elapsed.start();
        CEasyApp(std::move(other)).Run();
        secondMilliseconds = elapsed.elapsed();
        // If no request arrives, the wizard closes after 20 seconds and the test fails on the
        // missing "raised" instead of hanging. The timer is tied to the window, so it does nothing
        // once the window is destroyed.
        QTimer::singleShot(20000, &sheet.Window(), [&sheet] { sheet.Window().reject(); });
    };
    CEasyApp(std::move(setup)).Run();
    // A single step: the second copy ends before it loads preferences or shows a splash.
    EXPECT_EQ(second, (Steps{"another copy runs"}));
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "raised"), 1);
    EXPECT_LT(secondMilliseconds, 1000);
    std::printf("[ figure ] second start ended after %lld ms\n", secondMilliseconds);
}

} // namespace
} // namespace pexora::easy
