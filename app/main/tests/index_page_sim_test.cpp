// The index page inside the whole program (CScanApp) on the real scanner library, device layer and
// transport with the simulated model-8 strip of six frames: the index scan's thumbnails reach the
// gallery one by one, the selection drives the buttons and the current frame, a correction job
// goes to every selected frame, and index files and sheets are written and read through the real
// core, with djpeg and ImageMagick as oracles of the sheets.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/correction/correct_job_store.h"
#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/scanner/scanner.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "app/core/tests/simulated_scanners.h"
#include "app/main/correct_job_dialogs.h"
#include "app/main/main_window.h"
#include "app/main/pages/index_page.h"
#include "app/main/scan_app.h"
#include "app/main/size_panel.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/notifications.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/tests/harness/modal_driver.h"
#include "tests/support/temp_dir.h"

namespace pexora::app {
namespace {

namespace fs = std::filesystem;
using namespace index_page;

// The index-scan notices as the main window will route them: 32789 to the page, on its thread.
class PageReceiver final : public core::MainWindowCommands {
public:
    PageReceiver(CPQIndexPage& page, core::CFrameStore& frames, std::function<std::int32_t()> lastScanned)
        : page_(page), frames_(frames), lastScanned_(std::move(lastScanned)) {}
    std::vector<std::int32_t> redrawn;
    std::vector<std::int32_t> storedBefore;   // frames with a thumbnail as each notice came

