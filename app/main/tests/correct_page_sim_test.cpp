// The correction tab through lib/libQFSLib.so, the real device layer and transport with the
// simulated model-8 scanner holding a six-frame strip, frame 2 prescanned: the before image (the
// whole preview without a crop), a palette's edit reaching the after view and refreshing only the
// other palettes, a drag closing one history step, snapshots (applied as one undoable step,
// deleted with Delete), the views without the original, the Shift read-out, stepping at the ends,
// monochrome film, the navigation lock, and the steps of the custom wizard's run.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/core/batch/batch_queue.h"
#include "app/core/batch/headless_scan.h"
#include "app/core/correction/correct_job_store.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/image/image_buffer.h"
#include "app/core/tests/exporter_folder.h"
#include "app/core/tests/save_as.h"
#include "app/core/util/registry_reader.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/util/modifier_keys.h"
#include "app/main/models/palettes/hsl_palette_model.h"
#include "app/main/models/palettes/selective_colour_palette_model.h"
#include "app/main/models/palettes/unsharp_palette_model.h"
#include "app/main/correct_job_dialogs.h"
#include "app/main/pages/correct_page.h"
#include "app/main/palettes/correction_palettes.h"
#include "app/main/palettes/palette_window.h"
#include "app/main/tests/model8_strip.h"
#include "app/qt/accel_helper.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/notifications.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/tests/harness/modal_driver.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::app {
namespace {

namespace film = core::film;
using namespace mainui;
using namespace mainui::correct_page;

// The main window as far as the page's keys go: the accelerators' commands routed to the page.
class CommandHost final : public QWidget {
public:
    // Set once the page exists and not owned here. While it is null, commands fall through to
    // QWidget.
    CPQCorrectPage* page = nullptr;

protected:
    bool event(QEvent* event) override {
        if (event->type() == qt::CommandEvent::type() && page) {
            page->HandleCommand(static_cast<qt::CommandEvent*>(event)->command());
            return true;
        }
        return QWidget::event(event);
    }
};

// Sets up one page in a visible host over the simulated strip. The tests drive the palette and
// gallery models directly, let the event loop run until the page has caught up, and compare its
// after image with one computed apart from the page.
class CorrectPageSim : public testing::Model8StripTest {
protected:
    // Stands in for the keyboard's modifier state, so a test can hold Shift by setting a flag.
    core::ScriptedModifierKeys keys;
    std::unique_ptr<CommandHost> host;
    std::unique_ptr<CPQCorrectPage> page;

