// The tone-curve, balance and variation palettes' windows off screen over the frame store of a
// simulated film: the channel keys (Ctrl+0..3 and the keypad) while the tone palette has the
// focus or is hidden, Enter and Escape taken by it, narrowing and widening, a slider's arrow keys
// closing a step in the balance palette and its monochrome state, Enter applying the variation
// step, a click on a thumbnail with its flash, and the latency probe while a curve point is
// dragged over a full-size preview with live histograms and while thumbnails render.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/core/frames/frame_store.h"
#include "app/main/levels_panel.h"
#include "app/main/models/palettes/tests/page_stand_in.h"
#include "app/main/palettes/correction_palettes.h"
#include "app/qt/accel_helper.h"
#include "app/qt/curve/curve_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/tests/simulated_film.h"

namespace pexora::app {
namespace {

using namespace mainui;
constexpr core::FilmFormatCode kFormat = qt::testing::SimulatedFilm::kFormat;
constexpr int kPatience = 2000;  // milliseconds a poll may take to arrive, far above its 100

// The page as far as the palettes need it, refreshing them after every write as the page does
// after its render.
class RefreshingPage final : public PaletteOwner {
public:
    explicit RefreshingPage(core::CFrameStore& frames) : frames_(frames) {}
    core::CFrameStore& Frames() override { return frames_; }
    void CorrectionEdited(int) override {
        ++edits;
        if (group) group->RefreshPalettes();
    }
    // Set by attach once the palettes exist; while it is null an edit is only counted.
    PaletteGroup* group = nullptr;
    int edits = 0;

private:
    core::CFrameStore& frames_;
};

// A picture with something in every channel.
void PaintScene(core::CDibBitmap& bitmap) {
    const core::BitmapSize size = bitmap.GetSize();
    for (int y = 0; y < size.cy; ++y) {
        // A row may be padded, so its start comes from the row bytes and not from three times the
        // width.
        std::uint8_t* row = bitmap.GetBits() + static_cast<std::size_t>(y) * bitmap.GetRowBytes();
        for (int x = 0; x < size.cx; ++x) {
            // The ramps stop short of 255: at 160 x 120 the last column gives 159 * 255 / 160 =
            // 253 and the last row 119 * 255 / 120 = 252. The third byte wraps instead, from 255
            // to 0, and ends at 278 % 256 = 22.
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / size.cx);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / size.cy);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) % 256);
        }
    }
}

class ColourPaletteWindowsTest : public ::testing::Test {
protected:
    // The order of these members matters: store refers into film and page refers to store. The
    // palettes come last because they are given the page and pointers to both pictures.
    qt::testing::SimulatedFilm film;
    core::CFrameStore& store = film.Store();
    core::ScriptedMessages messages;
    RefreshingPage page{store};
    core::CDibBitmap before, after;
    std::unique_ptr<CorrectionPalettes> palettes;

    void SetUp() override {
        ASSERT_TRUE(film.Connected()) << film.Error();
        // Reports go to the scripted service, where a test can count them, instead of to a message
        // box that would wait for an answer.
        film.Context().setMessageService(&messages);
        store.SetCurrentFrame(kFormat, 0);
        attach(160, 120);
    }
    void TearDown() override { palettes.reset(); }

