// The main window inside the whole program (CScanApp) on the real scanner library, device layer and
// transport with the simulated model-8 strip: its timer follows the frame store, the help line
// follows the mouse, the layout and the film chosen survive a restart through a real
// preference.dat, closing writes the settings after the pages' close steps and the strip's
// frames, and the user-interface thread keeps serving the timer while an index scan runs.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/scanner/scanner.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "app/core/tests/simulated_scanners.h"
#include "app/main/main_window.h"
#include "app/main/pages/placeholder_pages.h"
#include "app/main/scan_app.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "tests/support/temp_dir.h"

namespace pexora::app {
namespace {

namespace fs = std::filesystem;
using Steps = std::vector<std::string>;

const QColor kBlack(0, 0, 0), kGrey(128, 128, 128), kRed(255, 0, 0), kDarkRed(128, 0, 0);

class MainWindowOnTheStrip : public ::testing::Test {
protected:
    core::fixtures::SimulatedScanners scanners;
    core::fixtures::LineChooser chooser;
    core::ScriptedMessages messages;
    platform::ManualClock clock;
    Steps steps;
    fs::path home = scanners.root / "home";
    fs::path preferences = home / "PQ_BrindlePRO/Prefs/Standard/preference.dat";

    MainWindowOnTheStrip() {
        scanners.configure("holder=strip&warmup=0", "holder=strip&frames=6&warmup=0&motion=0");
        chooser.line = 1;   // the model-8 scanner
    }

    // Runs the program once; shown acts inside the main window's modal loop and closes it.
    void Run(const std::function<void(CPQDlog&)>& shown, const core::ScannerLibraryApi* standIn = nullptr) {
        ScanAppSetup setup;
        setup.instanceFolder = scanners.root / "run";
        fs::create_directory(*setup.instanceFolder);
        fs::permissions(*setup.instanceFolder, fs::perms::owner_all);
        setup.messages = &messages;
        setup.chooser = &chooser;
        setup.clock = &clock;
        setup.libraryStandIn = standIn;
        steps.clear();
        setup.trace = [this](std::string_view step) {
            steps.emplace_back(step);
            if (step == "connected") clock.advance(qt::kStartupSplashMilliseconds);
        };
        bool ran = false;
        setup.mainWindowShown = [&](CPQDlog& window) {
            ran = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            shown(window);
            window.close();
        };
        CScanApp app(std::move(setup));
        app.Run();
        EXPECT_TRUE(ran) << "the main window never showed";
    }

