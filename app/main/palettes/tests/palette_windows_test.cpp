// The palettes' windows off screen over the frame store of a simulated film: the keyboard (Tab
// from each slider to its edit, slider keys and the mouse closing one step each, Enter and Escape
// as each palette has them), the range message on leaving an edit, a close refused while a field
// does not read, the preview bar on the screen, the selective-colour list, the timer's poll on the
// user-interface thread, a frame switch right after an edit, the window's place, and a close with
// an edit pending in every palette.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/correction/preview_correction.h"
#include "app/core/frames/frame_store.h"
#include "app/main/levels_panel.h"
#include "app/main/models/palettes/tests/page_stand_in.h"
#include "app/main/palettes/correction_palettes.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/dib_draw.h"
#include "app/qt/tests/simulated_film.h"

namespace pexora::app {
namespace {

using namespace mainui;
constexpr core::FilmFormatCode kFormat = qt::testing::SimulatedFilm::kFormat;
constexpr int kPatience = 2000;  // milliseconds a poll may take to arrive, far above its 100

// Members are destroyed in reverse order, so the palettes would go first even without TearDown.
// They work on the page, the bitmaps and the film's context, so a member added for them to use
// belongs above them.
class PaletteWindowsTest : public ::testing::Test {
protected:
    qt::testing::SimulatedFilm film;
    core::CFrameStore& store = film.Store();
    core::ScriptedMessages messages;
    mainui::testing::PageStandIn page{store};
    core::CDibBitmap before, after;
    std::unique_ptr<CorrectionPalettes> palettes;

    void SetUp() override {
        ASSERT_TRUE(film.Connected()) << film.Error();
        film.Context().setMessageService(&messages);
        // Frame 0 is made current before the palettes are built, so they start on it, and steps()
        // counts its history.
        store.SetCurrentFrame(kFormat, 0);
        ASSERT_EQ(before.Create({24, 16}, 24, nullptr, {}, core::rgb(90, 140, 200)), 1);
        after = before;
        palettes = std::make_unique<CorrectionPalettes>(film.Context(), page, nullptr);
        palettes->SetImages({&before, &after, 128});
    }
    void TearDown() override { palettes.reset(); }

