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
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/scanner/scanner.h"
#include "app/core/tests/exporter_folder.h"
#include "app/core/tests/save_as.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "app/core/tests/simulated_scanners.h"
#include "app/main/main_window.h"
#include "app/main/models/command_routing.h"
#include "app/main/models/main_window_states.h"
#include "app/main/pages/index_page.h"
#include "app/main/pages/main_window_page.h"
#include "app/main/models/size_panel_model.h"
#include "app/main/models/wizard_pages.h"
#include "app/main/models/wizard_setting.h"
#include "app/main/wizard/wizard_finish_page.h"
#include "app/qt/tests/harness/modal_driver.h"
#include "app/qt/wizard/wizard_sheet.h"
#include "app/main/scan_app.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/qt/device_wait.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/tests/harness/ui_thread_sleeps.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::app {
namespace {

namespace fs = std::filesystem;
using Steps = std::vector<std::string>;

// Starts the whole program in the test's own process and acts on its main window from inside its
// modal loop. Run() fills a ScanAppSetup with scripted messages, a scanner chooser, a manual clock
// and a save dialog, and the callback it is given does the clicking and checking before the window
// closes. The simulator, the home folder and the messages outlive a Run(), so a second call in one
// test acts as a restart, while the step trace starts afresh each time. Results are read from the
// window, the trace, the message ids, the simulator's command log and the files left on disk. The
// wizard tests queue their answers to modal sheets before the click that opens them.
const QColor kBlack(0, 0, 0), kGrey(128, 128, 128), kRed(255, 0, 0), kDarkRed(128, 0, 0);

class MainWindowOnTheStrip : public ::testing::Test {
protected:
    // Must stay the first member: home is built from scanners.root and preferences from home, and
    // members are initialised in the order they are declared.
    core::fixtures::SimulatedScanners scanners;
    core::fixtures::LineChooser chooser;
    core::ScriptedMessages messages;
    platform::ManualClock clock;
    core::fixtures::SaveAs saveAs;
    // A test that needs other answers points this at its own dialog before calling Run(); that
    // dialog has to live until Run() returns.
    core::OutputFileDialog* outputDialog = &saveAs;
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
        // A second Run() in the same test finds the folder there already; create_directory() then
        // returns false without an error.
        fs::create_directory(*setup.instanceFolder);
        fs::permissions(*setup.instanceFolder, fs::perms::owner_all);
        setup.messages = &messages;
        setup.chooser = &chooser;
        setup.clock = &clock;
        setup.libraryStandIn = standIn;
        setup.outputDialog = outputDialog;
        // Steps of an earlier start would otherwise mix with this one's and spoil the order
        // checks.
        steps.clear();
        setup.trace = [this](std::string_view step) {
            steps.emplace_back(step);
            // The clock stands still unless it is advanced. Moving it on by the splash's minimum
            // here lets the start go on without really waiting that long.
            if (step == "connected") clock.advance(qt::kStartupSplashMilliseconds);
        };
        bool ran = false;
        setup.mainWindowShown = [&](CPQDlog& window) {
            ran = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            shown(window);
            // Closing ends the modal loop and lets app.Run() return. Tests of quit-after-scan and
            // the optics lock arrive here with the window already closed.
            if (window.isVisible()) window.close();   // unless it closed itself
        };
        CScanApp app(std::move(setup));
        app.Run();
        // The expectations live in the callback, so without this check a start that never reached
        // the main window would pass with nothing tested.
        EXPECT_TRUE(ran) << "the main window never showed";
    }

    static core::CPreferences ReadPreferences(const fs::path& file) {
        core::CPreferences prefs;
        const std::string bytes = pexora::testing::readFile(file);
        // A failed read is reported together with the path, and the function still returns the
        // object, so the caller's own comparisons run as well.
        EXPECT_TRUE(prefs.Read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) << file;
        return prefs;
    }
    static void WritePreferences(const fs::path& file, const core::CPreferences& prefs) {
        const std::vector<std::uint8_t> bytes = prefs.Write();
        // Needed when a test stores preferences before the program has ever run and made its
        // folders.
        fs::create_directories(file.parent_path());
        pexora::testing::writeFile(file, std::string(bytes.begin(), bytes.end()));
    }
    // Waits for the window's next timer tick.
    static void NextTick(CPQDlog& window) {
        // The spy must exist before the wait starts. wait() returns after the signal's emission is
        // over, so the window's own slots on that tick have run and their effects can be checked.
        QSignalSpy tick(&window.ControlTimer(), &QTimer::timeout);
        // A failed ASSERT leaves this helper alone, not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(tick.wait(2000));
    }
    // An empty folder for the batch's files, with the TIFF plug-in in the home's Exporter folder.
    fs::path OutputFolder() {
        core::fixtures::LinkPlugins(home, PEXORA_EXPORTER_DIR, {"TIFF"});
        const fs::path out = scanners.root / "out";
        fs::create_directories(out);
        return out;
    }
    static bool Enabled(const CPQDlog& window, int id) { return qt::FindControl(window, id)->isEnabled(); }
    static QString HelpLineOver(CPQDlog& window, const QWidget& control) {
        // The help line is brought up to date on the timer by where the cursor is, so the cursor
        // is placed first and a tick awaited before the text is read.
        QCursor::setPos(control.mapToGlobal(control.rect().center()));
        NextTick(window);
        return qt::Control<QLabel>(window, kHelpText)->text();
    }
};