    static core::CPreferences ReadPreferences(const fs::path& file) {
        core::CPreferences prefs;
        const std::string bytes = pexora::testing::readFile(file);
        EXPECT_TRUE(prefs.Read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) << file;
        return prefs;
    }
    static void WritePreferences(const fs::path& file, const core::CPreferences& prefs) {
        const std::vector<std::uint8_t> bytes = prefs.Write();
        fs::create_directories(file.parent_path());
        pexora::testing::writeFile(file, std::string(bytes.begin(), bytes.end()));
    }
    // Waits for the window's next timer tick.
    static void NextTick(CPQDlog& window) {
        QSignalSpy tick(&window.ControlTimer(), &QTimer::timeout);
        ASSERT_TRUE(tick.wait(2000));
    }
    static bool Enabled(const CPQDlog& window, int id) { return qt::FindControl(window, id)->isEnabled(); }
    static QString HelpLineOver(CPQDlog& window, const QWidget& control) {
        QCursor::setPos(control.mapToGlobal(control.rect().center()));
        NextTick(window);
        return qt::Control<QLabel>(window, kHelpText)->text();
    }
};

TEST_F(MainWindowOnTheStrip, TheTimerFollowsTheFrameStoreAndTheHelpLineTheMouse) {
    Run([&](CPQDlog& window) {
        core::CoreContext& context = window.Context();
        qt::CLockTabCtrl& tabs = *window.Tabs();
        auto& index = dynamic_cast<CIndexPlaceholderPage&>(*window.Page(0));
        core::CFilmFrame& first = *context.frames().GetFrame(core::film::k35mm, 0);
        auto& roc = *qt::Control<QAbstractButton>(window, 2271);
        auto& gem = *qt::Control<QAbstractButton>(window, 2123);
        const auto tab = [&](int i) { return std::make_pair(tabs.IsTabEnabled(i), tabs.LabelColour(i)); };

        // The strip's six frames, the first one selected.
        NextTick(window);
        EXPECT_EQ(context.frames().GetFrameCount(core::film::k35mm), 6);
        EXPECT_EQ(index.SelectedFrames(), std::vector<std::int32_t>{0});
        for (int id : {2165, 2249, 2282, 2209, 2114, 2113, 2111, 2245, 2138}) EXPECT_TRUE(Enabled(window, id)) << id;
        EXPECT_EQ(tab(0), std::make_pair(true, kBlack));
        EXPECT_EQ(tab(2), std::make_pair(true, kBlack));
        EXPECT_EQ(tab(3), std::make_pair(true, kBlack));
        EXPECT_EQ(tab(4), std::make_pair(false, kGrey)) << "GEM is off";

        core::CExposureAdjust exposure;
        exposure.red = 0.5;
        first.SetExposure(exposure);
        NextTick(window);
        EXPECT_EQ(tab(2), std::make_pair(true, kRed));
        roc.setChecked(true);
        NextTick(window);
        EXPECT_EQ(tab(2), std::make_pair(false, kDarkRed));
        first.working.contrast = 10;
        gem.setChecked(true);
        NextTick(window);
        EXPECT_EQ(tab(3), std::make_pair(true, kRed));
        EXPECT_EQ(tab(4), std::make_pair(true, kBlack));

        // Another frame selected, then none: the marks were the first frame's.
        index.SelectFrames({1});
        NextTick(window);
        EXPECT_EQ(tab(2), std::make_pair(false, kGrey));
        EXPECT_EQ(tab(3), std::make_pair(true, kBlack));
        EXPECT_TRUE(Enabled(window, 2249));
        index.SelectFrames({});
        NextTick(window);
        EXPECT_FALSE(Enabled(window, 2249));
        EXPECT_FALSE(Enabled(window, 2282));

        // A medium format carries one frame: no index scan, no index tab.
        context.SetCurrentFilm(core::film::kB660, core::film::kWithoutGlass, core::film::kColourPositive);
        NextTick(window);
        EXPECT_FALSE(Enabled(window, 2165));
        EXPECT_EQ(tab(0), std::make_pair(false, kGrey));
        context.SetCurrentFilm(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive);
        NextTick(window);

        // The help line under the mouse: a button, the help line itself with the program's
        // version and the simulator's firmware, and a dialog's OK (id 1, no help).
        EXPECT_EQ(HelpLineOver(window, *qt::FindControl(window, 2165)).toStdString(), context.LoadString(2165));
        const std::string version = HelpLineOver(window, *qt::FindControl(window, kHelpText)).toStdString();
        EXPECT_EQ(version, window.Scanner().GetModelName() + " Version 1.0.0\nROM Version = 2.07");
        QDialog question(&window);
        auto* ok = new QPushButton("OK", &question);
        qt::SetControlId(*ok, 1);
        question.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
        EXPECT_EQ(HelpLineOver(window, *ok), "");
        question.hide();
    });
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(MainWindowOnTheStrip, TheLayoutAndTheFilmSurviveARestartThroughPreferenceDat) {
    // First start: the default size; closed maximised, it stores its normal place and the flag,
    // after the pages' close steps, and the strip's frames.
    QRect normal;
    Run([&](CPQDlog& window) {
        EXPECT_FALSE(fs::exists(preferences));
        EXPECT_EQ(window.size(), QSize(kDefaultWidth, kDefaultHeight));
        normal = QRect(window.pos(), window.size());
        window.showMaximized();
        QTest::qWait(50);
        EXPECT_TRUE(window.isMaximized());
        EXPECT_NE(window.size(), normal.size());
    });
    const auto at = [&](const std::string& step) { return std::find(steps.begin(), steps.end(), step) - steps.begin(); };
    EXPECT_LT(at("layout saved"), at("index page closed"));
    EXPECT_LT(at("index page closed"), at("preview page closed"));
    EXPECT_LT(at("preview page closed"), at("correction page closed"));
    EXPECT_LT(at("correction page closed"), at("exposure page closed"));
    EXPECT_LT(at("exposure page closed"), at("scan info written"));
    EXPECT_LT(at("scan info written"), at("preferences saved"));
    EXPECT_LT(at("preferences saved"), at("session deleted"));
    EXPECT_TRUE(fs::exists(home / "PQ_BrindlePRO/Prefs/Standard/ScanInfo135.cache"));
    core::CPreferences stored = ReadPreferences(preferences);
    EXPECT_EQ(stored.Word(core::pref::kMainMaximised), 1);
    EXPECT_TRUE(stored.WindowRectValid(core::pref::kSlotMainWindow));
    EXPECT_EQ(stored.WindowRect(core::pref::kSlotMainWindow),
              (core::Rect{normal.left(), normal.top(), normal.left() + kDefaultWidth, normal.top() + kDefaultHeight}));

    // Second start: maximised again, its normal place the stored one, on the stored format.
    stored.Word(core::pref::kSelectedFormat) = 3;
    WritePreferences(preferences, stored);
    Run([&](CPQDlog& window) {
        EXPECT_TRUE(window.isMaximized());
        EXPECT_EQ(window.normalGeometry().size(), QSize(kDefaultWidth, kDefaultHeight));
        EXPECT_EQ(qt::Control<QComboBox>(window, 2114)->currentIndex(), 3);
        EXPECT_EQ(window.Context().GetCurrentFilmFormat(), core::film::kB670);
        window.showNormal();
    });
    stored = ReadPreferences(preferences);
    EXPECT_EQ(stored.Word(core::pref::kMainMaximised), 0);
    EXPECT_EQ(stored.Word(core::pref::kSelectedFormat), 3);

    // A place wholly off the screen gives the default size; a corrupt format position the first format.
    stored.SetWindowRect(core::pref::kSlotMainWindow, {5000, 5000, 5800, 5600});
    stored.Word(core::pref::kSelectedFormat) = 99;
    WritePreferences(preferences, stored);
    Run([&](CPQDlog& window) {
        EXPECT_FALSE(window.isMaximized());
        EXPECT_EQ(window.size(), QSize(kDefaultWidth, kDefaultHeight));
        EXPECT_EQ(qt::Control<QComboBox>(window, 2114)->currentIndex(), 0);
        EXPECT_EQ(window.Context().GetCurrentFilmFormat(), core::film::k35mm);
    });
    EXPECT_EQ(ReadPreferences(preferences).Word(core::pref::kSelectedFormat), 0);
}

// Models 6 and 7 count eight format positions with two formats in them: a stored position past
// them opens on the first format. (The simulated model 6 answers its identity only, so the
// scanner library's stand-in plays it.)
TEST_F(MainWindowOnTheStrip, APositionOfAnEmptyFormatOnModel6OpensOnTheFirstFormat) {
    core::fixtures::ScriptedScannerLibrary library;
    library.scanners = {core::fixtures::MakeScannerInfo(6, "S6", "1.20")};
    ScannerState state{};
    state.deviceState = DEVICE_STATE_READY;
    state.holderKind = HOLDER_STRIP;
    state.frameCount = 6;
    library.setState(state);
    core::CoreContext names;
    const fs::path file = home / core::ModelNameString(names, 6) / "Prefs/Standard/preference.dat";
    core::CPreferences prefs;
    prefs.Word(core::pref::kFirstRunPending) = 0;
    prefs.Word(core::pref::kSelectedFormat) = 5;
    WritePreferences(file, prefs);
    Run(
        [&](CPQDlog& window) {
            EXPECT_EQ(window.Context().currentModelType, 6);
            EXPECT_EQ(qt::Control<QComboBox>(window, 2114)->currentIndex(), 0);
            EXPECT_EQ(window.Context().GetCurrentFilmFormat(), core::film::k35mm);
        },
        &core::fixtures::ScriptedScannerLibrary::api());
    EXPECT_EQ(ReadPreferences(file).Word(core::pref::kSelectedFormat), 0);
}

TEST_F(MainWindowOnTheStrip, EveryTimerTickIsServedWhileAnIndexScanRuns) {
    Run([&](CPQDlog& window) {
        core::CoreContext& context = window.Context();
        qt::QtProgressRunner runner(&window);
        core::FrameStoreFrames frames(context);
        core::CIndexScanProgress scan({context, window.Scanner(), runner, frames, &window.Commands(), nullptr});
        int ticks = 0;
        QObject::connect(&window.ControlTimer(), &QTimer::timeout, &window, [&] { ++ticks; });
        qt::harness::LatencyProbe probe;
        QElapsedTimer took;
        took.start();
        probe.Start();
        window.SetControlsReady(false);
        EXPECT_EQ(runner.RunModal(scan), core::kIdOk);
        window.SetControlsReady(true);
        probe.Stop();
        const qint64 elapsed = took.elapsed();
        std::printf("[ figure ] index scan of the simulated strip: %lld ms, %d timer ticks, worst gap %lld ms\n",
                    static_cast<long long>(elapsed), ticks, static_cast<long long>(probe.WorstGap()));
        EXPECT_GE(ticks, elapsed / kControlTimerMilliseconds - 1);
        EXPECT_LT(probe.WorstGap(), 250);
        EXPECT_TRUE(fs::exists(context.frames().CacheBitmapPath(core::CFrameStore::CacheKind::Index, core::film::k35mm, 6)));
    });
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::app