    // Key and focus checks need an active window, hence the wait. A failed ASSERT here returns
    // from this helper only; the calling test goes on with the failure recorded.
    void show(CPaletteWindow& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // A missing id is reported and null is still returned, so a caller that uses the result at
    // once must pass an id the window has. Plain QWidget is enough for sending keys; name the type
    // to read a value.
    template <typename Widget = QWidget>
    Widget* control(CPaletteWindow& window, int id) {
        auto* widget = qt::Control<Widget>(window, id);
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }
    // Types over the edit's text.
    void type(CPaletteWindow& window, int id, const char* text) {
        // Real key events go to the edit, and the focus stays in it afterwards. Leaving the edit,
        // and the check that comes with that, is a separate step for the test.
        auto* edit = control<QLineEdit>(window, id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    const core::CCorrectParam& working() { return *store.GetWorkingCorrection(kFormat, -1); }
    // Tests take this count before an action and expect it to be one higher afterwards. It follows
    // the current frame, so a count taken before a frame switch says nothing about the new frame.
    std::size_t steps() { return store.GetCurrentFrame()->history.size(); }
    // Waiting runs the event loop, which lets the palettes' timer fire. The count must be equal,
    // not merely reached: two steps closed together instead of one run out the wait and give
    // false.
    bool waitForSteps(std::size_t count) {
        return QTest::qWaitFor([&] { return steps() == count; }, kPatience);
    }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (const core::Message& m : messages.shown()) texts.push_back(m.text);
        return texts;
    }
    // Gives 0 when no widget has the focus, so a lost focus shows up as a wrong id instead of a
    // crash.
    int focusId() const { return QApplication::focusWidget() ? qt::ControlId(*QApplication::focusWidget()) : 0; }
};

TEST_F(PaletteWindowsTest, TabGoesFromEachSliderToItsEdit) {
    struct Case {
        CPaletteWindow* window;
        std::vector<int> order;
    };
    // Each list is the full Tab order of one window by control id. The first id gets the focus
    // directly, so a list of eight ids is checked with seven Tabs.
    const std::vector<Case> cases{
        {&palettes->Hsl(), {2146, 2147, 2273, 2274, 2173, 2174, 2007, 2263}},
        {&palettes->SelectiveColour(), {2386, 2370, 2371, 2372, 2377, 2373, 2376, 2374, 2375, 2263}},
        {&palettes->Unsharp(), {2378, 2171, 2379, 2380, 2381, 2382, 2383, 2384, 2263}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->windowTitle().toStdString());
        show(*c.window);
        control(*c.window, c.order.front())->setFocus();
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            // The key goes to whatever holds the focus now, not to the expected control, so one
            // wrong stop makes the later ones fail too.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(focusId(), c.order[i]);
        }
        c.window->hide();
    }
    // Tabbing leaves every edit on the way, so this also shows that untouched fields read without
    // a message.
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(PaletteWindowsTest, ArrowsAndPageKeysOnASliderCloseOneStepEach) {
    CHSLPalette& window = palettes->Hsl();
    show(window);
    auto* hue = control<QSlider>(window, kHslHueSlider);
    hue->setFocus();
    struct Case {
        Qt::Key key;
        int hue;
    };
    // The cases share one slider, and each starts where the last one ended: 0 and Right give 1, a
    // page of 72 gives 73, Left gives 72, and Home goes to the minimum, -180.
    for (const Case& c : {Case{Qt::Key_Right, 1}, Case{Qt::Key_PageUp, 73}, Case{Qt::Key_Left, 72}, Case{Qt::Key_Home, -180}}) {
        const std::size_t stepsBefore = steps();
        QTest::keyClick(hue, c.key);
        // The step arrives with a later poll, not with the key itself, so the correction can only
        // be compared after this wait.
        ASSERT_TRUE(waitForSteps(stepsBefore + 1)) << c.key;
        EXPECT_EQ(working().hue, c.hue);
        EXPECT_EQ(control<QLineEdit>(window, kHslHueEdit)->text(), QString::number(c.hue));
    }
}

TEST_F(PaletteWindowsTest, AMouseDragChangesTheCorrectionAtEachPollAndClosesOneStepAtRelease) {
    CSharpenPalette& window = palettes->Unsharp();
    show(window);
    auto* amount = control<QSlider>(window, kUnsharpAmountSlider);
    // QSlider's own option setup is protected, so the option is filled in by hand. The style needs
    // the range and position to tell where the handle is; a press beside it would hit the groove
    // and start no drag.
    QStyleOptionSlider option;
    option.initFrom(amount);
    option.orientation = amount->orientation();
    option.minimum = amount->minimum();
    option.maximum = amount->maximum();
    option.sliderPosition = option.sliderValue = amount->value();
    const QRect handle = amount->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, amount);
    const std::size_t stepsBefore = steps();

    QTest::mousePress(amount, Qt::LeftButton, {}, handle.center());
    std::vector<int> seen;
    // The offsets are all measured from the handle's first centre, so the pointer goes 20, 45 and
    // 70 pixels to the right in total, not by their sum.
    for (const int dx : {20, 45, 70}) {
        QTest::mouseMove(amount, handle.center() + QPoint(dx, 0));
        // How many units a pixel is worth depends on the style and the slider's width, so the
        // expected amount is read from the slider rather than written as a number.
        const int shown = amount->value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return working().usmAmount == shown; }, kPatience)) << dx;
        seen.push_back(working().usmAmount);
        // The correction already has the new amount, but the history must not grow while the
        // button is down.
        EXPECT_EQ(steps(), stepsBefore);
    }
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
    // Released exactly where the last move ended, so the release adds no change of its own and the
    // closed step must hold the last amount seen.
    QTest::mouseRelease(amount, Qt::LeftButton, {}, handle.center() + QPoint(70, 0));
    ASSERT_TRUE(waitForSteps(stepsBefore + 1));
    EXPECT_EQ(store.GetCurrentFrame()->history.back().usmAmount, seen.back());
}

