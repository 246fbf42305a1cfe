// The preview tab through lib/libQFSLib.so, the real device layer and transport with the
// simulated scanners: on the model-8 strip the selection, its rights and the AE-area mode, Digital
// ROC, the zoom tool's limits and the auto-crop cycle on a preview with known borders; inside the
// main window the preview of an unscanned frame, the corrected view made off the user-interface
// thread, the select-all keys, the AF-point click that focuses where it was clicked, and the zoom
// preview with its progress dialog and Cancel; the APS print sizes on the model-3 cartridge.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/main/main_window.h"
#include "app/main/models/main_window_states.h"
#include "app/main/models/size_panel_model.h"
#include "app/main/pages/preview_page.h"
#include "app/main/size_panel.h"
#include "app/main/tests/model8_strip.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/tests/harness/ui_thread_sleeps.h"

namespace pexora::app {
namespace {

namespace film = core::film;
namespace page = mainui::preview_page;

// The page's calls into the main window, for the page alone: nothing is scanned.
class QuietHost final : public PreviewPageHost {
public:
    int scans = 0;
    bool PreviewCurrentFrame(bool) override { return ++scans, false; }
    bool PreviewFrames(std::int32_t, bool, bool, std::int32_t, std::int32_t) override { return ++scans, false; }
    bool PreviewFrameArea(bool, bool, std::int32_t, std::int32_t) override { return ++scans, false; }
    bool ManualFocus(core::CFrameSetting&, std::int32_t, std::int32_t) override { return false; }
    void RebuildFramesForHolder() override {}
    void SelectIndexFrame(std::int32_t) override {}
};

// A preview of the frame's size on colour-positive film: mid grey with 12 dark columns at the
// left and 10 dark rows at the bottom, the borders that the detection finds.
bool SaveBorderedPreview(core::CoreContext& context, core::FilmFormatCode format, core::CFilmFrame& frame,
                         core::BitmapSize& size) {
    const core::CScanArea& area = frame.GetScanSetting().area;
    size = {area.guiWidth, area.guiHeight};
    core::CDibBitmap bitmap;
    if (!bitmap.Create(size, 24)) return false;
    for (int y = 0; y < size.cy; ++y) {
        std::uint8_t* row = bitmap.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * bitmap.GetRowBytes();
        for (int x = 0; x < size.cx; ++x) {
            const std::uint8_t v = x < 12 || y >= size.cy - 10 ? 0 : 120;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
    }
    return context.frames().SavePreviewCache(format, frame.Number(), bitmap) >= 0;
}

void ExpectNear(const core::Rect& got, const core::Rect& want, int slack, const char* what) {
    EXPECT_LE(std::abs(got.left - want.left), slack) << what;
    EXPECT_LE(std::abs(got.top - want.top), slack) << what;
    EXPECT_LE(std::abs(got.right - want.right), slack) << what;
    EXPECT_LE(std::abs(got.bottom - want.bottom), slack) << what;
}

class PreviewPageOnTheStrip : public testing::Model8StripTest {
protected:
    QuietHost host;
    core::ScriptedModifierKeys keys;
    QWidget parent;
    CPQTrimPage* pageWidget = nullptr;

    void SetUp() override {
        Model8StripTest::SetUp();
        context.setModifierKeys(&keys);
        ASSERT_TRUE(SaveBorderedPreview(context, film::k35mm, frame(), previewSize));
        parent.resize(900, 600);
        pageWidget = new CPQTrimPage(context, host, &parent);
        pageWidget->resize(900, 600);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        pageWidget->Reload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pageWidget->Busy(); }, 20000));
        ASSERT_NE(view().Image(), nullptr);
    }
    void TearDown() override {
        delete pageWidget;
        Model8StripTest::TearDown();
    }
    QAbstractButton* button(int id) const { return qt::Control<QAbstractButton>(*pageWidget, id); }
    ui::ImageViewModel& view() const { return pageWidget->View().Model(); }
    QWidget* viewport() const { return pageWidget->View().viewport(); }
    QPoint client(core::Point pixel) const {
        const core::Point p = view().PixelToClient(pixel);
        return {p.x, p.y};
    }
    void drag(core::Point fromPixel, core::Point toPixel) {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, client(fromPixel));
        QTest::mouseMove(viewport(), client({(fromPixel.x + toPixel.x) / 2, (fromPixel.y + toPixel.y) / 2}));
        QTest::mouseMove(viewport(), client(toPixel));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, client(toPixel));
    }

    core::BitmapSize previewSize{};
};