    void Send(std::int32_t id) override { Deliver(id, Qt::BlockingQueuedConnection); }
    void Post(std::int32_t id) override { Deliver(id, Qt::QueuedConnection); }

private:
    void Deliver(std::int32_t id, Qt::ConnectionType type) {
        if (id != core::command::kIndexScanProgress) return;
        if (QThread::currentThread() == page_.thread()) type = Qt::DirectConnection;
        QMetaObject::invokeMethod(&page_, [this] {
            const std::int32_t k = lastScanned_();
            redrawn.push_back(k);
            std::int32_t stored = 0;
            for (std::int32_t i = 0; i < frames_.GetFrameCount(core::film::k35mm); ++i)
                stored += frames_.HasIndexCache(core::film::k35mm, i) ? 1 : 0;
            storedBefore.push_back(stored);
            page_.IndexScanProgress(k);
        }, type);
    }
    CPQIndexPage& page_;
    core::CFrameStore& frames_;
    std::function<std::int32_t()> lastScanned_;
};

std::string runTool(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

class IndexPageOnTheStrip : public ::testing::Test {
protected:
    core::fixtures::SimulatedScanners scanners;
    core::fixtures::LineChooser chooser;
    core::ScriptedMessages messages;
    core::ScriptedFileDialogs files;
    platform::ManualClock clock;
    fs::path out = scanners.root / "out";

    IndexPageOnTheStrip() {
        scanners.configure("holder=strip&warmup=0", "holder=strip&frames=6&warmup=0&motion=0");
        chooser.line = 1;   // the model-8 scanner
        fs::create_directories(out);
    }

    // Runs the program once; shown acts on the index page inside the main window's loop.
    void Run(const std::function<void(CPQDlog&, CPQIndexPage&)>& shown) {
        ScanAppSetup setup;
        setup.instanceFolder = scanners.root / "run";
        fs::create_directories(*setup.instanceFolder);
        setup.messages = &messages;
        setup.chooser = &chooser;
        setup.clock = &clock;
        setup.trace = [this](std::string_view step) {
            if (step == "connected") clock.advance(qt::kStartupSplashMilliseconds);
        };
        bool ran = false;
        setup.mainWindowShown = [&](CPQDlog& window) {
            ran = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            window.Context().setFileDialogs(&files);
            shown(window, dynamic_cast<CPQIndexPage&>(*window.Page(0)));
            window.close();
        };
        CScanApp app(std::move(setup));
        app.Run();
        EXPECT_TRUE(ran) << "the main window never showed";
    }

    // One index scan of the strip with the page as receiver; the frames the page redrew, and how
    // many frames had their thumbnail at each notice.
    using Redraws = std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>>;
    static Redraws IndexScan(CPQDlog& window, CPQIndexPage& page) {
        qt::QtProgressRunner runner(&window);
        core::FrameStoreFrames frames(window.Context());
        core::CIndexScanProgress* current = nullptr;
        PageReceiver receiver(page, window.Context().frames(), [&] { return current->GetLastScannedFrame(); });
        core::CIndexScanProgress scan({window.Context(), window.Scanner(), runner, frames, &window.Commands(), &receiver});
        current = &scan;
        EXPECT_EQ(runner.RunModal(scan), 1);
        QApplication::processEvents();
        return {receiver.redrawn, receiver.storedBefore};
    }
    // The scan windows the simulated scanner has been given (each scan of the strip sets its own).
    int ScanWindows() const {
        const std::string log = scanners.sim.log(core::fixtures::kModel8Path);
        int count = 0;
        for (std::size_t at = log.find(" SET_WINDOW ["); at != std::string::npos; at = log.find(" SET_WINDOW [", at + 1)) ++count;
        return count;
    }
    static bool Enabled(const QWidget& page, int id) { return qt::FindControl(page, id)->isEnabled(); }
    static std::array<std::int32_t, 3> Orientation(const core::CFilmFrame& frame) {
        std::array<std::int32_t, 3> o{};
        frame.GetOrientation(&o[0], &o[1], &o[2]);
        return o;
    }
    static core::CFilmFrame& Frame(CPQDlog& window, int i) { return *window.Context().frames().GetFrame(core::film::k35mm, i); }
};

TEST_F(IndexPageOnTheStrip, TheIndexScanFillsTheGalleryInOrderAndTheSelectionDrivesTheButtons) {
    Run([&](CPQDlog& window, CPQIndexPage& page) {
        ui::GalleryModel& gallery = page.Gallery().Model();
        ASSERT_EQ(gallery.GetCount(), 6);
        EXPECT_EQ(gallery.GetItemLabel(0), " 1");
        EXPECT_EQ(page.SelectedFrames(), std::vector<std::int32_t>{0});

        qt::harness::LatencyProbe probe;
        probe.Start();
        auto [redrawn, stored] = IndexScan(window, page);
        probe.Stop();
        // One notice per thumbnail as it is stored, every frame once (in the order the strip
        // delivers them).
        EXPECT_EQ(stored, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
        std::sort(redrawn.begin(), redrawn.end());
        EXPECT_EQ(redrawn, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
        std::printf("index scan into the gallery: worst UI-thread gap %lld ms\n", static_cast<long long>(probe.WorstGap()));
        EXPECT_LT(probe.WorstGap(), 250) << "the UI thread blocked while the gallery filled";
        for (int i = 0; i < 6; ++i) {
            core::CDibBitmap thumbnail;
            EXPECT_TRUE(gallery.GetItemBitmap(i, thumbnail)) << i;
            EXPECT_TRUE(window.Context().frames().HasIndexCache(core::film::k35mm, i)) << i;
        }

        // No selection: orientation and correction job off, and in the window preview and scan.
        page.SelectFrames({});
        for (int id : {kFlipH, kFlipV, kRotateLeft, kRotateRight, kCorrectionJob}) EXPECT_FALSE(Enabled(page, id)) << id;
        for (int id : {kSaveIndexFile, kReverse, kLoadIndexFile, kSaveIndexSheet}) EXPECT_TRUE(Enabled(page, id)) << id;
        window.Tick();
        for (int id : {2249, 2282}) EXPECT_FALSE(Enabled(window, id)) << id;   // preview, scan

        // Ctrl+A (32795, routed here by the main window) selects every frame, the first current;
        // a reload selects the first frame only.
        page.SelectAll();
        EXPECT_EQ(page.SelectedFrames().size(), 6u);
        EXPECT_EQ(window.Context().frames().GetCurrentFrameIndex(), 0);
        for (int id : {kFlipH, kRotateLeft, kCorrectionJob}) EXPECT_TRUE(Enabled(page, id)) << id;
        page.SelectFrames({3, 4});
        EXPECT_EQ(window.Context().frames().GetCurrentFrameIndex(), 3);
        page.Reload();
        EXPECT_EQ(page.SelectedFrames(), std::vector<std::int32_t>{0});
        EXPECT_EQ(window.Context().frames().GetCurrentFrameIndex(), 0);
    });
}

TEST_F(IndexPageOnTheStrip, ACorrectionJobGivesEverySelectedFrameASnapshotAndKeepsTheFirstCurrent) {
    Run([&](CPQDlog& window, CPQIndexPage& page) {
        core::CoreContext& context = window.Context();
        core::CCorrectJobStore jobs(context);
        jobs.CreateCorrectJobFolder();
        core::CCorrectParam warm(context);
        ASSERT_TRUE(jobs.WriteCorrectJob("Warm", warm));
        page.SelectFrames({1, 3, 4});
        qt::harness::ModalDriver driver;
        driver.When(qt::harness::ModalDriver::Is<CCorrectJobSelectDialog>(),
                    [](QWidget& dialog) { qt::harness::PressKey(dialog, Qt::Key_Return); });
        qt::harness::ClickControl(page, kCorrectionJob);
        EXPECT_TRUE(driver.Done());
        core::CFrameStore& frames = context.frames();
        EXPECT_EQ(frames.GetCurrentFrameIndex(), 1);
        for (int i : {1, 3, 4}) {
            frames.SetCurrentFrame(core::film::k35mm, i);
            ASSERT_EQ(frames.GetSnapshotCount(), 1) << i;
            std::string name;
            frames.GetSnapshot(0, &name);
            EXPECT_EQ(name, "Warm") << i;
        }
        for (int i : {0, 2, 5}) {
            frames.SetCurrentFrame(core::film::k35mm, i);
            EXPECT_EQ(frames.GetSnapshotCount(), 0) << i;
        }
    });
}

TEST_F(IndexPageOnTheStrip, SavingWithThumbnailsMissingRunsOneIndexScanAndStillMissingDoesNothing) {
    Run([&](CPQDlog& window, CPQIndexPage& page) {
        int scans = 0;
        page.runIndexScan = [&] { ++scans; };   // a scan that brings nothing
        qt::harness::ClickControl(page, kSaveIndexFile);
        EXPECT_EQ(scans, 1);
        EXPECT_TRUE(files.requests().empty()) << "no save dialog";
        EXPECT_TRUE(messages.shown().empty());

        EXPECT_EQ(ScanWindows(), 0);

        // With a real index scan: the strip is scanned once (the scanner's log holds as many scan
        // windows as one scan sets), then saved; complete now, the next save scans nothing.
        page.runIndexScan = [&] {
            ++scans;
            IndexScan(window, page);
        };
        files.answer((out / "strip.IDX").string());
        qt::harness::ClickControl(page, kSaveIndexFile);
        EXPECT_EQ(scans, 2);
        EXPECT_TRUE(fs::exists(out / "strip.IDX"));
        const int savedWithScan = ScanWindows();
        files.answer((out / "again.IDX").string());
        qt::harness::ClickControl(page, kSaveIndexFile);
        EXPECT_EQ(scans, 2);
        EXPECT_TRUE(fs::exists(out / "again.IDX"));
        EXPECT_EQ(ScanWindows(), savedWithScan);
        IndexScan(window, page);
        ASSERT_GT(savedWithScan, 0);
        EXPECT_EQ(ScanWindows(), 2 * savedWithScan) << "the save ran exactly one index scan";
    });
}

TEST_F(IndexPageOnTheStrip, IndexFilesAndSheetsGoThroughTheFileDialogsAndTheCore) {
    Run([&](CPQDlog& window, CPQIndexPage& page) {
        IndexScan(window, page);
        page.SelectFrames({2});
        page.RotateSelected(90);
        page.FlipSelected(true, false);
        const std::array<std::int32_t, 3> saved = Orientation(Frame(window, 2));
        ASSERT_NE(saved, (std::array<std::int32_t, 3>{0, 0, 0}));
        const fs::path file = out / "Index.IDX";
        files.answer(file.string());
        qt::harness::ClickControl(page, kSaveIndexFile);
        ASSERT_EQ(files.requests().size(), 1u);
        const core::FileDialogRequest asked = files.requests()[0];
        EXPECT_TRUE(asked.save);
        EXPECT_TRUE(asked.overwritePrompt);
        EXPECT_EQ(asked.defaultExtension, "IDX");
        EXPECT_EQ(asked.initialName, "Index");
        EXPECT_EQ(asked.filter, "インデックス画像ファイル (*.IDX)|*.IDX||");
        ASSERT_TRUE(fs::exists(file));

        // Turned back, then loaded: the file gives frame 2 its orientation again.
        page.SelectFrames({2});
        page.RotateSelected(270);
        page.FlipSelected(true, false);
        files.answer(file.string());
        qt::harness::ClickControl(page, kLoadIndexFile);
        EXPECT_EQ(files.requests().back().filter, "インデックス画像ファイル (*.IDX)|*.IDX||");
        EXPECT_FALSE(files.requests().back().save);
        EXPECT_EQ(Orientation(Frame(window, 2)), saved);
        EXPECT_EQ(page.SelectedFrames(), std::vector<std::int32_t>{0}) << "reloaded";

        // The sheets, checked by independent decoders.
        files.answer((out / "sheet.JPG").string());
        qt::harness::ClickControl(page, kSaveIndexSheet);
        EXPECT_EQ(files.requests().back().filter, "BMPファイル (*.BMP)|*.BMP|JPEGファイル(*.JPG)|*.JPG||");
        EXPECT_NE(runTool("djpeg -pnm '" + (out / "sheet.JPG").string() + "' | head -c 2"), "");
        files.answer((out / "sheet.BMP").string());
        qt::harness::ClickControl(page, kSaveIndexSheet);
        EXPECT_EQ(runTool("identify -format '%m' '" + (out / "sheet.BMP").string() + "'").substr(0, 3), "BMP");
        EXPECT_TRUE(messages.shown().empty());

        // A file that cannot be read: 9095, frames untouched.
        pexora::testing::writeFile(out / "broken.IDX", "not an index file");
        files.answer((out / "broken.IDX").string());
        qt::harness::ClickControl(page, kLoadIndexFile);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].stringId, kReadFailed);
    });
}

TEST_F(IndexPageOnTheStrip, AFailedSaveShowsItsMessageKeepsTheEarlierFileAndLeavesNoTemporary) {
    Run([&](CPQDlog& window, CPQIndexPage& page) {
        IndexScan(window, page);
        const fs::path sheet = out / "sheet.JPG";
        pexora::testing::writeFile(sheet, "earlier");
        // A folder that is not there: refused before anything is written.
        files.answer((out / "missing" / "sheet.JPG").string());
        qt::harness::ClickControl(page, kSaveIndexSheet);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].stringId, kWriteFailed);
        // The write itself fails (the target is a folder of its own): the save shows 9096, and
        // neither the chosen name nor the folder around it keeps anything new.
        const fs::path taken = out / "taken.JPG";
        fs::create_directories(taken / "inside");
        files.answer(taken.string());
        qt::harness::ClickControl(page, kSaveIndexSheet);
        ASSERT_EQ(messages.shown().size(), 2u);
        EXPECT_EQ(messages.shown()[1].stringId, kWriteFailed);
        EXPECT_TRUE(fs::is_directory(taken / "inside"));
        // The sheet cannot be encoded (thumbnails too wide for JPEG): the earlier sheet under the
        // chosen name stays as it was.
        core::CFrameStore& frames = window.Context().frames();
        for (int i = 0; i < 6; ++i) {
            core::CDibBitmap wide;
            ASSERT_TRUE(wide.Create({11000, 4}, 24));
            ASSERT_TRUE(frames.SaveIndexCache(core::film::k35mm, i, wide));
        }
        files.answer(sheet.string());
        qt::harness::ClickControl(page, kSaveIndexSheet);
        ASSERT_EQ(messages.shown().size(), 3u);
        EXPECT_EQ(messages.shown()[2].stringId, kWriteFailed);
        EXPECT_EQ(pexora::testing::readFile(sheet), "earlier");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"sheet.JPG", "taken.JPG"}));
    });
}