TEST_F(MainWindowOnTheStrip, TheTimerFollowsTheFrameStoreAndTheHelpLineTheMouse) {
    Run([&](CPQDlog& window) {
        core::CoreContext& context = window.Context();
        qt::CLockTabCtrl& tabs = *window.Tabs();
        auto& index = dynamic_cast<CPQIndexPage&>(*window.Page(0));
        core::CFilmFrame& first = *context.frames().GetFrame(core::film::k35mm, 0);
        auto& roc = *qt::Control<QAbstractButton>(window, 2271);
        auto& gem = *qt::Control<QAbstractButton>(window, 2123);
        // Enabled state and label colour are compared as a pair. Black is an enabled tab without
        // changes and red an enabled one whose setting the selected frame has altered; grey and
        // dark red are the same two cases on a disabled tab.
        const auto tab = [&](int i) { return std::make_pair(tabs.IsTabEnabled(i), tabs.LabelColour(i)); };

        // The strip's six frames, the first one selected.
        NextTick(window);
        // The list is filled from the simulated holder at the start; no index scan has been made.
        EXPECT_EQ(context.frames().GetFrameCount(core::film::k35mm), 6);
        EXPECT_EQ(index.SelectedFrames(), std::vector<std::int32_t>{0});
        for (int id : {2165, 2249, 2282, 2209, 2114, 2113, 2111, 2245, 2138}) EXPECT_TRUE(Enabled(window, id)) << id;
        EXPECT_EQ(tab(0), std::make_pair(true, kBlack));
        EXPECT_EQ(tab(2), std::make_pair(true, kBlack));
        EXPECT_EQ(tab(3), std::make_pair(true, kBlack));
        EXPECT_EQ(tab(4), std::make_pair(false, kGrey)) << "GEM is off";

        core::CExposureAdjust exposure;
        exposure.red = 0.5;
        // The change goes straight into the frame, past the exposure page, so the tab can turn red
        // just by the timer reading the frame store.
        first.SetExposure(exposure);
        NextTick(window);
        EXPECT_EQ(tab(2), std::make_pair(true, kRed));
        roc.setChecked(true);
        NextTick(window);
        // ROC disables the exposure tab but the frame keeps its exposure, so the mark stays in its
        // darker colour.
        EXPECT_EQ(tab(2), std::make_pair(false, kDarkRed));
        first.working.contrast = 10;
        gem.setChecked(true);
        NextTick(window);
        EXPECT_EQ(tab(3), std::make_pair(true, kRed));
        EXPECT_EQ(tab(4), std::make_pair(true, kBlack));

        // Another frame selected, then none: the marks were the first frame's.
        index.SelectFrames({1});
        NextTick(window);
        // The second frame has no exposure change, so the mark goes, while ROC, still on, keeps
        // the tab disabled.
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
        // The cursor is over a control of another window here; the line has to be emptied and not
        // keep the text of the control before.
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
        // Taken before maximising, because this is the place that has to be stored, not the
        // maximised one.
        normal = QRect(window.pos(), window.size());
        window.showMaximized();
        // Lets the change of window state be delivered before it is checked.
        QTest::qWait(50);
        EXPECT_TRUE(window.isMaximized());
        EXPECT_NE(window.size(), normal.size());
    });
    // Position of a step in the trace. A step that was not traced gives steps.size(), which is
    // beyond all real positions.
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
    // The stored right and bottom are left plus width and top plus height, one more than
    // QRect::right() and bottom() would give.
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
        // Leaves the maximised state before the close, so the flag must be written back as 0.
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
    // The fallback is written back at the close: the corrupt 99 is replaced by 0 in the file.
    EXPECT_EQ(ReadPreferences(preferences).Word(core::pref::kSelectedFormat), 0);
}

// Models 6 and 7 count eight format positions with two formats in them: a stored position past
// them opens on the first format. (The simulated model 6 answers its identity only, so the
// scanner library's stand-in plays it.)
TEST_F(MainWindowOnTheStrip, APositionOfAnEmptyFormatOnModel6OpensOnTheFirstFormat) {
    core::fixtures::ScriptedScannerLibrary library;
    // The identity reported here selects the model and, through the model's name, the folder its
    // preferences are read from.
    library.scanners = {core::fixtures::MakeScannerInfo(6, "S6", "1.20")};
    ScannerState state{};
    state.deviceState = DEVICE_STATE_READY;
    state.holderKind = HOLDER_STRIP;
    state.frameCount = 6;
    library.setState(state);
    // Used just to look up the model's name, since the preferences file has to be in place before
    // the program and its own context exist.
    core::CoreContext names;
    const fs::path file = home / core::ModelNameString(names, 6) / "Prefs/Standard/preference.dat";
    core::CPreferences prefs;
    prefs.Word(core::pref::kFirstRunPending) = 0;
    // Position 5 lies inside the eight that the model counts but past the two that hold a format,
    // so a plain range check against the count would let it through.
    prefs.Word(core::pref::kSelectedFormat) = 5;
    WritePreferences(file, prefs);
    Run(
        [&](CPQDlog& window) {
            EXPECT_EQ(window.Context().currentModelType, 6);
            EXPECT_EQ(qt::Control<QComboBox>(window, 2114)->currentIndex(), 0);
            EXPECT_EQ(window.Context().GetCurrentFilmFormat(), core::film::k35mm);
        },
        &core::fixtures::ScriptedScannerLibrary::api());
    // The position that was really opened is stored at the close, not the empty one that was read.
    EXPECT_EQ(ReadPreferences(file).Word(core::pref::kSelectedFormat), 0);
}

TEST_F(MainWindowOnTheStrip, EveryTimerTickIsServedWhileAnIndexScanRuns) {
    Run([&](CPQDlog& window) {
        core::CoreContext& context = window.Context();
        qt::QtProgressRunner runner(&window);
        core::FrameStoreFrames frames(context);
        // The scan is built and run directly, without its button, so the test itself has to do
        // what surrounds it.
        core::CIndexScanProgress scan({context, window.Scanner(), runner, frames, &window.Commands(), nullptr});
        int ticks = 0;
        QObject::connect(&window.ControlTimer(), &QTimer::timeout, &window, [&] { ++ticks; });
        qt::harness::LatencyProbe probe;
        QElapsedTimer took;
        took.start();
        probe.Start();
        // Marks the controls as not ready for as long as the scan lasts, and ready again after it,
        // since no button handler does so here.
        window.SetControlsReady(false);
        EXPECT_EQ(runner.RunModal(scan), core::kIdOk);
        window.SetControlsReady(true);
        probe.Stop();
        const qint64 elapsed = took.elapsed();
        std::printf("[ figure ] index scan of the simulated strip: %lld ms, %d timer ticks, worst gap %lld ms\n",
                    static_cast<long long>(elapsed), ticks, static_cast<long long>(probe.WorstGap()));
        // One tick fewer is allowed because the scan can start and end in the middle of a period:
        // a scan of 10.5 periods divides to 10 and has to show at least 9 ticks.
        EXPECT_GE(ticks, elapsed / kControlTimerMilliseconds - 1);
        EXPECT_LT(probe.WorstGap(), 250);
        // Cache files are numbered from 1, while the frame store's indexes start at 0. The sixth
        // file shows that the scan reached the strip's last frame.
        EXPECT_TRUE(fs::exists(context.frames().CacheBitmapPath(core::CFrameStore::CacheKind::Index, core::film::k35mm, 6)));
    });
    EXPECT_TRUE(messages.shown().empty());
}

// ---- the film, option and device buttons, the commands and the keyboard ----


void Click(CPQDlog& window, int id) { qt::Control<QAbstractButton>(window, id)->click(); }

// The commands the window has handled since the trace began, in order.
std::vector<int> Commands(const Steps& steps) {
    // A handled command is traced as the word, a space and its number. The 8 skips "command ", so
    // "command 123" gives 123; other steps are passed over.
    std::vector<int> commands;
    for (const std::string& step : steps)
        if (step.rfind("command ", 0) == 0) commands.push_back(std::stoi(step.substr(8)));
    return commands;
}

std::vector<int> ShownIds(const core::ScriptedMessages& messages) {
    // Ids are compared instead of texts, so these checks don't depend on the wording or language
    // of a message.
    std::vector<int> ids;
    for (const core::Message& message : messages.shown()) ids.push_back(message.stringId);
    return ids;
}