TEST_F(PreviewPageOnTheStrip, SelectionRightsAeAreaModeRocAndZoomLimits) {
    core::CFilmFrame& f = frame();
    core::CPreferences& prefs = context.GetPreferences();
    EXPECT_EQ(view().Selection(), f.GetTrimRectInView());

    // Shift: the AE rectangle, at least 32 x 32, or at the small previews' scale with word 82.
    for (const auto& [smallPreviews, side] : {std::pair{0, 32}, std::pair{1, core::ToGuiScale(context, 32)}}) {
        prefs.Word(core::pref::kSmallPreviews) = smallPreviews;
        keys.shift = true;
        pageWidget->Tick();
        EXPECT_EQ(view().Selection(), f.GetAeRectInView());
        EXPECT_FALSE(view().AnimatedOutline());
        EXPECT_EQ(view().MinimumSelection(), (core::BitmapSize{side, side})) << "word 82 = " << smallPreviews;
        keys.shift = false;
        pageWidget->Tick();
        EXPECT_EQ(view().Selection(), f.GetTrimRectInView());
        EXPECT_TRUE(view().AnimatedOutline());
    }
    EXPECT_EQ(core::ToGuiScale(context, 32), 16) << "model 8 halves its small previews";
    prefs.Word(core::pref::kSmallPreviews) = 0;

    // The input-size lock, set in the size panel: the rectangle moves, but neither resizes nor is
    // drawn anew.
    auto* panel = pageWidget->findChild<CSizePanel*>();
    ASSERT_NE(panel, nullptr);
    auto* inputLock = qt::Control<QAbstractButton>(*panel, mainui::kSizeInputLockBox);
    ASSERT_NE(inputLock, nullptr);
    auto* unit = qt::Control<QComboBox>(*panel, mainui::kSizeUnitList);   // the lock is for units other than pixels
    ASSERT_NE(unit, nullptr);
    unit->setCurrentIndex(1);
    emit unit->activated(1);
    ASSERT_TRUE(inputLock->isEnabled());
    inputLock->click();
    ASSERT_EQ(f.GetScanSetting().area.inputLock, 1);
    view().SetSelection({40, 40, 200, 160}, true);
    f.DragTrimRect(page::kDragWhole, view().Selection());
    view().SetSelection(f.GetTrimRectInView(), true);
    const core::Rect before = f.GetTrimRectInView();
    drag({before.left + 30, before.top + 30}, {before.left + 50, before.top + 40});
    const core::Rect moved = f.GetTrimRectInView();
    EXPECT_EQ(moved.width(), before.width());
    EXPECT_EQ(moved.height(), before.height());
    EXPECT_NEAR(moved.left - before.left, 20, 1);
    EXPECT_NEAR(moved.top - before.top, 10, 1);
    drag({moved.right - 1, moved.bottom - 1}, {moved.right + 40, moved.bottom + 30});   // a corner moves it
    const core::Rect cornered = f.GetTrimRectInView();
    EXPECT_EQ(cornered.width(), before.width());
    EXPECT_EQ(cornered.height(), before.height());
    drag({2, previewSize.cy - 2}, {30, previewSize.cy - 40});                          // outside it
    EXPECT_EQ(f.GetTrimRectInView(), cornered);
    inputLock->click();
    ASSERT_EQ(f.GetScanSetting().area.inputLock, 0);
    drag({cornered.right - 1, cornered.bottom - 1}, {cornered.right - 41, cornered.bottom - 31});
    EXPECT_NEAR(f.GetTrimRectInView().width(), cornered.width() - 40, 2) << "resizes once unlocked";

    // Digital ROC clears and disables both AE buttons and the format's exposure lock.
    f.GetScanSetting().aeOption = 1;
    context.frames().SetExposureLock(film::k35mm, true);
    prefs.Word(core::pref::kRocOn) = 1;
    pageWidget->Tick();
    for (int id : {page::kAeAreaLock, page::kAeLock}) {
        EXPECT_FALSE(button(id)->isEnabled()) << id;
        EXPECT_FALSE(button(id)->isChecked()) << id;
    }
    EXPECT_EQ(f.GetScanSetting().aeOption, 0);
    EXPECT_FALSE(context.frames().IsExposureLocked(film::k35mm));
    prefs.Word(core::pref::kRocOn) = 0;

    // The zoom tool keeps between 100 % and 800 %.
    button(page::kWholeView)->setChecked(false);
    button(page::kZoomTool)->setEnabled(true);
    button(page::kZoomTool)->click();
    const QPoint centre = client({previewSize.cx / 2, previewSize.cy / 2});
    for (int i = 0; i < 5; ++i) QTest::mouseClick(viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(view().Zoom(), page::kMaximumZoom);
    for (int i = 0; i < 5; ++i) QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, centre);
    EXPECT_EQ(view().Zoom(), page::kMinimumZoom);
    EXPECT_TRUE(messages.shown().empty());
}