    void SetUp() override {
        Model8StripTest::SetUp();
        PreviewCurrentFrame();
        context.setModifierKeys(&keys);
        core::CPreferences& prefs = context.GetPreferences();
        // These are set before the page is built, so that it comes up with the original and both
        // palettes showing, as several tests assume.
        prefs.Word(core::pref::kOriginalShown) = 1;
        prefs.Word(core::pref::kHslShown) = 1;
        prefs.Word(core::pref::kSelectiveColourShown) = 1;
        prefs.Word(core::pref::kCorrectionShowAll) = 1;
        host = std::make_unique<CommandHost>();
        host->resize(760, 420);
        page = std::make_unique<CPQCorrectPage>(context, host.get(), nullptr);
        host->page = page.get();
        page->setGeometry(0, 0, 760, 420);
        host->show();
        // Visibility and focus are checked later, and they mean little until the window is really
        // on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        page->Reload();
        ASSERT_NE(page->BeforeImage(), nullptr);
    }
    // The page goes before the host it was built on, and both go before the base fixture takes
    // down what they use. A test may have destroyed the page already, hence the null check.
    void TearDown() override {
        if (page) page->CloseStep();
        page.reset();
        host.reset();
        Model8StripTest::TearDown();
    }
    QAbstractButton* button(int id) { return qt::Control<QAbstractButton>(*page, id); }
    // Looked up anew at each call, so waiting lambdas see the latest values. The -1 follows the
    // current frame, which the stepping test relies on.
    const core::CCorrectParam& working() { return *context.frames().GetWorkingCorrection(film::k35mm, -1); }
    std::size_t steps() { return frame().history.size(); }
    // Waits for two things at once: no render under way and no edit still marked as changed.
    // Testing the render alone could succeed in the gap between an edit and the render it leads
    // to. It returns false after five seconds, so callers assert it.
    bool settled() {
        return QTest::qWaitFor([&] { return !page->Rendering() && !context.frames().IsCorrectionChanged(); }, 5000);
    }
    // The after image as the engine draws the working correction over the before image.
    core::CDibBitmap expectedAfter() {
        core::CDibBitmap expected(page->BeforeImage());
        // The mean luminance is taken from the whole preview even when the before image is a crop,
        // since a crop's own mean could differ and shift the expected result.
        core::ApplyCorrectionToDib(true, context.frames().GetOutputBitDepth(), page->BeforeImage(), &expected,
                                   core::MeanLuminance(previewBitmap().get()), working());
        return expected;
    }
    std::unique_ptr<core::CDibBitmap> previewBitmap() {
        auto preview = std::make_unique<core::CDibBitmap>();
        context.frames().LoadPreviewBitmap(film::k35mm, context.frames().GetCurrentFrameIndex(), *preview);
        return preview;
    }
    // The frame without a crop rectangle (the trimming area's own rectangle emptied).
    void dropCrop() {
        frame().GetScanSetting().area.SetTrimRect({});
        ASSERT_TRUE(frame().GetTrimRectInView().isEmpty());
    }
    // The sizes are compared first, so the byte count taken from one bitmap also fits the other.
    // Whole rows are compared, so a single differing sample is enough to fail.
    static bool SamePixels(const core::CDibBitmap& a, const core::CDibBitmap& b) {
        if (a.GetSize() != b.GetSize()) return false;
        const std::size_t bytes = a.GetRowBytes() * static_cast<std::size_t>(a.GetSize().cy);
        return std::equal(a.GetBits(), a.GetBits() + bytes, b.GetBits());
    }
};

TEST_F(CorrectPageSim, WithoutACropTheBeforeImageIsTheWholePreviewAndWithOneItsCrop) {
    core::CDibBitmap shown;
    // The frame's image as loaded without the page is the reference for both halves of the test.
    ASSERT_TRUE(context.frames().LoadFrameImage(film::k35mm, context.frames().GetCurrentFrameIndex(), shown));
    dropCrop();
    page->Reload();
    ASSERT_NE(page->BeforeImage(), nullptr);
    EXPECT_TRUE(SamePixels(*page->BeforeImage(), shown));
    // Dereferences a fresh after image: Reload has already drawn it, so no wait is needed before
    // comparing.
    EXPECT_TRUE(SamePixels(*page->AfterImage(), expectedAfter()));

    const core::BitmapSize whole = shown.GetSize();
    frame().SetTrimRect(frame().ViewToImageRect({4, 6, whole.cx / 2, whole.cy / 2}, false));
    page->Reload();
    // The crop was converted from view to image coordinates, and the way back may round. The
    // expected size and corner therefore come from the stored rectangle, not from the numbers put
    // in.
    const core::Rect trim = frame().GetTrimRectInView();
    EXPECT_EQ(page->BeforeImage()->GetSize(), (core::BitmapSize{trim.width(), trim.height()}));
    // Equal sizes alone would not show a crop taken from the wrong place; the first pixel ties it
    // to the rectangle's corner.
    EXPECT_EQ(page->BeforeImage()->GetPixel(0, 0), shown.GetPixel(trim.left, trim.top));
}

TEST_F(CorrectPageSim, AnHslSliderChangeReachesTheAfterViewQuicklyAndRefreshesOnlyTheOtherPalettes) {
    CHSLPalette& hsl = page->Palettes().Hsl();
    ASSERT_TRUE(hsl.isVisible());
    ASSERT_TRUE(page->Palettes().SelectiveColour().isVisible());
    // Any render left from the set-up has to finish first, or it would be counted as the answer to
    // the slider.
    ASSERT_TRUE(settled());
    // A copy, because the page's after image changes with the next render.
    const core::CDibBitmap before(page->AfterImage());
    const int hslRefreshes = page->RefreshCount(kHslPalette);
    const int selectiveRefreshes = page->RefreshCount(kSelectiveColourPalette);
    const std::uint64_t renders = page->RendersShown();

    QElapsedTimer clock;
    clock.start();
    hsl.Model().SliderStepped(kHslHueSlider, 60);
    // The counter must have moved as well. Directly after the step no render may have begun, and
    // waiting only for the page to be idle could end at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->RendersShown() > renders && !page->Rendering(); }, 5000));
    // The time covers the whole way from the slider through the event loop to the shown image.
    EXPECT_LT(clock.elapsed(), 300);
    EXPECT_EQ(working().hue, 60);
    EXPECT_FALSE(SamePixels(*page->AfterImage(), before));
    EXPECT_TRUE(SamePixels(*page->AfterImage(), expectedAfter()));
    // The palette being edited must not be refreshed, as its controls already show the new value;
    // the other one must be at least once.
    EXPECT_EQ(page->RefreshCount(kHslPalette), hslRefreshes);
    EXPECT_GT(page->RefreshCount(kSelectiveColourPalette), selectiveRefreshes);
}

TEST_F(CorrectPageSim, ADragChangesTheCorrectionAtEveryMoveAndClosesOneStepAtRelease) {
    CHSLPalette& hsl = page->Palettes().Hsl();
    const std::size_t start = steps();
    // Each position has to arrive in the working correction while the history stays at its
    // starting length, so the three moves leave nothing to undo one by one.
    for (int saturation : {10, 25, 40}) {
        hsl.Model().SliderDragged(kHslSaturationSlider, saturation);
        ASSERT_TRUE(QTest::qWaitFor([&] { return working().saturation == saturation; }, 2000)) << saturation;
        EXPECT_EQ(steps(), start);
    }
    hsl.Model().SliderFinished(kHslSaturationSlider);
    // Three moves and one release add exactly one step, so a single undo takes back the whole
    // drag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps() == start + 1; }, 2000));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(SamePixels(*page->AfterImage(), expectedAfter()));
}

TEST_F(CorrectPageSim, ASnapshotAppliedIsUndoneByOneUndoDeleteRemovesOnlyASelectedOneAndANameEditRenamesIt) {
    ui::GalleryModel& gallery = page->Gallery().Model();
    EXPECT_EQ(gallery.GetCount(), 0);
    page->HandleCommand(kDeleteCommand);   // nothing to delete, nothing selected
    EXPECT_EQ(context.frames().GetSnapshotCount(), 0);

    core::CFrameStore& frames = context.frames();
    // Each check-out is paired with a commit, which gives the two snapshots distinct values: 30 in
    // the first and -20 in the second.
    frames.CheckOutCorrection()->lightness = 30;
    frames.CommitCorrection();
    button(kSnapshot)->click();
    ASSERT_EQ(gallery.GetCount(), 1);
    EXPECT_EQ(gallery.GetItemLabel(0), "1");
    frames.CheckOutCorrection()->lightness = -20;
    frames.CommitCorrection();
    button(kSnapshot)->click();
    ASSERT_EQ(gallery.GetCount(), 2);
    // With two snapshots present and none selected, Delete must leave both, so it cannot fall back
    // to the newest or the current one.
    gallery.ClearSelection();
    page->HandleCommand(kDeleteCommand);
    EXPECT_EQ(frames.GetSnapshotCount(), 2);

    // Choosing the first snapshot is one step; one undo goes back to -20.
    gallery.SetSelected(0, true);
    qt::NotifyEvent chosen(page->Gallery(), {kGallery, ui::gallery_notice::kSelectionChanged});
    // sendEvent delivers the notice before it returns, so the correction can be checked on the
    // next line without waiting.
    QCoreApplication::sendEvent(page.get(), &chosen);
    EXPECT_EQ(working().lightness, 30);
    EXPECT_TRUE(gallery.IsSelected(0));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(SamePixels(*page->AfterImage(), expectedAfter()));
    // Had applying the snapshot taken two steps, one undo would stop at something other than -20.
    button(kUndo)->click();
    EXPECT_EQ(working().lightness, -20);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(SamePixels(*page->AfterImage(), expectedAfter()));

    page->Notify(PageNotice::CheckOut);   // as the main window passes on the undo's check-out
    EXPECT_FALSE(gallery.IsSelected(0));
    // Selects the second snapshot, so the one left after the deletion must be the one named "1".
    gallery.SetSelected(1, true);
    // The Delete key in the gallery comes back from the main window as its command.
    page->Gallery().setFocus();
    QTest::keyClick(&page->Gallery(), Qt::Key_Delete);
    // The key travels through the accelerator to the host and back to the page as a command, which
    // may pass through the event queue, so the count is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.GetSnapshotCount() == 1; }, 2000));
    std::string name;
    frames.GetSnapshot(0, &name);
    EXPECT_EQ(name, "1");
    EXPECT_EQ(gallery.GetCount(), 1);

    // A name edited in the gallery becomes the snapshot's.
    gallery.SetItemLabel(0, "夕焼け");
    qt::NotifyEvent renamed(page->Gallery(), {kGallery, ui::gallery_notice::kLabelEditEnded, 0});
    QCoreApplication::sendEvent(page.get(), &renamed);
    frames.GetSnapshot(0, &name);
    EXPECT_EQ(name, "夕焼け");
}

TEST_F(CorrectPageSim, WithoutTheOriginalTheBeforeViewIsEmptyAndTheAfterViewTakesTheArea) {
    EXPECT_TRUE(page->BeforeView().isVisible());
    // Kept before the switch as the measure for the width the after view gains.
    const QRect together = page->AfterView().geometry();
    button(kShowOriginal)->click();
    EXPECT_FALSE(button(kShowOriginal)->isChecked());
    EXPECT_FALSE(page->BeforeView().isVisible());
    EXPECT_TRUE(page->BeforeView().geometry().isEmpty());
    // The two views shared the area, with any gap between them. With 195 pixels each and a gap of
    // 10, the after view alone would get 400, more than twice 195.
    EXPECT_GT(page->AfterView().width(), 2 * together.width());
}

TEST_F(CorrectPageSim, TheReadOutShowsInksWithShiftAndSwitchesBackAtTheNextTick) {
    // The whole preview fills the view, so the centre of the viewport lies over the picture.
    dropCrop();
    page->Reload();
    auto* readout = qt::Control<QLabel>(*page, kReadout);
    QTest::mouseMove(page->AfterView().viewport(), page->AfterView().viewport()->rect().center());
    ASSERT_TRUE(readout->text().startsWith("R:")) << readout->text().toStdString();
    // This is the read-out with no values in it; differing from it shows that the pointer really
    // is over a pixel.
    ASSERT_NE(readout->text(), "R:\nG:\nB:");
    keys.shift = true;
    // The tick is called by hand and the mouse does not move, so the change of units must come
    // from the timer noticing the key.
    page->OnTimer();
    EXPECT_TRUE(readout->text().startsWith("C:")) << readout->text().toStdString();
    keys.shift = false;
    page->OnTimer();
    EXPECT_TRUE(readout->text().startsWith("R:")) << readout->text().toStdString();
}

TEST_F(CorrectPageSim, SteppingStopsAtTheEndsAndAnEditJustBeforeAStepStaysOnItsFrame) {
    core::CFrameStore& frames = context.frames();
    const std::int32_t count = frames.GetFrameCount(film::k35mm);
    frames.SetCurrentFrame(film::k35mm, 0);
    // The frame was set directly in the store, so the page has to be told before its arrows can
    // follow.
    page->OnFrameChanged(false);
    EXPECT_FALSE(qt::FindControl(*page, kPreviousFrame)->isVisible());
    // A step below the first frame must do nothing, neither wrap round to the last frame nor leave
    // an index of -1.
    page->StepFrame(-1);
    EXPECT_EQ(frames.GetCurrentFrameIndex(), 0);

    // An edit, then a step before any poll: the edit stays with frame 0.
    page->Palettes().Hsl().Model().SliderDragged(kHslLightnessSlider, 15);
    page->StepFrame(1);
    EXPECT_EQ(frames.GetCurrentFrameIndex(), 1);
    // The edit is looked up in frame 0's own entry, because the working correction now belongs to
    // frame 1, whose lightness must still be 0.
    EXPECT_EQ((*frames.GetFrameList(film::k35mm))[0]->working.lightness, 15);
    EXPECT_EQ(working().lightness, 0);
    // The slider has to follow the frame too, or the next drag would start from the other frame's
    // 15.
    EXPECT_EQ(page->Palettes().Hsl().Model().SliderPosition(kHslLightnessSlider), 0);

    frames.SetCurrentFrame(film::k35mm, count - 1);
    page->OnFrameChanged(false);
    EXPECT_FALSE(qt::FindControl(*page, kNextFrame)->isVisible());
    // The same check at the other end: with the last index current, a step forward stays there.
    page->StepFrame(1);
    EXPECT_EQ(frames.GetCurrentFrameIndex(), count - 1);
}

TEST_F(CorrectPageSim, CloseWithAnEditPendingInEveryPaletteAndARenderUnderWayReturnsPromptly) {
    CorrectionPalettes& palettes = page->Palettes();
    palettes.Hsl().Model().SliderStepped(kHslHueSlider, 40);
    // Takes up the hue before further edits are made, so the ones that follow are still pending at
    // the close.
    page->RenderNow();
    palettes.Hsl().Model().SliderDragged(kHslLightnessSlider, 12);
    palettes.SelectiveColour().Model().SliderDragged(kSelectiveBlackSlider, -30);
    palettes.Unsharp().Model().SliderDragged(kUnsharpAmountSlider, 200);
    // Marking the change and reporting it to the page starts a render that CloseStep then meets in
    // progress.
    context.frames().MarkCorrectionChanged(kHslPalette, false);
    page->CorrectionEdited(kHslPalette);   // a render under way
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(page->CloseStep());
    // Destroying the page is timed as well, since a wait for the render could sit there instead of
    // in CloseStep. TearDown finds the pointer null.
    page.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    // A prompt close must not drop the pending edits. The values come from the frame store, which
    // outlives the page, with one checked for each palette.
    EXPECT_EQ(working().lightness, 12);
    EXPECT_EQ(working().selectiveColor[core::kRangeRed].black, -30);
    EXPECT_EQ(working().usmAmount, 200);
}

// Closing from another tab: the page and its palettes are hidden then, and the preferences are
// written before the palettes are destroyed.
TEST_F(CorrectPageSim, ClosingWhileHiddenKeepsTheOpenPalettesAndTheirPlaces) {
    CPaletteWindow& hsl = page->Palettes().Hsl();
    ASSERT_TRUE(hsl.isVisible());
    hsl.move(37, 41);
    // The place is noted while the palette is visible, in the same terms as the preferences store
    // it.
    const core::Rect place = qt::ToRect(QRect(hsl.pos(), hsl.size()));
    page->hide();   // another tab picked
    ASSERT_FALSE(hsl.isVisible());
    EXPECT_TRUE(page->CloseStep());
    const core::CPreferences& prefs = context.GetPreferences();
    // The palette is hidden only because its page is, so it still counts as open and must come
    // back next time.
    EXPECT_EQ(prefs.Word(core::pref::kHslShown), 1);
    EXPECT_TRUE(prefs.WindowRectValid(core::pref::kSlotHsl));
    EXPECT_EQ(prefs.WindowRect(core::pref::kSlotHsl).left, place.left);
    EXPECT_EQ(prefs.WindowRect(core::pref::kSlotHsl).top, place.top);
}

TEST_F(CorrectPageSim, MonochromeFilmHidesTheHslAndSelectiveColourPalettes) {
    ASSERT_TRUE(page->Palettes().Hsl().isVisible());
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kMonoNegative);
    // The film was changed in the context directly, and this call lets the page react to it.
    page->OnFilmTypeChanged();
    EXPECT_FALSE(page->Palettes().Hsl().isVisible());
    EXPECT_FALSE(page->Palettes().SelectiveColour().isVisible());
    EXPECT_FALSE(button(kHslButton)->isEnabled());
    EXPECT_FALSE(button(kSelectiveButton)->isEnabled());
    // Sharpening does not depend on colour, so its button stays usable on monochrome film.
    EXPECT_TRUE(button(kUnsharpButton)->isEnabled());
}