// A save dialog that the user cancels the first time and answers with a path after.
class CancelThenSave final : public core::OutputFileDialog {
public:
    std::string path;
    int calls = 0;
    int DoModal(core::CJpegOutDialogModel&, std::string& chosen) override {
        // The count goes up on a cancelled call too. The first call returns before touching
        // chosen; the second and later ones hand out the path.
        if (calls++ == 0) return core::kIdCancel;
        chosen = path;
        return core::kIdOk;
    }
};

// Acts once on the first progress dialog that shows modally from now on.
class OnProgressDialog {
public:
    // A click that opens a modal dialog doesn't return until the dialog ends, so the action has to
    // come from a timer that runs inside the dialog's own event loop. Create this object before
    // the click. The timer is a member, so the connection that captures this ends with the object.
    explicit OnProgressDialog(std::function<void(qt::CProgressDialog&)> action) : action_(std::move(action)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = dynamic_cast<qt::CProgressDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
                // Stopped before the action, because the action may run events of its own and a
                // further timeout would then start it again.
                timer_.stop();
                seen = true;
                action_(*dialog);
            }
        });
        timer_.start();
    }
    // Stays false when no progress dialog came up, which the tests check so that an action that
    // never ran isn't taken for success.
    bool seen = false;

private:
    std::function<void(qt::CProgressDialog&)> action_;
    QTimer timer_;
};

bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 3000) {
    // Keeps the event loop running between the checks, which a plain sleep would not. The
    // condition is tested once more at the end, so one that comes true during the last wait still
    // counts.
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < milliseconds) QTest::qWait(10);
    return condition();
}

TEST_F(MainWindowOnTheStrip, IndexScanPreviewScanAndEjectThroughTheirButtonsWithTheWindowResponsive) {
    // The plug-in and the folder have to be there before Run(), and the save dialog's path is set
    // before the scan that asks for it.
    const fs::path out = OutputFolder();
    saveAs.path = (out / "strip.tif").string();
    Run([&](CPQDlog& window) {
        core::CoreContext& context = window.Context();
        core::CFrameStore& frames = context.frames();
        // Starts from another tab, so that the index tab being current afterwards is the index
        // scan's doing.
        window.SelectTab(mainui::kPreviewTab);
        qt::harness::LatencyProbe probe;
        // The click returns when the scan is over, so the probe between Start and Stop covers the
        // whole scan.
        probe.Start();
        Click(window, kIndexScanButton);
        probe.Stop();
        std::printf("[ figure ] index scan through its button: worst UI gap %lld ms\n",
                    static_cast<long long>(probe.WorstGap()));
        EXPECT_LT(probe.WorstGap(), 250);
        EXPECT_EQ(window.CurrentTab(), mainui::kIndexTab);
        for (int number = 1; number <= 6; ++number)
            EXPECT_TRUE(fs::exists(frames.CacheBitmapPath(core::CFrameStore::CacheKind::Index, core::film::k35mm, number)))
                << number;
        EXPECT_EQ(context.GetPreferences().Word(core::pref::kHolderType), HOLDER_STRIP);
        EXPECT_TRUE(window.ControlsReady());
        EXPECT_FALSE(qt::Control<QAbstractButton>(window, kIndexScanButton)->isChecked());

        // Preview of the selected first frame: the preview tab and the frame's preview cache.
        Click(window, kPreviewButton);
        EXPECT_EQ(window.CurrentTab(), mainui::kPreviewTab);
        EXPECT_TRUE(frames.HasPreviewCache(core::film::k35mm, 0));
        // Just the selected frame is previewed; its neighbour must stay without a cache.
        EXPECT_FALSE(frames.HasPreviewCache(core::film::k35mm, 1));

        // The final scan through the batch and the save dialog.
        probe.Start();
        Click(window, kScanButton);
        probe.Stop();
        std::printf("[ figure ] final scan through the batch: worst UI gap %lld ms\n",
                    static_cast<long long>(probe.WorstGap()));
        EXPECT_LT(probe.WorstGap(), 250);
        EXPECT_TRUE(window.isVisible()) << "word 6 is off";
        EXPECT_TRUE(window.isEnabled());

        // The log only grows, so its length now marks where the eject's own commands begin.
        const std::size_t seen = scanners.sim.log(core::fixtures::kModel8Path).size();
        Click(window, kEjectButton);
        const std::string log = scanners.sim.log(core::fixtures::kModel8Path).substr(seen);
        EXPECT_NE(log.find("OBJECT_POSITION"), std::string::npos) << log;
    });
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(out)) written.push_back(entry.path());
    // One frame is selected, so the batch must leave exactly one file.
    ASSERT_EQ(written.size(), 1u);
    // An outside tool opens the file, so a broken TIFF can't pass through the program's own
    // reader.
    const auto info = pexora::testing::runCommand("tiffinfo " + written[0].string());
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Samples/Pixel: 3"), std::string::npos) << info.out;
    EXPECT_TRUE(messages.shown().empty()) << ShownIds(messages).size();
}

// The strip's carriage keeps the device busy for a few polls after each operation, as the real
// one does: the final scan's dialog waits for it to come to rest, so the holder check on entering
// the correction tab finds it ready and the user-interface thread never sleeps.
TEST_F(MainWindowOnTheStrip, AfterAFinalScanTheCorrectionTabOpensWithoutTheWindowWaitingForTheDevice) {
    // Replaces the constructor's set-up, whose motion=0 would leave nothing to wait for, and must
    // come before Run() connects.
    scanners.configure("holder=strip&warmup=0", "holder=strip&frames=6&warmup=0&motion=2");
    const fs::path out = OutputFolder();
    saveAs.path = (out / "strip.tif").string();
    // Wraps the fixture's clock and adds up what is slept on the user-interface thread. It is made
    // outside the callback so that it outlives the window.
    qt::harness::UiThreadSleeps counted(clock);
    Run([&](CPQDlog& window) {
        core::CoreContext& context = window.Context();
        Click(window, kIndexScanButton);
        Click(window, kPreviewButton);
        // Put in after the index scan and the preview, so their waits don't count towards the
        // final scan's figure.
        context.clock.put(counted);
        Click(window, kScanButton);
        const std::uint64_t duringScan = counted.slept.load();
        QTabBar& tabs = *window.Tabs()->tabBar();
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(mainui::kCorrectionTab).center());
        // The counter is a running total, so the scan's share is taken off to leave the tab change
        // alone.
        const std::uint64_t enteringTab = counted.slept.load() - duringScan;
        context.clock.put(clock);
        std::printf("[ figure ] slept on the UI thread: %llu ms during the final scan, %llu ms entering the correction tab\n",
                    static_cast<unsigned long long>(duringScan), static_cast<unsigned long long>(enteringTab));
        EXPECT_EQ(window.CurrentTab(), mainui::kCorrectionTab);
        EXPECT_EQ(duringScan, 0u) << "the UI thread waited for the device during the scan";
        EXPECT_EQ(enteringTab, 0u) << "the UI thread waited for the device on entering the tab";
    });
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    EXPECT_TRUE(messages.shown().empty()) << ShownIds(messages).size();
}