// Variant 0 and the sensitive variant 1 of the border detection, then the whole image, then 0
// again; the detection runs on the page's worker.
TEST_F(PreviewPageOnTheStrip, AutoCropCyclesItsVariantsOverTheKnownBorders) {
    core::CFilmFrame& f = frame();
    f.GetScanSetting().area.inputLock = 1;
    const int w = previewSize.cx, h = previewSize.cy;
    const core::Rect expected[] = {{10, 0, w, h - 8}, {14, 2, w - 2, h - 12}, {0, 0, w, h}, {10, 0, w, h - 8}};
    for (int click = 0; click < 4; ++click) {
        EXPECT_EQ(f.GetScanSetting().autoTrimMode, click % 3) << click;
        button(page::kAutoCrop)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pageWidget->Busy(); }, 20000));
        ExpectNear(f.GetTrimRectInView(), expected[click], 1, "trimming rectangle");
        EXPECT_EQ(view().Selection(), f.GetTrimRectInView());
    }
    EXPECT_EQ(f.GetScanSetting().area.inputLock, 0) << "auto crop switches the input-size lock off";
    EXPECT_EQ(f.GetScanSetting().autoTrim, 0);

    // The custom wizard's run names the variant and scans next: the rectangle is set on return.
    WizardTrimStep& wizardStep = *pageWidget;
    for (const int variant : {1, 0, 2}) {
        f.GetScanSetting().area.inputLock = 1;
        wizardStep.AutoCrop(variant);
        ExpectNear(f.GetTrimRectInView(), expected[variant], 1, "the wizard's trimming rectangle");
        EXPECT_EQ(f.GetScanSetting().area.inputLock, 0) << variant;
    }
}