TEST_F(IndexPageOnTheStrip, TheIndexSaveDialogCannotBeCancelledAndTheUiThreadKeepsServing) {
    Run([&](CPQDlog& window, CPQIndexPage& page) {
        IndexScan(window, page);
        // The index-save dialog: Cancel stays disabled and Escape does nothing.
        bool cancelEnabled = true;
        qt::harness::ModalDriver driver;
        driver.When(qt::harness::ModalDriver::Is<qt::CProgressDialog>(), [&](QWidget& dialog) {
            cancelEnabled = qt::FindControl(dialog, core::progress::kCancelButton)->isEnabled();
            qt::harness::PressKey(dialog, Qt::Key_Escape);
        });
        qt::harness::LatencyProbe probe;
        probe.Start();
        files.answer((out / "sheet.BMP").string());
        qt::harness::ClickControl(page, kSaveIndexSheet);
        probe.Stop();
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(cancelEnabled);
        EXPECT_TRUE(fs::exists(out / "sheet.BMP")) << "Escape stopped nothing";
        EXPECT_TRUE(messages.shown().empty());
        std::printf("index sheet written: worst UI-thread gap %lld ms\n", static_cast<long long>(probe.WorstGap()));
        EXPECT_LT(probe.WorstGap(), 250);
    });
}