// What the device was asked while the user-interface thread slept in its clock.
class DeviceAskedInUiSleeps final : public platform::Clock {
public:
    // The log's size comes in as a function, which keeps this clock free of the simulator and
    // reads the size anew at each sleep.
    DeviceAskedInUiSleeps(platform::Clock& inner, std::function<std::size_t()> deviceLogSize)
        : inner_(inner), deviceLogSize_(std::move(deviceLogSize)) {}
    std::uint32_t tickCount() override { return inner_.tickCount(); }
    void sleep(std::uint32_t milliseconds) override {
        // Sleeps on other threads, such as a scan's worker, are passed on without being counted:
        // they don't hold up the window.
        if (QThread::currentThread() != qApp->thread()) return inner_.sleep(milliseconds);
        ++sleeps;
        const std::size_t before = deviceLogSize_();
        inner_.sleep(milliseconds);
        // The log is measured on both sides of the sleep. If it holds 500 characters before and
        // 620 after, 120 are added; a quiet wait adds 0.
        asked += deviceLogSize_() - before;
    }
    platform::DateTime now() override { return inner_.now(); }
    int sleeps = 0;
    std::size_t asked = 0;   // characters of the device's log written meanwhile

private:
    platform::Clock& inner_;
    std::function<std::size_t()> deviceLogSize_;
};

// The holder check on a device still moving (after the preview of the current frame) waits in an
// event loop: the window keeps serving, and the timers that would reach the scanner or the frame
// store (the window's control timer, the pages' reloads) hold back until the wait has ended, so
// nothing asks the device from inside it.
TEST_F(MainWindowOnTheStrip, AHolderCheckOnAMovingDeviceWaitsInAnEventLoopThatNothingReenters) {
    scanners.configure("holder=strip&warmup=0", "holder=strip&frames=6&warmup=0&motion=2");
    Run([&](CPQDlog& window) {
        core::CoreContext& context = window.Context();
        Click(window, kIndexScanButton);
        // Waits in real time while it serves events. The fixture's manual clock would pass the
        // time without running the event loop, and nothing could try to re-enter.
        qt::EventLoopClock eventLoop(platform::realClock());
        DeviceAskedInUiSleeps watched(eventLoop, [&] { return scanners.sim.log(core::fixtures::kModel8Path).size(); });
        context.clock.put(watched);
        window.SelectTab(mainui::kPreviewTab);
        // The preview sets the device moving, so the tab click that follows finds it busy and has
        // to wait.
        Click(window, kPreviewButton);
        qt::harness::LatencyProbe probe;
        // Started after the preview, so the figure covers just the holder check made on entering
        // the tab.
        probe.Start();
        QTabBar& tabs = *window.Tabs()->tabBar();
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(mainui::kCorrectionTab).center());
        probe.Stop();
        // Both clocks are locals of this callback while the context lives on through the window's
        // close, so the fixture's clock has to be back before they go.
        context.clock.put(clock);
        std::printf("[ figure ] holder check on a moving device: %d waits, worst UI gap %lld ms\n", watched.sleeps,
                    static_cast<long long>(probe.WorstGap()));
        // Without at least one wait the two checks below would pass without having tested
        // anything.
        EXPECT_GT(watched.sleeps, 0) << "the device was at rest: nothing was waited for";
        EXPECT_LT(probe.WorstGap(), 250);
        EXPECT_EQ(watched.asked, 0u) << "the device was asked from inside the wait";
        EXPECT_EQ(window.CurrentTab(), mainui::kCorrectionTab);
    });
    EXPECT_TRUE(messages.shown().empty()) << ShownIds(messages).size();
}

TEST_F(MainWindowOnTheStrip, QuitAfterScanClosesTheProgramAfterAFinishedBatchOnly) {
    // The test scans three times: the first is cancelled at this dialog, the second in its
    // progress dialog, and the third runs to its end.
    CancelThenSave save;
    const fs::path out = OutputFolder();
    save.path = (out / "quit.tif").string();
    outputDialog = &save;
    Run([&](CPQDlog& window) {
        // Set once for all three scans, so the first two show that the setting alone doesn't end
        // the program.
        window.Context().GetPreferences().Word(core::pref::kQuitAfterScan) = 1;
        Click(window, kScanButton);
        // Gives the control timer several ticks in which a wrongly made request to quit would be
        // acted on.
        QTest::qWait(3 * kControlTimerMilliseconds);
        EXPECT_TRUE(window.isVisible()) << "a batch cancelled at its save dialog leaves the program open";
        EXPECT_FALSE(window.QuitRequested());

        // Cancel in the scan's progress dialog: the window and its pages are disabled meanwhile,
        // the scan ends, no file is left and the program stays open.
        bool windowEnabled = true, pageEnabled = true;
        // Both states are read while the dialog is up, as they are restored by the time click()
        // returns. They start as true, so the checks for false also need the action to have run.
        OnProgressDialog cancel([&](qt::CProgressDialog& dialog) {
            windowEnabled = window.isEnabled();
            pageEnabled = window.Page(mainui::kIndexTab)->isEnabled();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        Click(window, kScanButton);
        EXPECT_TRUE(cancel.seen);
        EXPECT_FALSE(windowEnabled);
        EXPECT_FALSE(pageEnabled);
        QTest::qWait(3 * kControlTimerMilliseconds);
        EXPECT_TRUE(window.isVisible()) << "a cancelled scan leaves the program open";
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 0) << "the cancelled scan left no file";

        Click(window, kScanButton);
        // Closing may come after click() has returned, so the event loop is kept running until the
        // window is gone.
        EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); })) << "a finished batch closes the program";
    });
    // The dialog was asked once per scan, including the two that came to nothing.
    EXPECT_EQ(save.calls, 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1) << "the finished batch wrote its file";
}