TEST_F(CorrectPageSim, NavigationDisablesTheSixteenButtonsUntilItEnds) {
    const int ids[] = {kPreviousFrame, kNextFrame,   kLoadJob,   kRegisterJob,     kShowAll,   kShowOriginal,
                       kReset,         kUndo,        kRedo,      kSnapshot,        kVariationButton, kHslButton,
                       kToneCurveButton, kBalanceButton, kUnsharpButton, kSelectiveButton};
    ASSERT_TRUE(page->StartNavigation());
    for (int id : ids) EXPECT_FALSE(qt::FindControl(*page, id)->isEnabled()) << id;
    EXPECT_FALSE(page->Palettes().Hsl().isVisible());
    // A tick updates the buttons in normal use; during navigation it must not enable them again.
    page->OnTimer();
    for (int id : ids) EXPECT_FALSE(qt::FindControl(*page, id)->isEnabled()) << id;
    page->EndNavigation();
    EXPECT_TRUE(button(kSnapshot)->isEnabled());
    // The palette was open before the navigation, so ending it has to bring the palette back, not
    // only the buttons.
    EXPECT_TRUE(page->Palettes().Hsl().isVisible());
}

TEST_F(CorrectPageSim, DraggingASliderOverAFullSizePreviewKeepsTheWindowResponsive) {
    context.GetPreferences().Word(core::PrefKey::kSmallPreviews) = 0;
    // The fixture's preview was made under the earlier setting, so a new one is taken for the
    // change to show, and the crop is dropped to have all of it drawn.
    PreviewCurrentFrame();
    dropCrop();
    page->Reload();
    const core::BitmapSize size = page->BeforeImage()->GetSize();
    CHSLPalette& hsl = page->Palettes().Hsl();
    const std::uint64_t renders = page->RendersShown();
    qt::harness::LatencyProbe probe;
    probe.Start();
    // The thumb held and moved a step every 20 ms for two seconds, as a mouse drag does.
    for (int step = 0; step < 100; ++step) {
        // The positions run from -50 at step 0 to 49 at step 99, which is why 49 is the value
        // awaited below.
        hsl.Model().SliderDragged(kHslSaturationSlider, step - 50);
        QTest::qWait(20);
    }
    hsl.Model().SliderFinished(kHslSaturationSlider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return working().saturation == 49; }, 2000));
    ASSERT_TRUE(settled());
    probe.Stop();
    std::printf("[ figure ] drag over a %dx%d preview: %llu renders shown, worst gap %lld ms\n", size.cx, size.cy,
                static_cast<unsigned long long>(page->RendersShown() - renders), static_cast<long long>(probe.WorstGap()));
    // The worst gap is the longest time the event loop went without answering, so one long block
    // fails the test even when the average is good.
    EXPECT_LT(probe.WorstGap(), 250);
    // Keeps the page from passing by drawing nothing until the release: several images must have
    // been shown.
    EXPECT_GT(page->RendersShown() - renders, 3u);
    EXPECT_EQ(working().saturation, 49);
    EXPECT_TRUE(SamePixels(*page->AfterImage(), expectedAfter()));
}