// The view turns and mirrors its picture as the frame store turns and mirrors the frame's preview;
// the selection follows; the view's help text follows the mouse over the selection.
TEST_F(PreviewPageOnTheStrip, TurnsAndMirrorsTheViewWithTheFrame) {
    core::CFilmFrame& f = frame();
    pageWidget->Tick();
    const auto expectAsTheFrame = [&](const char* what) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pageWidget->Busy(); }, 20000));
        core::CDibBitmap expected;
        ASSERT_TRUE(context.frames().LoadFrameImage(film::k35mm, context.frames().GetCurrentFrameIndex(), expected));
        const core::CDibBitmap& shown = *view().Image();
        ASSERT_EQ(shown.GetSize(), expected.GetSize()) << what;
        for (int y = 0; y < expected.GetSize().cy; y += 3)
            for (int x = 0; x < expected.GetSize().cx; x += 3)
                ASSERT_EQ(shown.ColourAt(x, y), expected.ColourAt(x, y)) << what << " " << x << "," << y;
        EXPECT_EQ(view().Selection(), f.GetTrimRectInView()) << what;
    };
    button(page::kRotateRight)->click();
    EXPECT_EQ(f.rotation, 90);
    EXPECT_EQ(view().Image()->GetSize(), (core::BitmapSize{previewSize.cy, previewSize.cx}));
    EXPECT_EQ(view().Image()->ColourAt(previewSize.cy / 2, 3), 0u) << "the dark left columns are on top";
    expectAsTheFrame("turned right");
    button(page::kFlipHorizontal)->click();
    expectAsTheFrame("mirrored across");
    button(page::kFlipVertical)->click();
    expectAsTheFrame("mirrored down");
    button(page::kRotateLeft)->click();
    expectAsTheFrame("turned back");

    f.DragTrimRect(page::kDragWhole, {40, 40, 200, 160});
    const core::Rect trim = f.GetTrimRectInView();
    view().SetSelection(trim, true);
    QTest::mouseMove(viewport(), client({(trim.left + trim.right) / 2, (trim.top + trim.bottom) / 2}));
    EXPECT_EQ(pageWidget->View().windowTitle().toStdString(), context.LoadString(2204)) << "inside: move";
    QTest::mouseMove(viewport(), client({trim.right + 20, trim.bottom + 20}));
    EXPECT_EQ(pageWidget->View().windowTitle().toStdString(), context.LoadString(2215)) << "outside: a new one";
}

// The size panel's reset to the frame's job: the view back at 100 % showing the job's trimming.
TEST_F(PreviewPageOnTheStrip, ResetToTheJobZoomsOutAndShowsItsTrimming) {
    core::CFilmFrame& f = frame();
    f.DragTrimRect(page::kDragWhole, {40, 40, 200, 160});
    view().SetZoom(2 * page::kMinimumZoom, false);
    auto* panel = pageWidget->findChild<CSizePanel*>();
    ASSERT_NE(panel, nullptr);
    qt::Control<QAbstractButton>(*panel, mainui::kSizeResetJobButton)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pageWidget->Busy(); }, 20000));
    EXPECT_EQ(view().Zoom(), page::kMinimumZoom);
    EXPECT_NE(f.GetTrimRectInView(), (core::Rect{40, 40, 200, 160}));
    EXPECT_EQ(view().Selection(), f.GetTrimRectInView());
    EXPECT_NE(view().Image(), nullptr);
}

// The counter of a reversed strip counts the first frame of the list last; a holder without a strip
// has neither counter nor arrows.
TEST_F(PreviewPageOnTheStrip, TheCounterOfAReversedStripAndOfNoStrip) {
    context.frames().ReverseFrameOrder(film::k35mm);
    context.frames().SetCurrentFrame(film::k35mm, 0);
    pageWidget->Notify(PageNotice::FrameChanged);
    const QWidget* counter = qt::FindControl(*pageWidget, page::kFrameCounter);
    EXPECT_EQ(qt::Control<QLabel>(*pageWidget, page::kFrameCounter)->text(), "6/6");
    EXPECT_TRUE(counter->isVisibleTo(pageWidget));
    EXPECT_TRUE(qt::FindControl(*pageWidget, page::kNextFrame)->isVisibleTo(pageWidget));

    context.SetCurrentFilm(film::kB660, film::kWithoutGlass, film::kColourPositive);
    pageWidget->Notify(PageNotice::FilmFormatChanged);
    for (int id : {page::kFrameCounter, page::kCounterBackground, page::kPreviousFrame, page::kNextFrame})
        EXPECT_FALSE(qt::FindControl(*pageWidget, id)->isVisibleTo(pageWidget)) << id;
}

// ---- the page inside the main window ----

// The windows the device was given since `from` characters of its log: one for each pass.
int ScansSince(const std::string& log, std::size_t from) {
    int n = 0;
    for (std::size_t at = log.find("SET_WINDOW", from); at != std::string::npos; at = log.find("SET_WINDOW", at + 1)) ++n;
    return n;
}