TEST_F(MainWindowOnTheStrip, EveryKeyOfTheTableReachesItsCommandEditsKeepDeleteEnterAndEscapeCloseNothing) {
    Run([&](CPQDlog& window) {
        auto& index = dynamic_cast<CPQIndexPage&>(*window.Page(mainui::kIndexTab));
        window.SelectTab(mainui::kIndexTab);
        // Queued before the keys are sent, since the question comes up in the middle of the loop
        // and needs its answer there.
        messages.answer(core::kAnswerCancel);   // the optics-lock question
        // Each key of table 5000, keypad digits included, pressed on a page, becomes its command.
        std::size_t from = steps.size();
        std::vector<int> expected;
        for (const resources::Accelerator& entry : resources::kMainAccelerators) {
            const QKeySequence keys = QKeySequence::fromString(QString::fromUtf8(entry.keys.data(), entry.keys.size()),
                                                               QKeySequence::PortableText);
            // Sent to the page and not to the window, so each key has to find its way from a child
            // widget to the window's key table.
            QTest::keyClick(&index, keys[0].key(), keys[0].keyboardModifiers());
            expected.push_back(entry.command);
        }
        // Just the steps added since the loop began are compared, and in order, so a key that
        // gives no command, two commands or the wrong one fails.
        EXPECT_EQ(Commands(Steps(steps.begin() + static_cast<std::ptrdiff_t>(from), steps.end())), expected);
        EXPECT_EQ(ShownIds(messages), std::vector<int>{9161}) << "Ctrl+Shift+L asked, and was cancelled";
        EXPECT_TRUE(window.ControlsReady());

        // Select all reaches the index page; on the exposure page nobody takes it.
        index.SelectFrames({0});
        QTest::keyClick(&index, Qt::Key_A, Qt::ControlModifier);
        // Select all is also in the key loop above, so the selection is set back to one frame
        // first to make the change to six visible.
        EXPECT_EQ(index.SelectedFrames(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
        index.SelectFrames({0});
        window.SelectTab(mainui::kExposureTab);
        QTest::keyClick(window.Page(mainui::kExposureTab), Qt::Key_A, Qt::ControlModifier);
        // The selection is still the one frame, so the command did not go to the index page while
        // that page was not the current one.
        EXPECT_EQ(index.SelectedFrames(), std::vector<std::int32_t>{0});

        // Delete in an edit box deletes one character and sends no command.
        window.SelectTab(mainui::kIndexTab);
        auto* edit = new QLineEdit("abc", &index);
        edit->show();
        edit->setFocus();
        // Delete removes the character after the cursor, so the cursor at 0 turns "abc" into "bc".
        edit->setCursorPosition(0);
        from = steps.size();
        QTest::keyClick(edit, Qt::Key_Delete);
        EXPECT_EQ(edit->text(), "bc");
        EXPECT_TRUE(Commands(Steps(steps.begin() + static_cast<std::ptrdiff_t>(from), steps.end())).empty());

        // Enter and Escape on an edit, on a focused button and on the window close nothing and press nothing.
        auto& preview = *qt::Control<QAbstractButton>(window, kPreviewButton);
        // The spy counts clicks on the button, so a key that pressed it without closing the window
        // would be seen as well.
        QSignalSpy pressed(&preview, &QAbstractButton::clicked);
        preview.setFocus();
        // Three receivers with three keys each: an edit, a focused button and the window itself
        // may each treat Enter and Escape differently.
        for (QWidget* receiver : {static_cast<QWidget*>(edit), static_cast<QWidget*>(&preview), static_cast<QWidget*>(&window)})
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(receiver, key);
        // A close that was merely posted by one of the keys would take effect during this wait.
        QTest::qWait(50);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(pressed.count(), 0);
    });
    EXPECT_EQ(ShownIds(messages), std::vector<int>{9161});
}

TEST_F(MainWindowOnTheStrip, SetUpRunsOnTheScannerAndACompletedOpticsLockEndsTheProgram) {
    Run([&](CPQDlog& window) {
        const auto logSize = [&] { return scanners.sim.log(core::fixtures::kModel8Path).size(); };
        std::size_t seen = logSize();
        // An empty action: the object is used just to record that the dialog appeared.
        OnProgressDialog setupShown([](qt::CProgressDialog&) {});
        QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(setupShown.seen) << "the set-up runs in its dialog";
        const std::string setup = scanners.sim.log(core::fixtures::kModel8Path).substr(seen);
        EXPECT_NE(setup.find("TEST_UNIT_READY"), std::string::npos) << setup;
        EXPECT_TRUE(window.ControlsReady());

        messages.answer(core::kAnswerCancel);
        // Marks the log again, so that the check after the cancel, and the one after the accepted
        // lock, count from here.
        seen = logSize();
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        // Compares the size of the whole log, so any command at all would be noticed, not just the
        // lock's own.
        EXPECT_EQ(logSize(), seen) << "a cancelled optics lock sends nothing";
        QTest::qWait(3 * kControlTimerMilliseconds);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.ControlsReady());
        EXPECT_FALSE(window.QuitRequested());

        // The same key is pressed again with the other answer, which shows that the cancelled try
        // left the command usable.
        messages.answer(core::kAnswerOk);
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_GT(logSize(), seen);
        EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); })) << "the program ends after the lock";
    });
    // The question 9161 came twice, once cancelled and once accepted; 9097 came once, for the
    // accepted lock.
    EXPECT_EQ(ShownIds(messages), (std::vector<int>{9161, 9161, 9097}));
}

TEST_F(MainWindowOnTheStrip, FilmChoiceAndCaptureModeDriveTheTabsAndTheOptionButtons) {
    Run([&](CPQDlog& window) {
        core::CoreContext& context = window.Context();
        const core::ModelConfig& config = context.modelConfig;
        core::CPreferences& prefs = context.GetPreferences();
        auto& formats = *qt::Control<QComboBox>(window, 2114);
        auto& types = *qt::Control<QComboBox>(window, 2113);
        const auto button = [&](int id) -> QAbstractButton& { return *qt::Control<QAbstractButton>(window, id); };
        // QComboBox emits activated on a user's choice but not from setCurrentIndex(), so the
        // signal is sent by hand to reach the window's handler.
        const auto choose = [](QComboBox& combo, int i) {
            combo.setCurrentIndex(i);
            emit combo.activated(i);
        };
        // Finds the format's place in the model's own list instead of fixing a number. A format
        // the model lacks gives -1.
        const auto positionOf = [&](core::FilmFormatCode format) {
            for (int i = 0; i < config.formatCount; ++i)
                if (core::GetFilmFormatCode(config, i) == format) return i;
            return -1;
        };
        // The list of film types depends on the format that is chosen at the time, so choose the
        // format before asking for a type's position.
        const auto typeIndexOf = [&](core::FilmTypeCode type) {
            for (int i = 0; i < config.typeCount; ++i)
                if (core::GetFilmTypeCode(config, formats.currentIndex(), i) == type) return i;
            return -1;
        };

        // A one-frame format on the index tab moves to the preview tab; the strip back to the index tab.
        window.SelectTab(mainui::kIndexTab);
        choose(formats, positionOf(core::film::kB660));
        EXPECT_EQ(context.GetCurrentFilmFormat(), core::film::kB660);
        EXPECT_EQ(window.CurrentTab(), mainui::kPreviewTab);
        EXPECT_TRUE(qt::FindControl(window, kHolderCombo)->isEnabled()) << "medium format: with or without glass";
        choose(formats, positionOf(core::film::k35mm));
        EXPECT_EQ(window.CurrentTab(), mainui::kIndexTab);
        EXPECT_FALSE(qt::FindControl(window, kHolderCombo)->isEnabled());

        // On colour film every option can be switched on; monochrome film switches them all off.
        choose(types, typeIndexOf(core::film::kColourPositive));
        // The option buttons are enabled by the timer, so a tick has to pass before they can be
        // clicked.
        NextTick(window);
        for (int id : {kRocButton, kGemButton, kIceButton}) {
            ASSERT_TRUE(button(id).isEnabled()) << id;
            button(id).click();
        }
        EXPECT_EQ(prefs.Word(core::pref::kRocOn), 1);
        EXPECT_EQ(prefs.Word(core::pref::kGemOn), 1);
        EXPECT_EQ(prefs.Word(core::pref::kIceOn), 1);
        // Checked without a tick in between: choosing the film must itself disable and release the
        // buttons and clear the three words.
        choose(types, typeIndexOf(core::film::kMonoNegative));
        for (int id : {kRocButton, kGemButton, kIceButton}) {
            EXPECT_FALSE(button(id).isEnabled()) << id;
            EXPECT_FALSE(button(id).isChecked()) << id;
        }
        EXPECT_EQ(prefs.Word(core::pref::kRocOn), 0);
        EXPECT_EQ(prefs.Word(core::pref::kGemOn), 0);
        EXPECT_EQ(prefs.Word(core::pref::kIceOn), 0);

        // 16-bit linear capture keeps ROC off, GEM stays free.
        choose(types, typeIndexOf(core::film::kColourPositive));
        // Written straight into the preferences, with no control involved, so the timer has to
        // notice it.
        prefs.Word(core::pref::kCaptureMode) = 2;
        NextTick(window);
        EXPECT_FALSE(button(kRocButton).isEnabled());
        EXPECT_TRUE(button(kGemButton).isEnabled());

        // ROC switched on over the exposure tab moves to the index tab.
        prefs.Word(core::pref::kCaptureMode) = 0;
        NextTick(window);
        window.SelectTab(mainui::kExposureTab);
        // ROC disables the exposure tab, which is the current one here, so the window has to leave
        // it.
        button(kRocButton).click();
        EXPECT_EQ(window.CurrentTab(), mainui::kIndexTab);
        EXPECT_EQ(prefs.Word(core::pref::kRocOn), 1);
    });
}