TEST_F(CorrectPageSim, ACorrectionRegisteredAsAJobComesBackFromTheJobListAsASnapshot) {
    core::CFrameStore& frames = context.frames();
    // The job folder has to exist before the page can write a job into it.
    core::CCorrectJobStore(context).CreateCorrectJobFolder();
    frames.CheckOutCorrection()->lightness = 20;
    frames.CommitCorrection();
    qt::harness::ModalDriver driver;
    // The handler is set up before the click, because the click does not return until the modal
    // dialog has closed.
    driver.When(qt::harness::ModalDriver::Is<CCorrectJobNameDialog>(),
                [](QWidget& dialog) { qt::harness::PressKey(dialog, Qt::Key_Return); });
    button(kRegisterJob)->click();
    ASSERT_TRUE(driver.Done());
    core::CCorrectParam stored;
    // Return accepts the name the dialog proposes, so the job is found under that default name.
    ASSERT_TRUE(core::CCorrectJobStore(context).ReadCorrectJob("新規補正", stored));
    EXPECT_EQ(stored.lightness, 20);

    // Moves the lightness away from the stored 20, so that finding 20 again can only come from the
    // loaded job.
    frames.CheckOutCorrection()->lightness = -10;
    frames.CommitCorrection();
    driver.When(qt::harness::ModalDriver::Is<CCorrectJobSelectDialog>(),
                [](QWidget& dialog) { qt::harness::PressKey(dialog, Qt::Key_Return); });
    button(kLoadJob)->click();
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(working().lightness, 20);
    // Loading adds a snapshot as well as changing the correction, and the snapshot takes the job's
    // name.
    ASSERT_EQ(frames.GetSnapshotCount(), 1);
    EXPECT_EQ(page->Gallery().Model().GetItemLabel(0), "新規補正");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(SamePixels(*page->AfterImage(), expectedAfter()));
}