// Where the device was sent and what it was told to do since `from`, without the log's numbering:
// the positions on the film, the focus of every strip and window, the windows themselves.
std::vector<std::string> PlacesSince(const std::string& log, std::size_t from) {
    std::vector<std::string> out;
    std::istringstream lines(log.substr(std::min(from, log.size())));
    for (std::string line; std::getline(lines, line);)
        if (line.find("SET_WINDOW") != std::string::npos || line.find("MODE_SELECT") != std::string::npos ||
            line.find("OBJECT_POSITION") != std::string::npos)
            out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

// The main window on a six-frame strip in the model-3 (line 0) or the model-8 scanner (line 1),
// frame 2 current, its progress dialogs the program's own; automatic focus off.
class PreviewTab : public core::fixtures::ConnectedScannerTest {
protected:
    core::HeadlessProgressRunner runner;   // the scanner's set-up dialog, and previews the test asks itself
    std::unique_ptr<core::FrameStoreFrames> frames;
    core::CLibraryScanner* scanner = nullptr;
    const char* path = nullptr;
    std::unique_ptr<CPQDlog> window;
    CPQTrimPage* previewPage = nullptr;

    void Open(int line) {
        context.programFolder = scanners.root / "program";
        std::filesystem::create_directories(context.programFolder);
        scanners.configure("holder=strip&frames=6&warmup=0", "holder=strip&frames=6&warmup=0");
        scanner = &open(line);
        path = line == 0 ? core::fixtures::kModel3Path : core::fixtures::kModel8Path;
        context.currentScanner = scanner;
        core::InstallSetupDialog(*scanner, context, runner);
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        context.GetPreferences().Word(core::PrefKey::kAutoFocus) = 0;
        window = std::make_unique<CPQDlog>(context, *scanner);
        frames = std::make_unique<core::FrameStoreFrames>(context);
        frames->RebuildFramesKeepJobs(film::k35mm);
        context.frames().SetCurrentFrame(film::k35mm, 1);
        window->resize(900, 640);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        previewPage = dynamic_cast<CPQTrimPage*>(window->Page(mainui::kPreviewTab));
        ASSERT_NE(previewPage, nullptr);
        window->Tabs()->setCurrentIndex(mainui::kPreviewTab);   // as the user picks it
        ASSERT_TRUE(Shown());
    }
    void TearDown() override {
        window.reset();
        context.frames().Free();
        if (connection) connection->DisconnectScanners();
    }
    std::string log() const { return scanners.sim.log(path); }
    core::CFilmFrame& frame() { return *context.frames().GetCurrentFrame(); }
    ui::ImageViewModel& view() const { return previewPage->View().Model(); }
    bool Shown() {
        return QTest::qWaitFor([&] { return view().Image() && !previewPage->Busy(); }, 60000);
    }
    QAbstractButton* button(int id) const { return qt::Control<QAbstractButton>(*previewPage, id); }
};

TEST_F(PreviewTab, OnTheModel8StripPreviewsAnUnscannedFrameOnceAndCorrectsTheViewOffTheUiThread) {
    std::size_t from = scanners.sim.log(core::fixtures::kModel8Path).size();
    Open(1);
    const int onePrescan = ScansSince(log(), from);
    ASSERT_GT(onePrescan, 0);
    const std::int32_t current = context.frames().GetCurrentFrameIndex();
    frame().working.hue = 40;
    frame().working.saturation = 30;
    frame().working.contrast = 20;

    // The corrected view is the frame store's correction of the preview, made on the worker while
    // the user-interface thread goes on serving.
    qt::harness::LatencyProbe probe;
    probe.Start();
    previewPage->Reload();
    ASSERT_TRUE(Shown());
    probe.Stop();
    std::printf("[ figure ] preview corrected for display: worst gap %lld ms\n", static_cast<long long>(probe.WorstGap()));
    EXPECT_LT(probe.WorstGap(), 250);
    core::CDibBitmap expected, raw;
    const std::uint32_t shownForm = core::CFrameStore::kImageCropped | core::CFrameStore::kImageFlip |
                                    core::CFrameStore::kImageRotate;
    ASSERT_TRUE(context.frames().LoadFrameImageEx(film::k35mm, current, expected,
                                                  shownForm | core::CFrameStore::kImageCorrect));
    ASSERT_TRUE(context.frames().LoadFrameImageEx(film::k35mm, current, raw, shownForm));
    const core::CDibBitmap& shown = *view().Image();
    ASSERT_EQ(shown.GetSize(), expected.GetSize());
    std::size_t differing = 0;
    for (int y = 0; y < expected.GetSize().cy; y += 5)
        for (int x = 0; x < expected.GetSize().cx; x += 5) {
            ASSERT_EQ(shown.ColourAt(x, y), expected.ColourAt(x, y)) << x << "," << y;
            differing += shown.ColourAt(x, y) != raw.ColourAt(x, y);
        }
    EXPECT_GT(differing, 0u) << "the correction changed the picture";

    // Ctrl+A: the whole image becomes the trimming rectangle, both size locks off; Ctrl+Shift+A
    // makes it the AE rectangle.
    core::CFrameSetting& setting = frame().GetScanSetting();
    setting.area.inputLock = setting.area.outputLock = 1;
    const core::Rect whole{0, 0, shown.GetSize().cx, shown.GetSize().cy};
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(setting.area.inputLock, 0);
    EXPECT_EQ(setting.area.outputLock, 0);
    ExpectNear(frame().GetTrimRectInView(), whole, 1, "Ctrl+A");
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ExpectNear(frame().GetAeRectInView(), whole, 1, "Ctrl+Shift+A");

    // Stepping to the next frame, which has no preview yet, scans it once, the user-interface
    // thread serving while the preview comes in and its cache bitmaps are written block by block;
    // stepping back scans nothing.
    from = log().size();
    probe.Start();
    QTest::mouseClick(qt::FindControl(*previewPage, page::kNextFrame), Qt::LeftButton);
    ASSERT_TRUE(Shown());
    probe.Stop();
    std::printf("[ figure ] full preview coming in: worst gap %lld ms\n", static_cast<long long>(probe.WorstGap()));
    EXPECT_LT(probe.WorstGap(), 250);
    EXPECT_EQ(context.frames().GetCurrentFrameIndex(), current + 1);
    EXPECT_EQ(ScansSince(log(), from), onePrescan);
    EXPECT_TRUE(context.frames().HasPreviewCache(film::k35mm, current + 1));
    const core::Size full = scanner->GetPreviewImageSize(film::k35mm);
    const core::Size small = scanner->GetGuiImageSize(film::k35mm, true);
    for (const auto& [kind, size] : {std::pair{core::CFrameStore::CacheKind::Preview, full},
                                     std::pair{core::CFrameStore::CacheKind::SmallPreview, small}}) {
        core::CDibBitmap cached;
        ASSERT_TRUE(cached.LoadFile(context.frames().CacheBitmapPath(kind, film::k35mm, frame().Number()), true));
        EXPECT_EQ(cached.GetSize(), (core::BitmapSize{size.cx, size.cy}));
    }
    from = log().size();
    QTest::mouseClick(qt::FindControl(*previewPage, page::kPreviousFrame), Qt::LeftButton);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(ScansSince(log(), from), 0);

    // The selected frames previewed as the Preview button of the index tab does: each becomes
    // current as its preview ends, and the pages' look at the holder does not hold the
    // user-interface thread while the scanner comes to rest.
    qt::harness::UiThreadSleeps counted(clock);
    context.clock.put(counted);
    probe.Start();
    ASSERT_TRUE(window->PreviewSelectedFrames({current + 2}));
    ASSERT_TRUE(Shown());
    probe.Stop();
    context.clock.put(clock);
    std::printf("[ figure ] selected frame previewed: worst gap %lld ms, %llu ms slept on the UI thread\n",
                static_cast<long long>(probe.WorstGap()), static_cast<unsigned long long>(counted.slept.load()));
    EXPECT_LT(probe.WorstGap(), 250);
    EXPECT_EQ(counted.slept.load(), 0u) << "the UI thread waited for the device";
    EXPECT_EQ(context.frames().GetCurrentFrameIndex(), current + 2);
    EXPECT_TRUE(messages.shown().empty());
}

// The focus tools and the zoom preview are the model-3 scanner's (its tables allow cropped previews).
TEST_F(PreviewTab, OnTheModel3StripTheAfPointFocusesWhereClickedAndTheZoomPreviewCancels) {
    Open(0);
    QWidget* viewport = previewPage->View().viewport();
    const core::BitmapSize size = view().Image()->GetSize();

    // Outside the image nothing happens and the tool stays on.
    previewPage->Tick();
    ASSERT_TRUE(button(page::kAfPoint)->isEnabled());
    button(page::kAfPoint)->click();
    std::size_t from = log().size();
    const core::Rect shownAt = view().GetImageDisplayRect();
    ASSERT_LT(shownAt.right + 5, viewport->width()) << "the view is wider than the preview";
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(shownAt.right + 3, shownAt.top + 3));
    QTest::qWait(50);
    EXPECT_EQ(log().size(), from);
    EXPECT_EQ(previewPage->Tool(), mainui::PreviewTool::AfPoint);

    // Inside: a preview focused at the clicked point of the frame, as the same preview asked of
    // the core with that point.
    context.GetPreferences().Word(core::PrefKey::kAutoFocus) = 1;
    const core::Point pixel{size.cx / 4, size.cy * 3 / 4};
    const core::Point at = view().PixelToClient(pixel);
    from = log().size();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(at.x, at.y));
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewPage->Tool() == mainui::PreviewTool::Selection; }, 60000));
    ASSERT_TRUE(Shown());
    const std::vector<std::string> clicked = PlacesSince(log(), from);
    from = log().size();
    frame().GetScanSetting().focusMeasured = 0;
    {
        core::CFrameScanProgress direct({context, *scanner, runner, *frames}, context.frames().GetCurrentFrameIndex(),
                                        pixel.x, pixel.y, false, false);
        ASSERT_EQ(runner.RunModal(direct), core::kIdOk);
    }
    const std::vector<std::string> asked = PlacesSince(log(), from);
    ASSERT_GT(clicked.size(), 10u) << "focus strips";
    EXPECT_EQ(clicked, asked);
    EXPECT_FALSE(button(page::kAfPoint)->isChecked());

    // Manual focus opens its dialog at the clicked point; its Cancel leaves the preview alone.
    std::string cancelled;
    QTimer cancel;
    cancel.setInterval(10);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        auto& dialogs = dynamic_cast<qt::QtProgressRunner&>(window->Progress());
        if (qt::CProgressDialog* dialog = dialogs.Current(); dialog && dialog->isVisible()) {
            cancelled = dialog->metaObject()->className();
            dialog->reject();
        }
    });
    previewPage->Tick();
    button(page::kManualFocus)->click();
    ASSERT_EQ(previewPage->Tool(), mainui::PreviewTool::ManualFocus);
    const std::filesystem::path cached =
        context.frames().CacheBitmapPath(core::CFrameStore::CacheKind::Preview, film::k35mm, frame().Number());
    const auto written = std::filesystem::last_write_time(cached);
    cancel.start();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(at.x, at.y));
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewPage->Tool() == mainui::PreviewTool::Selection; }, 60000));
    cancel.stop();
    EXPECT_EQ(cancelled, "pexora::qt::CManualFocusDialog");
    EXPECT_EQ(std::filesystem::last_write_time(cached), written) << "no preview after the Cancel";

    // The zoom preview: its progress dialog keeps the user-interface thread serving; the result
    // is the frame's cropped preview.
    qt::harness::LatencyProbe probe;
    probe.Start();
    previewPage->Tick();
    ASSERT_TRUE(button(page::kZoomPreview)->isEnabled());
    button(page::kZoomPreview)->click();
    probe.Stop();
    std::printf("[ figure ] zoom preview: worst gap %lld ms\n", static_cast<long long>(probe.WorstGap()));
    EXPECT_LT(probe.WorstGap(), 250);
    ASSERT_TRUE(Shown());
    EXPECT_NE(frame().IsPreviewCropped(), 0);
    EXPECT_FALSE(button(page::kZoomPreview)->isChecked());
    EXPECT_EQ(view().Zoom(), page::kMinimumZoom);

    // Cancel as soon as the dialog shows: the frame shows its whole preview again.
    frame().ResetGeometry();
    cancelled.clear();
    cancel.start();
    button(page::kZoomPreview)->click();
    cancel.stop();
    EXPECT_EQ(cancelled, "pexora::qt::CProgressDialog");
    EXPECT_FALSE(button(page::kZoomPreview)->isChecked());
    EXPECT_EQ(frame().IsPreviewCropped(), 0);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(view().Image()->GetSize(), size);
    EXPECT_TRUE(window->ControlsReady());
    EXPECT_TRUE(messages.shown().empty());
}