TEST_F(MainWindowOnTheStrip, PreviewOfTheTrimmingAreaWithoutAFrameGivesTheControlsBack) {
    Run([&](CPQDlog& window) {
        core::CoreContext& context = window.Context();
        context.SetCurrentFilm(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive);
        // Rebuilt with a frame count of 0, which leaves the film chosen but no frame to preview.
        context.frames().RebuildFrameList(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive, 0);
        ASSERT_EQ(context.frames().GetFrameCount(core::film::k35mm), 0);
        EXPECT_FALSE(window.PreviewFrameArea(false, false, -1, -1));
        // The call fails early; it must still give back the controls on that way out, or the
        // window would stay locked.
        EXPECT_TRUE(window.ControlsReady());
    });
}

// Model 3 runs as scanner type 4: it checks for a holder before an index scan, and rewinds an
// APS cartridge before ejecting it when the preferences ask for it.
TEST_F(MainWindowOnTheStrip, Model3WantsAHolderForTheIndexScanAndRewindsAnApsCartridgeBeforeTheEject) {
    chooser.line = 0;
    const auto log = [&] { return scanners.sim.log(core::fixtures::kModel3Path); };
    scanners.configure("holder=none&warmup=0&motion=0", "holder=strip&warmup=0");
    Run([&](CPQDlog& window) {
        const std::size_t seen = log().size();
        Click(window, kIndexScanButton);
        const std::string sent = log().substr(seen);
        // The refusal has to come before the device is asked to scan, not after a scan that
        // failed.
        EXPECT_EQ(sent.find("SCAN"), std::string::npos) << sent;
        ASSERT_EQ(ShownIds(messages), std::vector<int>{9069});
        // Searching backwards from position 0 can match at the very start alone, so this tests for
        // a prefix.
        EXPECT_EQ(messages.shown()[0].text.rfind("Error = 5", 0), 0u) << messages.shown()[0].text;
        EXPECT_TRUE(window.ControlsReady());
    });

    // The simulator is reset before the second start, so the new holder is what the program finds
    // when it connects.
    scanners.sim.reset();
    scanners.configure("holder=aps&aps=15&film=pos&loaded=1&warmup=0&motion=0", "holder=strip&warmup=0");
    Run([&](CPQDlog& window) {
        // Set in the running program's preferences just before the click, so the eject has to read
        // the word at that moment.
        window.Context().GetPreferences().Word(core::pref::kApsRewindAtEject) = 1;
        const std::size_t seen = log().size();
        Click(window, kEjectButton);
        const std::string sent = log().substr(seen);
        // The APS page's rewind code, then the eject.
        const std::size_t rewound = sent.find("MODE_SELECT [15 10 00 00 09 00] out 9 -> GOOD moved 0 data [00 00 06 00 20 03 C0");
        const std::size_t ejected = sent.find("OBJECT_POSITION");
        ASSERT_NE(rewound, std::string::npos) << sent;
        ASSERT_NE(ejected, std::string::npos) << sent;
        // Both commands are looked for in the same stretch of the log, so their positions give the
        // order they were sent in.
        EXPECT_LT(rewound, ejected);
    });
}

// ---- the custom scan wizard's run ----

// The correction page's and preview page's steps as the run asks for them.
class RecordedWizardSteps final : public WizardCorrectionSteps, public WizardTrimStep {
public:
    // Each step leaves a short text instead of doing its work, so a whole run can be compared as
    // one list, order and repeats included.
    void ResetCorrection() override { calls.push_back("reset"); }
    void ApplyCorrectionJob(const std::string& name, bool quiet) override {
        calls.push_back("job " + name + (quiet ? " quietly" : ""));
    }
    void AutoColorBalance() override { calls.push_back("balance"); }
    void AutoToneCurve() override { calls.push_back("tone"); }
    void AutoHsl() override { calls.push_back("hsl"); }
    void AutoCrop(std::int32_t variant) override { calls.push_back("crop " + std::to_string(variant)); }
    // Hands over the list and leaves it empty, so each sheet sees just the steps of the run before
    // it.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

// Counts the progress dialogs with a percentage (2351: a scan's, and a file's writing) as they are shown.
class ScanProgressCounter final : public QObject {
public:
    // A filter on the application sees the events of all its objects, so dialogs that are made
    // later are counted without being known here.
    ScanProgressCounter() { qApp->installEventFilter(this); }
    ~ScanProgressCounter() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Counts a showing, not a dialog: one that is hidden and shown again counts twice.
        // Progress dialogs without control 2351 are left out.
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<qt::CProgressDialog*>(watched); dialog && qt::FindControl(*dialog, 2351)) ++shown;
        // The event is passed on, so counting doesn't change what the dialogs do.
        return QObject::eventFilter(watched, event);
    }
};