TEST_F(PaletteWindowsTest, LeavingAnEditWithAHueOf200GivesTheRangeMessageAndTheSliderKeepsItsValue) {
    CHSLPalette& window = palettes->Hsl();
    show(window);
    type(window, kHslHueEdit, "200");
    // Tab would normally move on to the next control. The failed check has to bring the focus back
    // and keep the typed 200 for correcting, while slider and model stay at the old value.
    QTest::keyClick(control(window, kHslHueEdit), Qt::Key_Tab);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"-180 から 180 までの整数を入力してください。"});
    EXPECT_EQ(focusId(), kHslHueEdit);
    EXPECT_EQ(control<QSlider>(window, kHslHueSlider)->value(), 0);
    EXPECT_EQ(control<QLineEdit>(window, kHslHueEdit)->text(), "200");
    EXPECT_FALSE(palettes->Hsl().Model().Changed());
}

TEST_F(PaletteWindowsTest, EnterAndEscapeAsEachPaletteHasThem) {
    // The hue/saturation/lightness and unsharp-mask palettes apply on Enter and stay.
    struct Applying {
        // The position is in slider units, which need not be the edit's: a radius of 2.5 stands at
        // 25, so the slider counts tenths, while lightness is the same number in both.
        CPaletteWindow* window;
        int edit, slider;
        const char* text;
        int position;
    };
    for (const Applying& c : {Applying{&palettes->Hsl(), kHslLightnessEdit, kHslLightnessSlider, "-45", -45},
                              Applying{&palettes->Unsharp(), kUnsharpRadiusEdit, kUnsharpRadiusSlider, "2.5", 25}}) {
        SCOPED_TRACE(c.text);
        show(*c.window);
        const std::size_t stepsBefore = steps();
        type(*c.window, c.edit, c.text);
        QTest::keyClick(control(*c.window, c.edit), Qt::Key_Return);
        EXPECT_EQ(control<QSlider>(*c.window, c.slider)->value(), c.position);
        EXPECT_TRUE(waitForSteps(stepsBefore + 1));
        // Escape is tried from the edit and from the slider, since either control could pass the
        // key on to the window and close it.
        QTest::keyClick(control(*c.window, c.edit), Qt::Key_Escape);
        QTest::keyClick(control(*c.window, c.slider), Qt::Key_Escape);
        EXPECT_TRUE(c.window->isVisible());
    }

    // The selective-colour palette: Enter with a field that does not read keeps it open; Enter
    // with good fields applies them and closes it; Escape closes it.
    CColorChangePalette& selective = palettes->SelectiveColour();
    show(selective);
    // 150 lies above the limit of 100, so this Enter must neither apply nor close.
    type(selective, kSelectiveMagentaEdit, "150");
    QTest::keyClick(control(selective, kSelectiveMagentaEdit), Qt::Key_Return);
    EXPECT_TRUE(selective.isVisible());
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"-100 から 100 までの整数を入力してください。"});
    type(selective, kSelectiveMagentaEdit, "15");
    // The main Return key was used for the refusal and the keypad's Enter is used here, so both
    // keys are covered.
    QTest::keyClick(control(selective, kSelectiveMagentaEdit), Qt::Key_Enter);
    EXPECT_FALSE(selective.isVisible());
    EXPECT_EQ(control<QSlider>(selective, kSelectiveMagentaSlider)->value(), 15);
    // No range has been chosen in the list, so the ink goes to the reds. The window is already
    // hidden, yet the edit must still reach the correction.
    EXPECT_TRUE(QTest::qWaitFor([&] { return working().selectiveColor[core::kRangeRed].magenta == 15; }, kPatience));
    show(selective);
    QTest::keyClick(control(selective, kSelectiveCyanSlider), Qt::Key_Escape);
    EXPECT_FALSE(selective.isVisible());
    // Still the one message from the refused 150: neither the good Enter nor Escape adds another.
    EXPECT_EQ(messages.shown().size(), 1u);
}

