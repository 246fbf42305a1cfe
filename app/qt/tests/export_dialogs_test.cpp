// The export and index-save dialogs off screen over the real plug-ins of a home folder of the
// test's own: the export runs in its window and the TIFF plug-in writes the file; Cancel in the
// window stops the plug-in with nothing shown; a failing plug-in shows 9096 once; the index save
// writes its sheet, cannot be cancelled and reports a failed write.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/frames/index_image_file.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/exporter_folder.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/export_dialogs.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/tests/dialog_runs.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::qt {
namespace {

using namespace core;
namespace fs = std::filesystem;

// Index images handed over in the snapshot; nothing is cached.
class NoCaches final : public IndexCaches {
public:
    // False means that no cached image exists, which leaves the snapshot's thumbnails as the
    // source.
    bool LoadIndexBitmap(FilmFormatCode, std::int32_t, CDibBitmap&) override { return false; }
    // Reports success without storing anything, so the save does not see a cache failure.
    bool SaveIndexCache(FilmFormatCode, std::int32_t, const CDibBitmap&) override { return true; }
    void ConvertDibToGray8(CDibBitmap& bitmap) override { CFrameStore::ConvertDibToGray8(bitmap); }
};

// Each test gets its own home folder, registry and context. The order of the members matters: root
// is built first because registryEnv needs its path, and the variable is set before context is
// constructed. Destruction runs the other way, so the folder outlasts everything that uses it.
class ExportDialogsTest : public ::testing::Test {
protected:
    testing::TempDir root;
    testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (root / "registry.ini").c_str()};
    CoreContext context;
    ScriptedMessages messages;
    QtProgressRunner runner;
    CImageBuffer image;

    void SetUp() override {
        fixtures::MakeExporterHome(root / "home", root / "registry.ini");
        // The failing plug-in is added for AFailedExportShowsTheWriteFailureOnce, whose x.bad
        // needs an exporter that returns a nonzero status.
        fixtures::LinkPlugins(root / "home", PEXORA_TEST_EXPORTER_DIR, {"Failing"});
        fixtures::prepareContext(context, root / "program", 0);
        context.setMessageService(&messages);
        // 7 x 5 RGB with distinct bytes.
        ASSERT_EQ(image.Create(ImageStorage::Heap, {7, 5}, imagetype::kRgb8, true, nullptr, nullptr, 300, 300, 90), 1);
        for (std::int32_t y = 0; y < 5; ++y) {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(image.GetWidth() * image.GetBytesPerPixel()));
            // A row is 7 * 3 = 21 bytes, so the largest value is 4 * 31 + 20 * 3 = 184 and nothing
            // wraps.
            for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(y * 31 + i * 3);
            ASSERT_EQ(image.WritePixels(0, y, row.data(), row.size()), 1);
        }
    }
    // Runs the operation's dialog and acts on it once it is shown.
    int run(WorkProgress& operation, const std::function<void(CProgressDialog&)>& act) {
        // The call blocks until the dialog closes, while act runs from a timer inside the modal
        // loop; that is why act may capture the caller's locals by reference. A failed ASSERT in
        // act leaves act alone, not the test.
        return RunAndAct(runner, operation, act);
    }
    static QString StatusOf(CProgressDialog& dialog) { return Control<QLabel>(dialog, progress::kStatusText)->text(); }
};

TEST_F(ExportDialogsTest, TheExportRunsInItsWindowAndTheRealPluginWritesTheFile) {
    const fs::path out = root / "s01.tif";
    CExportProgress operation(context, runner, out.string(), &image, 1, 1, true);
    const int result = run(operation, [&](CProgressDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Pexora Scan");
        EXPECT_EQ(StatusOf(dialog), QString::fromStdString(context.LoadString(9104)));
        // The plug-in reports each of the five rows.
        auto* bar = Control<QProgressBar>(dialog, progress::kProgressBar);
        ASSERT_NE(bar, nullptr);
        // Progress counts rows from zero, so the fifth row reports 4 and the bar stops one short
        // of its maximum of 5.
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 4; }, 2000));
        EXPECT_EQ(bar->maximum(), 5);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(Control<QPushButton>(dialog, progress::kCancelButton)->isEnabled());
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_TRUE(messages.shown().empty());
    // ImageMagick's identify reads the file independently of the exporter; the format string
    // prints type, width and height, hence "TIFF 7 5" for the 7 x 5 image.
    const auto identify = testing::runCommand("identify -format '%m %w %h' " + out.string());
    EXPECT_EQ(identify.out, "TIFF 7 5") << identify.err;

    // The batch's export dialog over the same runner.
    RunnerExportDialog batchDialog(context, runner);
    EXPECT_TRUE(batchDialog.RunExport((root / "s02.tif").string(), image));
    EXPECT_TRUE(fs::exists(root / "s02.tif"));
}