class WizardRunOnTheStrip : public MainWindowOnTheStrip {
protected:
    // The eject commands the model-8 scanner has had.
    int Ejects() const {
        const std::string log = scanners.sim.log(core::fixtures::kModel8Path);
        int count = 0;
        // The whole log since the simulator started is counted, so tests take a number before
        // their run and compare the difference.
        for (std::size_t at = log.find(kEject); at != std::string::npos; at = log.find(kEject, at + 1)) ++count;
        return count;
    }
    static qt::CWizardSheet& Sheet(QWidget& window) { return static_cast<qt::CWizardSheet&>(window); }
    static CWizardFinishPage& Finish(QWidget& window) {
        return *dynamic_cast<CWizardFinishPage*>(Sheet(window).Page(mainui::kWizardFinishPageIndex));
    }
    // On the sheet: from the first page on (the new setting), the setting edited, then "実行".
    static void RunWith(CPQDlog& main, QWidget& window, const std::function<void(mainui::CWizardSetting&)>& edit) {
        ui::WizardSheetModel& sheet = Sheet(window).Model();
        // A sheet that opens again after a run is already on its last page, so this is skipped and
        // the setting of the run before stays. The edits below rely on that and give just what
        // changes.
        if (sheet.ActiveIndex() == mainui::kWizardSelectPageIndex) sheet.Next();
        edit(main.WizardSetting());
        // The edit comes before the jump to the last page, and Next() on that page is what starts
        // the run.
        sheet.SetActivePage(mainui::kWizardFinishPageIndex);
        sheet.Next();
    }
    static void Choose(mainui::CWizardSetting& setting, std::initializer_list<int> frameIndexes) {
        setting.selectedFramesOnly = 1;
        // Clears the choice of an earlier run, which the setting would otherwise carry along.
        // Indexes start at 0, so {1, 3} are the frames numbered 2 and 4.
        setting.frameChecked.fill(0);
        for (int index : frameIndexes) setting.frameChecked[static_cast<std::size_t>(index)] = 1;
    }
    static bool PagesEnabled(CPQDlog& window) {
        // Looks at a panel inside the page, because Qt reports a widget as disabled when its
        // parent is.
        return qt::FindControl(*window.Page(mainui::kIndexTab), mainui::kSizePanelTemplate)->isEnabled();
    }

    // The bracket and the first bytes belong to the pattern, so the command is counted just when
    // it is sent with them.
    static constexpr const char* kEject = "OBJECT_POSITION [31 00 ";
    // Belongs to the fixture and not to a callback, so the pointers given to the window stay valid
    // until the program has ended.
    RecordedWizardSteps recorded;
};

TEST_F(WizardRunOnTheStrip, ChosenFramesAreScannedToNumberedFilesThenTheFilmIsEjectedAndTheSheetOpensDone) {
    const fs::path out = OutputFolder();
    saveAs.path = (out / "wiz.tif").string();
    Run([&](CPQDlog& window) {
        // One object stands in for both the correction page's and the preview page's steps, so
        // their order relative to each other is kept in a single list.
        window.SetWizardSteps(&recorded, &recorded);
        core::CFrameStore& frames = window.Context().frames();
        const int ejectsBefore = Ejects();
        qt::harness::LatencyProbe probe;
        ScanProgressCounter progress;
        int scansShown = 0;
        bool quitDuringRun = true;
        bool pagesDuringSheet = true;
        // Each When() is used once and in turn. Four sheets are expected: the first start, and the
        // sheet coming back after each of three runs.
        qt::harness::ModalDriver driver;
        driver
            // Frames 2 and 4, no correction, no trimming; the program is to quit after a scan.
            .When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(),
                  [&](QWidget& sheet) {
                      probe.Start();
                      RunWith(window, sheet, [](mainui::CWizardSetting& setting) {
                          Choose(setting, {1, 3});
                          setting.correctionMode = mainui::kNoCorrection;
                          setting.autoTrim = 0;
                          setting.preferences.Word(core::pref::kQuitAfterScan) = 1;
                      });
                  })
            // Done: the film went out once; the next one goes in, trimmed outside its border.
            .When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(),
                  [&](QWidget& sheet) {
                      probe.Stop();
                      // Read when the sheet is back, so just the first run's dialogs are in it:
                      // two frames with two dialogs each make 4.
                      scansShown = progress.shown;
                      // Kept in variables because the run is still going on here, while the checks
                      // are made after it has ended.
                      quitDuringRun = window.QuitRequested();
                      pagesDuringSheet = PagesEnabled(window);
                      EXPECT_EQ(Sheet(sheet).Model().ActiveIndex(), mainui::kWizardFinishPageIndex);
                      EXPECT_TRUE(Finish(sheet).Model().Done());
                      EXPECT_EQ(Sheet(sheet).Button(ui::kWizardCancelButton)->text(), "終了");
                      EXPECT_EQ(Ejects() - ejectsBefore, 1);
                      // With no correction and no trimming, each of the two frames asks for one
                      // reset and nothing else.
                      EXPECT_EQ(recorded.Take(), (std::vector<std::string>{"reset", "reset"}));
                      EXPECT_FALSE(frames.HasPreviewCache(core::film::k35mm, 1)) << "no prescan";
                      EXPECT_FALSE(frames.HasPreviewCache(core::film::k35mm, 3)) << "no prescan";
                      // The run ejected the film, so the simulator is given a new strip before the
                      // next start.
                      scanners.sim.worldEvent(core::fixtures::kModel8Path, "holder=strip");
                      saveAs.path = (out / "outside.tif").string();
                      // No correction mode is given, so this run still has the first one's: none.
                      RunWith(window, sheet, [](mainui::CWizardSetting& setting) {
                          Choose(setting, {1});
                          setting.autoTrim = 1;
                          setting.trimSide = 1;
                      });
                  })
            // Trimmed inside the border, with the automatic corrections.
            .When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(),
                  [&](QWidget& sheet) {
                      // Trimming needs a prescan, so one frame now gives a reset, the crop and a
                      // second reset. trimSide 1 asks for crop 0, and trimSide 0 in the next run
                      // asks for crop 1.
                      EXPECT_EQ(recorded.Take(), (std::vector<std::string>{"reset", "crop 0", "reset"}));
                      scanners.sim.worldEvent(core::fixtures::kModel8Path, "holder=strip");
                      saveAs.path = (out / "inside.tif").string();
                      // autoTrim isn't set again; it is still 1 from the run before.
                      RunWith(window, sheet, [](mainui::CWizardSetting& setting) {
                          Choose(setting, {2});
                          setting.trimSide = 0;
                          setting.correctionMode = mainui::kAutomaticCorrection;
                          setting.autoToneCurve = setting.autoColorBalance = 1;
                          setting.autoHsl = 0;
                      });
                  })
            .When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(), [&](QWidget& sheet) {
                // The two corrections are asked for before the crop and again after it. HSL was
                // switched off and must not appear.
                EXPECT_EQ(recorded.Take(),
                          (std::vector<std::string>{"balance", "tone", "crop 1", "balance", "tone"}));
                qt::harness::ClickControl(sheet, ui::kWizardCancelButton);
            });
        Click(window, kWizardButton);
        // The click can return while the run goes on, so both the script's end and the run's end
        // are awaited; either alone could be too early.
        EXPECT_TRUE(WaitUntil([&] { return driver.Done() && !window.WizardRunActive(); }, 60000));
        std::printf("[ figure ] custom-wizard run of two frames: worst UI gap %lld ms\n",
                    static_cast<long long>(probe.WorstGap()));
        EXPECT_LT(probe.WorstGap(), 250);
        EXPECT_EQ(scansShown, 4) << "each frame's scan and its file's writing show their progress";
        EXPECT_FALSE(quitDuringRun) << "quit-after-scan waits for the run's end";
        EXPECT_FALSE(pagesDuringSheet) << "the pages stay disabled while the run lasts";
        EXPECT_TRUE(PagesEnabled(window));
        EXPECT_TRUE(window.isVisible());
        // One eject for each of the three runs, not for each of the four frames.
        EXPECT_EQ(Ejects() - ejectsBefore, 3);
    });
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out)) written.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    // The frame's number, in two digits, goes between the chosen name and its ending: index 3 is
    // frame 4, so wiz.tif becomes wiz04.tif.
    EXPECT_EQ(written, (std::vector<std::string>{"inside03.tif", "outside02.tif", "wiz02.tif", "wiz04.tif"}));
    for (const std::string& name : written) {
        const auto info = pexora::testing::runCommand("tiffinfo " + (out / name).string());
        EXPECT_EQ(info.exitCode, 0) << name << info.err;
        EXPECT_NE(info.out.find("Samples/Pixel: 3"), std::string::npos) << name << info.out;
    }
    EXPECT_TRUE(messages.shown().empty()) << ShownIds(messages).size();
}