TEST_F(CorrectPageSim, TheWizardsStepsResetApplyAJobAndSetUpHueSaturationLightness) {
    core::CFrameStore& frames = context.frames();
    core::CCorrectParam job(context);
    job.lightness = 25;
    core::CCorrectJobStore(context).CreateCorrectJobFolder();
    ASSERT_TRUE(core::CCorrectJobStore(context).WriteCorrectJob("warm", job));
    // The steps are called through the interface the wizard uses, not through the page's own type.
    WizardCorrectionSteps& steps = *page;
    // The flag decides about the snapshot: with true the job changes the correction and adds none,
    // with false it adds one.
    steps.ApplyCorrectionJob("warm", true);
    EXPECT_EQ(working().lightness, 25);
    EXPECT_EQ(frames.GetSnapshotCount(), 0);
    EXPECT_TRUE(SamePixels(*page->AfterImage(), expectedAfter()));
    steps.ApplyCorrectionJob("warm", false);
    EXPECT_EQ(frames.GetSnapshotCount(), 1);
    // A job that does not exist must leave the snapshots as they are.
    steps.ApplyCorrectionJob("missing", false);
    EXPECT_EQ(frames.GetSnapshotCount(), 1);
    steps.ResetCorrection();
    EXPECT_EQ(working(), core::CCorrectParam(context));
    core::CCorrectParam automatic = working();
    // The expected values are worked out on a copy before AutoHsl runs, from the same before image
    // and with the whole preview's mean luminance.
    core::AutoSaturation(page->BeforeImage(), core::MeanLuminance(previewBitmap().get()), automatic);
    steps.AutoHsl();
    EXPECT_EQ(working().saturation, automatic.saturation);
    EXPECT_EQ(working().hue, automatic.hue);
    EXPECT_EQ(working().lightness, automatic.lightness);
}