// The panel edits the first selected frame; its notices carry the edit to the other selected
// frames only.
TEST_F(IndexPageOnTheStrip, ThePanelsNoticesReachEverySelectedFrame) {
    Run([&](CPQDlog& window, CPQIndexPage& page) {
        page.SelectFrames({1, 3});
        ASSERT_EQ(window.Context().frames().GetCurrentFrameIndex(), 1);
        core::CFilmFrame& edited = Frame(window, 1);
        core::CFilmFrame& other = Frame(window, 3);
        core::CFilmFrame& unselected = Frame(window, 4);
        const core::CScanArea untouched = unselected.GetScanSetting().area;

        // 1029: the sizes, without the other frame's own image size and exposure rectangle.
        core::CScanArea& area = edited.GetScanSetting().area;
        area.outputRes = 150;
        area.guiWidth = static_cast<std::uint16_t>(area.guiWidth + 7);
        area.SetAeRect({1, 2, 30, 40});
        const std::uint16_t ownWidth = other.GetScanSetting().area.guiWidth;
        const core::AreaRect ownAe = other.GetScanSetting().area.GetAeRect();
        qt::NotifyParent(page.SizePanel(), qt::notify::kSizeChanged);
        EXPECT_EQ(other.GetScanSetting().area.outputRes, 150);
        EXPECT_EQ(other.GetScanSetting().area.guiWidth, ownWidth);
        EXPECT_EQ(other.GetScanSetting().area.GetAeRect(), ownAe);
        EXPECT_EQ(unselected.GetScanSetting().area, untouched);

        // 1028: the whole geometry and the job, and the frame upright again.
        other.SetOrientation(90, 1, 0);
        edited.SetJob(1, "Wide");
        area.outputRes = 96;
        qt::NotifyParent(page.SizePanel(), qt::notify::kSizeJobChosen);
        EXPECT_EQ(other.GetScanSetting().area.outputRes, 96);
        EXPECT_EQ(other.GetScanSetting().area.GetAeRect(), area.GetAeRect());
        EXPECT_EQ(Orientation(other), (std::array<std::int32_t, 3>{0, 0, 0}));
        EXPECT_EQ(other.jobCategory, 1);

        // 1026: upright and back to its own job's settings (without a job file: the film's).
        other.SetOrientation(180, 0, 1);
        qt::NotifyParent(page.SizePanel(), qt::notify::kSizeReset);
        EXPECT_EQ(Orientation(other), (std::array<std::int32_t, 3>{0, 0, 0}));
        EXPECT_NE(other.GetScanSetting().area.outputRes, 96);
        EXPECT_EQ(unselected.GetScanSetting().area, untouched);
    });
}