    // The old palettes go before the pictures are created again, because they hold what SetImages
    // gave them. Palettes fetched before this call are gone afterwards. PaintScene writes three
    // bytes a pixel, which is why the depth must be 24.
    void attach(int width, int height) {
        palettes.reset();
        ASSERT_EQ(before.Create({width, height}, 24), 1);
        PaintScene(before);
        after = before;
        palettes = std::make_unique<CorrectionPalettes>(film.Context(), page, nullptr);
        page.group = &palettes->Group();
        palettes->SetImages({&before, &after, 128});
    }
    void show(QWidget& window) {
        window.show();
        window.activateWindow();
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // A finished edit adds one entry to the frame's history, so the tests compare this count
    // before and after an action.
    std::size_t steps() { return store.GetCurrentFrame()->history.size(); }
    bool waitForSteps(std::size_t count) {
        // The wait runs the event loop, without which the palettes' poll timers would not fire. It
        // ends as soon as the count matches and so does not show that no further step follows.
        return QTest::qWaitFor([&] { return steps() == count; }, kPatience);
    }
    const core::CCorrectParam& working() { return *store.GetWorkingCorrection(kFormat, -1); }
};

// Follows a channel choice to the three places that show it: the list, the curve and the first
// level panel. The same command is tried first on the hidden palette, where it must have no
// effect.
TEST_F(ColourPaletteWindowsTest, ChannelKeysChooseTheToneChannelWhileTheToneAndCurveAreShown) {
    CLUTPalette& tone = palettes->Tone();
    auto* combo = qt::Control<QComboBox>(tone, kToneChannelCombo);
    ASSERT_NE(combo, nullptr);

    // Hidden: a routed command changes nothing.
    qt::CommandEvent hidden(kChannelCommands[2]);
    // sendEvent delivers before it returns, so the list can be checked at once.
    QCoreApplication::sendEvent(&tone, &hidden);
    EXPECT_EQ(combo->currentIndex(), 0);

    show(tone);
    combo->setFocus();
    struct Case {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        int entry;
    };
    // Each entry differs from the one before it, 0 to 2, 3, 1, 0 and 2, so a key that is ignored
    // cannot pass by leaving the right entry in place.
    for (const Case& c : {Case{Qt::ControlModifier, Qt::Key_2, 2}, Case{Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_3, 3},
                          Case{Qt::ControlModifier, Qt::Key_1, 1}, Case{Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0, 0},
                          Case{Qt::ControlModifier, Qt::Key_2, 2}}) {
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        EXPECT_EQ(combo->currentIndex(), c.entry);
        EXPECT_EQ(tone.Curve().Model().Channel(), ChannelOfEntry(c.entry));
        EXPECT_EQ(tone.Panel(0).Model().Channel(), ChannelOfEntry(c.entry));
    }

    // Enter and Escape do nothing here: the palette stays, nothing is written.
    const std::size_t stepsBefore = steps();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(combo, key);
        EXPECT_TRUE(tone.isVisible());
    }
    // Long enough for two polls at 100 ms, so a change left pending by one of the keys would have
    // been written by now.
    QTest::qWait(250);
    EXPECT_EQ(steps(), stepsBefore);
}

// Checks that the droppers exclude one another and that holding the after button swaps the
// histograms only for as long as it is held.
TEST_F(ColourPaletteWindowsTest, EyedropperButtonsArmThePagesModeOneAtATimeAndTheAfterButtonShowsTheAfterHistograms) {
    CLUTPalette& tone = palettes->Tone();
    std::vector<int> modes;
    tone.Model().SetOnEyedropperMode([&](int mode) { modes.push_back(mode); });
    show(tone);
    auto button = [&](int id) { return qt::Control<QPushButton>(tone, id); };
    button(kToneBlackDropper)->click();
    button(kToneGreyDropper)->click();
    EXPECT_FALSE(button(kToneBlackDropper)->isChecked());
    EXPECT_TRUE(button(kToneGreyDropper)->isChecked());
    QTest::keyClick(button(kToneGreyDropper), Qt::Key_1, Qt::ControlModifier);
    EXPECT_FALSE(button(kToneGreyDropper)->isChecked());
    // Going from black to grey sends no mode in between; kEyedropperNone comes only from the
    // channel key, which releases the grey button.
    EXPECT_EQ(modes, (std::vector<int>{kEyedropperBlack, kEyedropperGrey, kEyedropperNone}));

    // The after image darker than the before image: its histograms while the button is held.
    for (int y = 0; y < 120; ++y)
        std::fill_n(after.GetBits() + static_cast<std::size_t>(y) * after.GetRowBytes(), 3 * 160, std::uint8_t{5});
    QWidget* held = qt::FindControl(tone, kToneAfterHistogramButton);
    ASSERT_NE(held, nullptr);
    QTest::mousePress(held, Qt::LeftButton);
    EXPECT_TRUE(tone.Model().ShowAfterHistogram());
    const auto masterFives = [&] { return tone.Model().Histograms()[core::kMaster][5]; };
    // With every byte set to 5, all 160 * 120 = 19200 pixels fall into entry 5 of the master
    // histogram. The counts arrive later than the press, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return masterFives() == 160 * 120; }, kPatience)) << masterFives();
    QTest::mouseRelease(held, Qt::LeftButton);
    EXPECT_FALSE(tone.Model().ShowAfterHistogram());
    // The before picture spreads its values, so entry 5 falls below 19200 once its histogram is
    // back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return masterFives() < 160 * 120; }, kPatience)) << masterFives();
}