TEST_F(PaletteWindowsTest, CloseIsRefusedWhileAFieldDoesNotRead) {
    CSharpenPalette& window = palettes->Unsharp();
    show(window);
    type(window, kUnsharpThresholdEdit, "300");
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"0 から 255 までの整数を入力してください。"});
    type(window, kUnsharpThresholdEdit, "40");
    window.close();
    EXPECT_FALSE(window.isVisible());
    // No Enter or Tab came before the close, so the close itself has to read the field and pass
    // the 40 on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return working().usmThreshold == 40; }, kPatience));

    // The tone palette's levels panels hold fields of their own: one that does not read keeps it
    // open too.
    CLUTPalette& tone = palettes->Tone();
    show(tone);
    // The edit belongs to the panel, not directly to the palette window, so it is looked up there.
    auto* outWhite = qt::Control<QLineEdit>(tone.Panel(0), kLevelsOutWhiteEdit);
    ASSERT_NE(outWhite, nullptr);
    // Setting the text does not move the focus, so finding it in this edit after the refused close
    // shows that the refusal put it there.
    outWhite->setText("300");
    tone.close();
    EXPECT_TRUE(tone.isVisible());
    EXPECT_EQ(shownTexts().back(), "1 から 255 までの整数を入力してください。");
    EXPECT_EQ(QApplication::focusWidget(), outWhite);
    outWhite->setText("240");
    tone.close();
    EXPECT_FALSE(tone.isVisible());
    // One message for each of the two refused closes; the successful ones add none.
    EXPECT_EQ(shownTexts().size(), 2u);
}

TEST_F(PaletteWindowsTest, ThePreviewBarOnTheScreenIsTheSpectrumThroughTheEngine) {
    CHSLPalette& window = palettes->Hsl();
    show(window);
    for (const auto& [slider, position] : {std::pair{kHslHueSlider, 120}, std::pair{kHslSaturationSlider, 60}}) {
        auto* s = control<QSlider>(window, slider);
        s->setFocus();
        s->setSliderPosition(position);  // as a drag leaves it, the action reported
        s->triggerAction(QAbstractSlider::SliderMove);
    }
    const core::CDibBitmap& source = palettes->Hsl().Model().SourceBar();
    core::CDibBitmap expected(&source);
    // The same hue and saturation as the sliders, with lightness left at 0. The engine's own
    // result is the reference, so the bar may not use a calculation that differs by even one
    // level.
    ASSERT_TRUE(core::ApplyHslToDib(&source, &expected, 120, 60, 0, false));
    const QImage engine = qt::ToQImage(expected).convertToFormat(QImage::Format_RGB32);
    // One pixel is taken off each side to leave out the frame: a place of 200 by 20 would leave
    // 198 by 18. The size check comes first because images of different sizes would never be
    // equal.
    const QRect bar = control(window, kHslPreviewBarPlace)->geometry().adjusted(1, 1, -1, -1);
    ASSERT_EQ(bar.size(), engine.size());
    const QImage shown = window.grab().toImage().copy(bar).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, engine);
}

TEST_F(PaletteWindowsTest, TheSelectiveColourListShowsTheChosenRangesValues) {
    // Green's inks are committed before the window is shown, so the values the list brings up
    // later come from the correction and not from an edit in the palette.
    core::CCorrectParam& w = *store.CheckOutCorrection();
    w.selectiveColor[core::kRangeGreen] = {-10, 25, 0, 60};
    store.CommitCorrection();
    CColorChangePalette& window = palettes->SelectiveColour();
    show(window);
    control<QSlider>(window, kSelectiveCyanSlider)->setFocus();
    QTest::keyClick(control(window, kSelectiveCyanSlider), Qt::Key_Right);  // red's cyan at 1
    auto* list = control<QComboBox>(window, kSelectiveRangeList);
    list->setFocus();
    // One step down from red reaches green, and the list's index is compared with the range
    // constant itself, so the entries must stay in the order of the ranges.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex(), core::kRangeGreen);
    EXPECT_EQ(control<QSlider>(window, kSelectiveCyanSlider)->value(), -10);
    EXPECT_EQ(control<QLineEdit>(window, kSelectiveBlackEdit)->text(), "60");
    // Changing the range must neither carry red's cyan over to green nor write green's shown
    // values back into red.
    EXPECT_EQ(working().selectiveColor[core::kRangeRed].cyan, 1);
    EXPECT_EQ(working().selectiveColor[core::kRangeGreen], (core::SelectiveInks{-10, 25, 0, 60}));
}