TEST_F(IndexPageOnTheStrip, DoubleClickOpensThePreviewDeleteEditsAndShowAllAndTheOrderAreKept) {
    Run([&](CPQDlog& window, CPQIndexPage& page) {
        int previews = 0;
        page.openPreview = [&] { ++previews; };
        qt::CGalleryCtrl& gallery = page.Gallery();
        const core::Rect cell = gallery.Model().CellRect(2);
        const QPoint centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        QTest::mouseClick(gallery.viewport(), Qt::LeftButton, Qt::NoModifier, centre);   // a double click's first click
        QTest::mouseDClick(gallery.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_EQ(previews, 1);
        EXPECT_EQ(window.Context().frames().GetCurrentFrameIndex(), 2);

        // Reverse order: the strip's list and the gallery's labels turn round, and back.
        qt::harness::ClickControl(page, kReverse);
        EXPECT_TRUE(window.Context().frames().IsFrameOrderReversed(core::film::k35mm));
        EXPECT_TRUE(qt::Control<QAbstractButton>(page, kReverse)->isChecked());
        EXPECT_EQ(gallery.Model().GetItemLabel(0), " 6");
        page.RestoreNaturalOrder();
        EXPECT_FALSE(qt::Control<QAbstractButton>(page, kReverse)->isChecked());
        EXPECT_EQ(gallery.Model().GetItemLabel(0), " 1");

        // Delete (32782, routed here by the main window) goes to the focused edit box only.
        gallery.setFocus();
        EXPECT_FALSE(page.DeleteKey());
        auto* inputResolution = qt::Control<QComboBox>(page.SizePanel(), 2096);
        ASSERT_TRUE(inputResolution && inputResolution->isEnabled());
        inputResolution->setFocus();
        inputResolution->lineEdit()->setText("1200");
        inputResolution->lineEdit()->setCursorPosition(0);
        EXPECT_TRUE(page.DeleteKey());
        EXPECT_EQ(inputResolution->lineEdit()->text(), "200");

        // Show all is stored by the close step (preference word 182).
        qt::harness::ClickControl(page, kShowAll);
        EXPECT_TRUE(page.ShowAll());
        EXPECT_TRUE(page.CloseStep());
        EXPECT_EQ(window.Context().GetPreferences().Word(core::pref::kIndexShowAll), 1);
    });
}

} // namespace
} // namespace pexora::app