TEST_F(WizardRunOnTheStrip, ACancelledStartOrFrameEndsTheRunWithoutEjectAndCancelGivesThePagesBack) {
    // The first start fails at this dialog; the second gets a path and is then cancelled in its
    // scan.
    CancelThenSave save;
    const fs::path out = OutputFolder();
    save.path = (out / "cancel.tif").string();
    outputDialog = &save;
    Run([&](CPQDlog& window) {
        window.SetWizardSteps(&recorded, &recorded);
        // Taken before the sheet opens, so that an eject by either of the two starts would show.
        const int ejectsBefore = Ejects();
        bool progressShown = false;
        qt::harness::ModalDriver driver;
        driver
            .When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(),
                  [&](QWidget& sheet) {
                      RunWith(window, sheet, [](mainui::CWizardSetting& setting) { Choose(setting, {1, 3}); });
                  })
            // The save dialog was cancelled: the last page again, as before the start.
            .When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(),
                  [&](QWidget& sheet) {
                      EXPECT_EQ(save.calls, 1);
                      EXPECT_EQ(Sheet(sheet).Model().ActiveIndex(), mainui::kWizardFinishPageIndex);
                      EXPECT_FALSE(Finish(sheet).Model().Done());
                      EXPECT_EQ(Sheet(sheet).Button(ui::kWizardCancelButton)->text(), "キャンセル");
                      EXPECT_TRUE(recorded.calls.empty()) << "nothing was scanned";
                      qt::harness::PressKey(sheet, Qt::Key_Return);   // "実行" from the keyboard
                  })
            // The first frame's scan shows its progress, and Cancel there ends the run.
            .When(qt::harness::ModalDriver::Is<qt::CProgressDialog>(),
                  [&](QWidget& dialog) {
                      progressShown = true;
                      QTest::keyClick(&dialog, Qt::Key_Escape);
                  })
            .When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(), [&](QWidget& sheet) {
                // A run that was stopped still counts as done for the sheet, unlike the start that
                // was cancelled before anything was scanned.
                EXPECT_TRUE(Finish(sheet).Model().Done());
                EXPECT_EQ(Ejects(), ejectsBefore) << "a stopped run leaves the film in";
                // The run lasts until the sheet itself is closed, and that is why the pages are
                // still disabled here.
                EXPECT_TRUE(window.WizardRunActive());
                EXPECT_FALSE(PagesEnabled(window));
                qt::harness::PressKey(sheet, Qt::Key_Escape);   // "終了" from the keyboard
            });
        Click(window, kWizardButton);
        EXPECT_TRUE(WaitUntil([&] { return driver.Done() && !window.WizardRunActive(); }, 60000));
        EXPECT_TRUE(progressShown);
        // Two frames were chosen, so a single reset shows that the second was not begun after the
        // cancel.
        EXPECT_EQ(recorded.calls, std::vector<std::string>{"reset"}) << "only the first frame was begun";
        EXPECT_TRUE(PagesEnabled(window)) << "Cancel on the sheet gives the pages back";
        EXPECT_TRUE(window.isEnabled());
    });
    EXPECT_EQ(save.calls, 2);
    // The path had been given and the first frame's scan begun, so this also shows that a stopped
    // scan leaves no partial file.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 0);
}

TEST_F(WizardRunOnTheStrip, NoChosenFrameOnTheHolderIsReportedAndEndsTheRunWithoutEjectAndItsWordsFitTheModel) {
    const fs::path out = OutputFolder();
    saveAs.path = (out / "none.tif").string();
    Run([&](CPQDlog& window) {
        window.SetWizardSteps(&recorded, &recorded);
        const int ejectsBefore = Ejects();
        qt::harness::ModalDriver driver;
        driver
            .When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(),
                  [&](QWidget& sheet) {
                      RunWith(window, sheet, [](mainui::CWizardSetting& setting) {
                          // Restricts the run to chosen frames and then chooses none, so no frame
                          // can match what is on the holder.
                          Choose(setting, {});
                          // A holder choice no model offers, as a foreign setting may hold.
                          setting.preferences.Word(core::pref::kHolderIndex + 2) = 7;
                      });
                  })
            .When(qt::harness::ModalDriver::Is<qt::CWizardSheet>(), [&](QWidget& sheet) {
                // The 7 put into the setting has become 0, which shows that the run checks the
                // words as it installs them and doesn't copy them blindly.
                EXPECT_EQ(window.Context().GetPreferences().Word(core::pref::kHolderIndex + 2), 0)
                    << "the installed words are fitted to the model";
                // Exactly one message for the whole run, and not one for each of the six frames
                // passed over.
                EXPECT_EQ(ShownIds(messages), std::vector<int>{9034});
                EXPECT_EQ(Ejects(), ejectsBefore);
                qt::harness::ClickControl(sheet, ui::kWizardCancelButton);
            });
        Click(window, kWizardButton);
        EXPECT_TRUE(WaitUntil([&] { return driver.Done() && !window.WizardRunActive(); }, 20000));
        // Not even a reset was asked for: the run ended before a frame was begun.
        EXPECT_TRUE(recorded.calls.empty());
    });
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 0);
}

} // namespace
} // namespace pexora::app