// The batch's export, keeping a copy of the image it was handed.
class KeepingExport final : public core::BatchExportDialog {
public:
    explicit KeepingExport(core::CoreContext& context) : inner_(context) {}
    core::CImageBuffer kept;
    std::string path;
    bool RunExport(const std::string& to, core::CImageBuffer& image) override {
        path = to;
        // Drops the copy of an earlier run before a new buffer is created in its place.
        kept.Free();
        float x = 0, y = 0;
        image.GetResolution(&x, &y);
        // The copy gets the same size, type, row order and resolution, and is taken before the
        // writer sees the image. If it cannot be made, the export fails and no file is written.
        if (!kept.Create(core::ImageStorage::Heap, {image.GetWidth(), image.GetHeight()}, image.GetType(),
                         image.IsBottomUp(), nullptr, nullptr, x, y) ||
            !image.CopyTo(&kept))
            return false;
        return inner_.RunExport(to, image);
    }
    // Lets the test write its own image through the same writer without replacing the kept copy.
    core::HeadlessExportDialog& Writer() { return inner_; }

private:
    core::HeadlessExportDialog inner_;
};

TEST_F(CorrectPageSim, AFinalScanAfterHslAndSelectiveColourEditsIsTheEnginesCorrectionOfAnUncorrectedScan) {
    namespace fs = std::filesystem;
    pexora::testing::TempDir out;
    // The real export runs here, so the TIFF plug-in is linked in and the registry is set up
    // before a batch is started.
    core::fixtures::LinkPlugins(scanners.root / "home", PEXORA_EXPORTER_DIR, {"TIFF"});
    core::SetRegistryRoot(context, core::kLocalMachineRoot);
    core::SetRegistryBaseKey(context, core::text::kRegistryBaseKey);
    context.frames().SetCurrentFrame(film::k35mm, 0);   // frame 1
    PreviewCurrentFrame();
    page->Reload();
    ASSERT_NE(page->BeforeImage(), nullptr);

    // The edits, through the palettes as the user makes them.
    page->Palettes().Hsl().Model().SliderStepped(kHslHueSlider, 25);
    page->Palettes().Hsl().Model().SliderStepped(kHslSaturationSlider, 30);
    // The colour sliders act on the selected range, so the range is chosen before cyan and yellow
    // are moved.
    page->Palettes().SelectiveColour().Model().SelectRange(core::kRangeRed);
    page->Palettes().SelectiveColour().Model().SliderStepped(kSelectiveCyanSlider, -40);
    page->Palettes().SelectiveColour().Model().SliderStepped(kSelectiveYellowSlider, 20);
    // Yellow is the last edit made, so once it has arrived the earlier ones can be checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return working().selectiveColor[core::kRangeRed].yellow == 20; }, 2000));
    ASSERT_TRUE(settled());
    // A copy, because the reset further down clears the working correction while these values are
    // still needed.
    const core::CCorrectParam edited = working();
    ASSERT_EQ(edited.hue, 25);
    ASSERT_EQ(edited.saturation, 30);

    // Each run gets its own queue and dialogs, so the two scans share no state but the frame store
    // and scanner. Any message shown counts as a failure, even when the batch reports success.
    const auto scan = [&](const fs::path& file, KeepingExport& exporter) {
        core::HeadlessScanDialog dialog(context, *scanner);
        core::fixtures::SaveAs save;
        save.path = file.string();
        core::FrameStoreBatchFrames source(context, context.frames());
        core::CBatchQueue batch(context, *scanner, {&save, &dialog, &exporter, &source, {}});
        EXPECT_TRUE(batch.AddFrame(0, context.GetPreferences()));
        EXPECT_TRUE(batch.Run());
        EXPECT_FALSE(batch.Failed());
        for (const core::Message& message : messages.shown()) ADD_FAILURE() << message.text;
    };
    KeepingExport corrected(context);
    scan(out / "edited.tif", corrected);
    page->ResetCorrection();
    // Makes sure that nothing of the edits is left, as the second scan serves as the uncorrected
    // original.
    ASSERT_EQ(working(), core::CCorrectParam(context));
    KeepingExport plain(context);
    scan(out / "plain.tif", plain);
    ASSERT_TRUE(plain.kept.IsValid());

    // The engine's corrections applied by hand to the uncorrected scan, written the same way.
    core::CImageBuffer& expected = plain.kept;
    // The order matters, because each correction works on the result of the one before: hue,
    // saturation and lightness, then selective colour, then sharpening. All of them work in place
    // on the kept scan.
    ASSERT_TRUE(core::ApplyHslToImage(&expected, &expected, edited.hue, edited.saturation, edited.lightness, false));
    ASSERT_TRUE(core::ApplySelectiveColorToImage(&expected, edited));
    ASSERT_TRUE(core::ApplySharpenToImage(&expected, &expected, edited.usmAmount, edited.usmRadius, edited.usmThreshold,
                                          edited.usmShadow));
    // Going through the same writer gives both files the same format and depth, so only the
    // corrections can make them differ.
    ASSERT_TRUE(plain.Writer().RunExport((out / "expected.tif").string(), expected));
    const auto compare = pexora::testing::runCommand("compare -metric PAE " + corrected.path + " " +
                                                     (out / "expected.tif").string() + " null: 2>&1");
    // The peak difference of any sample, normalised: at most one level in 255.
    double peak = 1, normalised = 1;
    // The tool prints the peak error twice, absolute and as a fraction in brackets, such as "257
    // (0.00392157)". It writes to the error stream, hence the redirection in the command.
    ASSERT_EQ(std::sscanf(compare.out.c_str(), "%lf (%lf)", &peak, &normalised), 2) << compare.out;
    // One level in 255 is about 0.0039216; the small addition covers the rounding of the printed
    // fraction.
    EXPECT_LE(normalised, 1.0 / 255 + 1e-6) << compare.out;
    // And the correction did change the picture.
    const auto against = pexora::testing::runCommand("compare -metric AE " + corrected.path + " " + plain.path +
                                                     " null: 2>&1");
    // This metric counts differing pixels. Without the check, edits that never reached the scan
    // could go unnoticed if they were also too weak to exceed the tolerance above.
    EXPECT_GT(std::atof(against.out.c_str()), 1000) << against.out;
}

} // namespace
} // namespace pexora::app