TEST_F(ColourPaletteWindowsTest, TheTonePaletteNarrowsAtTheRedPanelAndWidensToItsFullSize) {
    CLUTPalette& tone = palettes->Tone();
    show(tone);
    auto* widen = qt::Control<QPushButton>(tone, kToneWidenCheck);
    ASSERT_NE(widen, nullptr);
    // Either starting state is accepted; after this line the palette is narrow.
    if (widen->isChecked()) widen->click();
    EXPECT_EQ(tone.width(), tone.NarrowWidth());
    // A disabled edit takes no focus, so Tab cannot lead into a panel that is cut off.
    EXPECT_FALSE(tone.Panel(1).findChildren<QLineEdit*>().front()->isEnabled());
    widen->click();
    EXPECT_EQ(tone.width(), tone.FullWidth());
    EXPECT_GT(tone.FullWidth(), tone.NarrowWidth());
    EXPECT_TRUE(tone.Panel(1).findChildren<QLineEdit*>().front()->isEnabled());

    // Monochrome film narrows it and takes the colour controls away.
    palettes->AdaptToFilm(false);
    // The palette was wide just before, so the change of film itself must have narrowed it.
    EXPECT_EQ(tone.width(), tone.NarrowWidth());
    EXPECT_FALSE(widen->isEnabled());
    EXPECT_FALSE(qt::FindControl(tone, kToneChannelCombo)->isEnabled());
}

// Separates the two ways a slider moves: an arrow key changes the correction and closes a step,
// while Escape only moves the thumb to the typed value.
TEST_F(ColourPaletteWindowsTest, BalanceSliderArrowKeysCloseAStepEscapeMovesTheSlidersAndMonochromeDisablesTheBalance) {
    CRGBPalette& balance = palettes->Balance();
    show(balance);
    auto* red = qt::Control<QSlider>(balance, kBalanceRedSlider);
    ASSERT_NE(red, nullptr);
    red->setFocus();
    const std::size_t stepsBefore = steps();
    // The click is a press and a release: the press marks the slider held and moves it from 0 to
    // 1, the release finishes the edit, and the next poll writes it as one step.
    QTest::keyClick(red, Qt::Key_Right);
    ASSERT_TRUE(waitForSteps(stepsBefore + 1));
    EXPECT_EQ(store.GetCurrentFrame()->history.back().balanceRed, 1);

    // Escape moves the sliders to the fields that read and does nothing else: nothing is written.
    auto* redEdit = qt::Control<QLineEdit>(balance, kBalanceRedEdit);
    auto* contrastEdit = qt::Control<QLineEdit>(balance, kBalanceContrastEdit);
    // The red edit keeps the focus while both texts are set, so no loss of focus confirms them
    // before Escape.
    redEdit->setFocus();
    redEdit->setText("30");
    contrastEdit->setText("-12");
    QTest::keyClick(redEdit, Qt::Key_Escape);
    EXPECT_TRUE(balance.isVisible());
    EXPECT_EQ(red->value(), 30);
    EXPECT_EQ(qt::Control<QSlider>(balance, kBalanceContrastSlider)->value(), -12);
    EXPECT_FALSE(balance.Model().Changed());
    // A field that does not read is reported and moves no slider.
    redEdit->setText("300");
    QTest::keyClick(redEdit, Qt::Key_Escape);
    // One message in all: the two fields that read earlier reported nothing.
    EXPECT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(red->value(), 30);
    redEdit->setText("30");
    QTest::qWait(250);
    // Two polls later the history has only the arrow key's step and the working value is still 1,
    // although the slider shows 30.
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(working().balanceRed, 1);

    palettes->AdaptToFilm(false);
    for (const int id : kBalanceColourControls) EXPECT_FALSE(qt::FindControl(balance, id)->isEnabled()) << id;
    // Monochrome film also sets the balance shown back to 0, not just the controls to disabled.
    EXPECT_EQ(qt::Control<QLineEdit>(balance, kBalanceRedEdit)->text(), "0");
    palettes->AdaptToFilm(true);
    EXPECT_TRUE(qt::FindControl(balance, kBalanceRedSlider)->isEnabled());
}

// Enter has to pass the typed step on to the slider and leave the palette open; the click then
// uses that step.
TEST_F(ColourPaletteWindowsTest, VariationEnterAppliesTheStepAndAClickAppliesAndFlashes) {
    CVarPalette& variation = palettes->Variation();
    show(variation);
    auto* edit = qt::Control<QLineEdit>(variation, kVariationStepEdit);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // With the old text selected, the typed 4 replaces it instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, "4");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(qt::Control<QSlider>(variation, kVariationStepSlider)->value(), 4);
    EXPECT_TRUE(variation.isVisible());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(variation.isVisible());

    // Mode 0: thumbnail 4 is "赤(R)".
    ASSERT_TRUE(QTest::qWaitFor([&] { return !variation.Rendering(); }, kPatience));
    ASSERT_NE(variation.View(4).Model().Image(), nullptr);
    EXPECT_EQ(variation.Caption(4).text().toStdString(), "赤(R)");
    const std::size_t stepsBefore = steps();
    // Started before the click, so the time measured cannot come out shorter than the flash
    // itself.
    QElapsedTimer flashing;
    flashing.start();
    // A scroll area receives its mouse events on the viewport, so the click is sent there.
    QTest::mouseClick(variation.View(4).viewport(), Qt::LeftButton);
    EXPECT_EQ(variation.Flashing(), 4);
    // Red goes from 0 to 4, the step entered above. There is no wait here: a click on a thumbnail
    // is written at once and not by a later poll.
    EXPECT_EQ(working().balanceRed, 4);
    EXPECT_EQ(steps(), stepsBefore + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return variation.Flashing() < 0; }, kPatience));
    EXPECT_GE(flashing.elapsed(), kVariationFlashMilliseconds);
}