TEST_F(ExportDialogsTest, CancelInTheWindowStopsThePluginWithNothingShown) {
    // A cancelled export and a failed one both end with kIdCancel, so the empty message list is
    // what tells them apart here.
    CExportProgress operation(context, runner, (root / "c.tif").string(), &image, 1, 1, true);
    // The plug-in is held at its third row until the user's cancel reaches the operation.
    operation.onProgress = [&operation](std::int32_t done, std::int32_t) {
        // Rows count from zero, so 2 is the third; the other rows pass without delay.
        if (done != 2) return;
        // The wait blocks its thread, so it can end early only if the window goes on handling the
        // click meanwhile. The deadline turns a lost click into a failed test instead of a hang,
        // and its five seconds outlast the two that the dialog's side waits for the bar.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!operation.cancelled() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const int result = run(operation, [&](CProgressDialog& dialog) {
        auto* bar = Control<QProgressBar>(dialog, progress::kProgressBar);
        auto* cancel = Control<QPushButton>(dialog, progress::kCancelButton);
        // Both conditions are needed: the bar shows that the plug-in has reached the held row, and
        // a click on a disabled button would do nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 2 && cancel->isEnabled(); }, 2000));
        QTest::mouseClick(cancel, Qt::LeftButton);
        // The window answers the click at once, before the plug-in has stopped: the button goes
        // grey, so a second cancel cannot be given, and the status text changes.
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(StatusOf(dialog), QString::fromStdString(context.LoadString(progress::kCancelAccepted)));
    });
    EXPECT_EQ(result, kIdCancel);
    EXPECT_TRUE(operation.cancelled());
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ExportDialogsTest, AFailedExportShowsTheWriteFailureOnce) {
    for (const char* name : {"x.bad", "x.gif"}) {   // a plug-in's nonzero status; no plug-in for it
        SCOPED_TRACE(name);
        // Every name gets a fresh message log, so the count of one below belongs to that name
        // alone.
        ScriptedMessages shown;
        context.setMessageService(&shown);
        CExportProgress operation(context, runner, (root / name).string(), &image, 1, 1, true);
        EXPECT_EQ(runner.RunModal(operation), kIdCancel);
        ASSERT_EQ(shown.shown().size(), 1u);
        EXPECT_EQ(shown.shown()[0].stringId, 9096);
    }
}

TEST_F(ExportDialogsTest, TheIndexSaveWritesItsSheetAndReportsAFailedWrite) {
    IndexSnapshot snapshot;
    for (int i = 0; i < 2; ++i) {
        CDibBitmap thumbnail;
        // Both thumbnails are filled with a plain colour and differ only in red, 0 and then 40.
        ASSERT_TRUE(thumbnail.Create({105, 70}, 24, nullptr, {}, rgb(static_cast<std::uint8_t>(40 * i), 90, 160)));
        snapshot.frames.push_back({std::move(thumbnail), 0, 0, 0});
    }
    NoCaches caches;
    // Each case pairs a path with the dialog's result and the number of messages expected. The
    // second fails because its folder is never created.
    const struct {
        const char* name;
        fs::path path;
        int result;
        std::size_t messages;
    } cases[] = {
        {"written", root / "sheet.jpg", kIdOk, 0},
        {"missing folder", root / "missing" / "sheet.jpg", kIdCancel, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages shown;
        context.setMessageService(&shown);
        CIndexSaveProgress operation(context, runner, snapshot, caches, c.path, "JPG");
        const int result = run(operation, [&](CProgressDialog& dialog) {
            EXPECT_EQ(StatusOf(dialog), QString::fromUtf8("インデックス画像を保存しています。"));
            EXPECT_FALSE(Control<QPushButton>(dialog, progress::kCancelButton)->isEnabled());
            // In the first case kIdOk afterwards proves that Escape was ignored. In the second,
            // kIdCancel alone would prove nothing, so the 9096 message shows that the failed write
            // caused it.
            QTest::keyClick(&dialog, Qt::Key_Escape);   // cannot be cancelled
        });
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(shown.shown().size(), c.messages);
        if (c.messages) EXPECT_EQ(shown.shown()[0].stringId, 9096);
        else {
            const auto identify = testing::runCommand("identify -format '%m' " + c.path.string());
            EXPECT_EQ(identify.out, "JPEG") << identify.err;
        }
    }
}

} // namespace
} // namespace pexora::qt