// ---- APS on the model-3 cartridge ----

class PreviewPageOnTheCartridge : public core::fixtures::ConnectedScannerTest {};

TEST_F(PreviewPageOnTheCartridge, TheFirstApsClickCentresTheClassicShape) {
    core::HeadlessProgressRunner runner;
    context.programFolder = scanners.root / "program";
    std::filesystem::create_directories(context.programFolder);
    scanners.configure("holder=aps&warmup=0", "holder=strip&warmup=0");
    core::CLibraryScanner& scanner = open(0);
    context.currentScanner = &scanner;
    core::InstallSetupDialog(scanner, context, runner);
    context.frames().Init(scanner, nullptr);
    context.SetCurrentFilm(film::kAps, film::kWithoutGlass, film::kColourNegative);
    core::FrameStoreFrames frames(context);
    frames.RebuildFramesKeepJobs(film::kAps);
    context.frames().SetCurrentFrame(film::kAps, 0);
    core::CFilmFrame& f = *context.frames().GetCurrentFrame();
    core::BitmapSize size{};
    ASSERT_TRUE(SaveBorderedPreview(context, film::kAps, f, size));

    QuietHost host;
    {
        QWidget parent;
        auto* previewPage = new CPQTrimPage(context, host, &parent);
        previewPage->resize(900, 600);
        previewPage->Reload();
        ASSERT_NE(previewPage->View().Model().Image(), nullptr);
        f.GetScanSetting().area.inputLock = f.GetScanSetting().area.outputLock = 1;
        previewPage->Notify(PageNotice::FilmFormatChanged);
        auto* aps = qt::Control<QAbstractButton>(*previewPage, page::kApsPrintSize);
        ASSERT_TRUE(aps->isVisibleTo(previewPage));
        aps->click();
        EXPECT_EQ(previewPage->ApsPrintSize(), 1);
        const core::Size gui = scanner.GetGuiImageSize(film::kAps, false);
        ASSERT_GE(gui.cx, 309);
        const core::Rect centred{(gui.cx - 309) / 2, (gui.cy - 216) / 2, (gui.cx - 309) / 2 + 309, (gui.cy - 216) / 2 + 216};
        ExpectNear(f.GetTrimRectInView(), centred, 1, "C");
        EXPECT_EQ(f.GetScanSetting().area.inputLock, 0);
        EXPECT_EQ(f.GetScanSetting().area.outputLock, 0);
        aps->click();
        EXPECT_EQ(previewPage->ApsPrintSize(), 2);
        EXPECT_NEAR(f.GetTrimRectInView().width(), std::min(380, gui.cx), 1) << "H";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !previewPage->Busy(); }, 20000));
    }
    context.frames().Free();
    connection->DisconnectScanners();
    EXPECT_EQ(host.scans, 0);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::app