TEST_F(PaletteWindowsTest, AnEditFollowedByAFrameSwitchWithin50MillisecondsLeavesEachFrameItsOwnValues) {
    CHSLPalette& window = palettes->Hsl();
    show(window);
    auto* saturation = control<QSlider>(window, kHslSaturationSlider);
    saturation->setFocus();
    // A copy, not a reference, so that a change to the second frame's correction would show in the
    // comparison below.
    const core::CCorrectParam second = *store.GetWorkingCorrection(kFormat, 1);
    QTest::keyClick(saturation, Qt::Key_PageDown);
    // The frame switch comes before any poll, as one within 50 ms of the key would: the step is
    // still pending in the palette.
    ASSERT_TRUE(window.Model().Changed());
    store.SetCurrentFrame(kFormat, 1);
    palettes->Group().RefreshPalettes();  // the page's reload for the new frame
    // Several poll periods pass, so a late poll that wrote the pending edit to the new frame would
    // be caught.
    QTest::qWait(3 * kPalettePollMilliseconds);
    const auto& frames = *store.GetFrameList(kFormat);
    // A page down from 0 gives -40. It must be in the first frame's working values and in its last
    // history entry, though that frame was no longer current when the polls ran.
    EXPECT_EQ(frames[0]->working.saturation, -40);
    EXPECT_EQ(frames[0]->history.back().saturation, -40);
    EXPECT_EQ(frames[1]->working, second);
    EXPECT_EQ(saturation->value(), second.saturation);
}

TEST_F(PaletteWindowsTest, CloseWithAnEditPendingInEveryPaletteReturnsPromptlyWithTheEditsWritten) {
    show(palettes->Hsl());
    auto* lightness = control<QSlider>(palettes->Hsl(), kHslLightnessSlider);
    lightness->setFocus();
    QTest::keyPress(lightness, Qt::Key_Right);  // held: the step is not finished yet
    // The model is called directly and no poll is allowed to run, so this drag and the step below
    // are still pending when Stop is called.
    palettes->SelectiveColour().Model().SliderDragged(kSelectiveBlackSlider, -70);
    palettes->Unsharp().Model().SliderStepped(kUnsharpAmountSlider, 320);

    QElapsedTimer clock;
    clock.start();
    palettes->Stop();
    // Destroying the palettes is part of the measured time. TearDown's reset then finds an empty
    // pointer and does nothing, and the values are read from the store, which outlives the
    // palettes.
    palettes.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(working().lightness, 1);
    EXPECT_EQ(working().selectiveColor[core::kRangeRed].black, -70);
    EXPECT_EQ(working().usmAmount, 320);
}

TEST_F(PaletteWindowsTest, EachPaletteKeepsItsPlaceInItsSlot) {
    // The window is fetched through a function because the palettes are destroyed and built again
    // halfway; a stored pointer would be left hanging.
    struct Case {
        int slot;
        std::function<CPaletteWindow&()> window;
    };
    const std::vector<Case> cases{{kHslWindowSlot, [&]() -> CPaletteWindow& { return palettes->Hsl(); }},
                                  {kSelectiveColourWindowSlot, [&]() -> CPaletteWindow& { return palettes->SelectiveColour(); }},
                                  {kUnsharpWindowSlot, [&]() -> CPaletteWindow& { return palettes->Unsharp(); }}};
    // The windows go to (100, 80), (140, 120) and (180, 160), so a palette that took another's
    // slot would turn up in the wrong place.
    int offset = 0;
    for (const Case& c : cases) {
        show(c.window());
        c.window().move(100 + offset, 80 + offset);
        offset += 40;
    }
    palettes.reset();
    palettes = std::make_unique<CorrectionPalettes>(film.Context(), page, nullptr);
    offset = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(film.Context().GetPreferences().WindowRectValid(c.slot));
        // The new windows have not been shown, so the saved place must already be applied when
        // they are built.
        EXPECT_EQ(c.window().pos(), QPoint(100 + offset, 80 + offset));
        offset += 40;
    }
}

} // namespace
} // namespace pexora::app