TEST_F(ColourPaletteWindowsTest, TheWizardsAutomaticStepsAreEachOneStepAtOnce) {
    core::CCorrectParam& w = *store.CheckOutCorrection();
    // A balance other than zero gives the automatic balance something to change. Its own commit
    // comes before the steps are counted, so it is not among them.
    w.balanceRed = 40;
    w.balanceBlue = -20;
    store.CommitCorrection();
    const std::size_t stepsBefore = steps();
    palettes->AutoToneCurve();
    // Checked without running the event loop, so the step must be in the history by the time the
    // call returns.
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(store.GetCorrectionChangedBy(), kToneTemplate);
    palettes->AutoColorBalance();
    EXPECT_EQ(steps(), stepsBefore + 2);
    EXPECT_EQ(store.GetCorrectionChangedBy(), kBalanceTemplate);
    EXPECT_EQ(store.GetCurrentFrame()->history.back().balanceRed, 0);
    EXPECT_EQ(store.GetCurrentFrame()->history.back().balanceBlue, 0);
}

// Measures the longest gap in the event loop during two heavy jobs, first the curve drag and then
// the thumbnails, each with its own probe.
TEST_F(ColourPaletteWindowsTest, TheUserInterfaceKeepsRespondingWhileACurvePointIsDraggedAndThumbnailsRender) {
    // A full-size preview: the histograms of the after image are counted again after every poll.
    attach(2000, 1334);
    // Fetched after attach, which replaces the palettes.
    CLUTPalette& tone = palettes->Tone();
    show(tone);
    palettes->Tone().Model().SetShowAfterHistogram(true);
    QWidget& curve = tone.Curve();
    const int side = curve.width();

    qt::harness::LatencyProbe probe;
    probe.Start();
    QTest::mousePress(&curve, Qt::LeftButton, {}, QPoint(side / 2, side / 2));
    // Sixty moves 15 ms apart take at least 900 ms, or about nine polls. The point swings between
    // 10 pixels left and 9 right of the middle while it climbs one pixel a move, so the curve
    // keeps changing.
    for (int i = 0; i < 60; ++i) {
        QTest::mouseMove(&curve, QPoint(side / 2 + (i % 20) - 10, side / 2 - i));
        QTest::qWait(15);
    }
    QTest::mouseRelease(&curve, Qt::LeftButton, {}, QPoint(side / 2, side / 2 - 60));
    // Leaves time for the last poll and the recount after it, so that their cost is measured too.
    QTest::qWait(300);
    probe.Stop();
    std::printf("[ figure ] curve drag over 2000 x 1334 with live histograms: worst gap %lld ms, %d edits\n",
                static_cast<long long>(probe.WorstGap()), page.edits);
    EXPECT_LT(probe.WorstGap(), 250);
    // More than one edit shows that changes were written during the drag; otherwise the gap would
    // say nothing about the work.
    EXPECT_GT(page.edits, 1);
    tone.hide();

    CVarPalette& variation = palettes->Variation();
    qt::harness::LatencyProbe renders;
    // Started before the window is shown, so the first rendering is measured as well.
    renders.Start();
    show(variation);
    for (const int size : {420, 520, 380}) {
        variation.resize(size, size + 40);
        QTest::qWait(30);
    }
    auto* combo = qt::Control<QComboBox>(variation, kVariationModeCombo);
    combo->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt sends only for a choice by the
    // user, so the test emits it.
    emit combo->activated(1);
    // The limit is far longer than kPatience because this only waits for the rendering to end; the
    // gap below is what is judged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !variation.Rendering(); }, 20000));
    renders.Stop();
    std::printf("[ figure ] variation thumbnails of a 2000 x 1334 picture: worst gap %lld ms\n",
                static_cast<long long>(renders.WorstGap()));
    EXPECT_LT(renders.WorstGap(), 250);
    EXPECT_NE(variation.View(8).Model().Image(), nullptr);
}

} // namespace
} // namespace pexora::app
