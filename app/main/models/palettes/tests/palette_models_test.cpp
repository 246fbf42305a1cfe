// The palettes' models over the frame store of a simulated film (the scanner through the real
// library, device layer and transport): how edits reach the current frame's working correction
// and its history, what the fields accept, the selective-colour ranges, the unsharp-mask radius,
// the group's refresh and pending edits, and the hue/saturation/lightness preview bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "app/core/correction/preview_correction.h"
#include "app/core/frames/frame_store.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/main/models/palettes/hsl_palette_model.h"
#include "app/main/models/palettes/palette_group.h"
#include "app/main/models/palettes/selective_colour_palette_model.h"
#include "app/main/models/palettes/tests/page_stand_in.h"
#include "app/main/models/palettes/unsharp_palette_model.h"
#include "app/qt/tests/simulated_film.h"

namespace pexora::mainui {
namespace {

constexpr core::FilmFormatCode kFormat = qt::testing::SimulatedFilm::kFormat;

// Grey with every third column red: its chroma softens when smoothed, so the automatic
// saturation has something to raise.
void PaintStripes(core::CDibBitmap& bitmap) {
    // The bytes of a pixel run blue, green, red, so columns 0, 3, 6 and so on get 40, 40, 220.
    // Rows are reached through GetRowBytes because a row may end in padding.
    const core::BitmapSize size = bitmap.GetSize();
    for (int y = 0; y < size.cy; ++y) {
        std::uint8_t* row = bitmap.GetBits() + static_cast<std::size_t>(y) * bitmap.GetRowBytes();
        for (int x = 0; x < size.cx; ++x) {
            const bool red = x % 3 == 0;
            row[3 * x] = row[3 * x + 1] = red ? 40 : 128;
            row[3 * x + 2] = red ? 220 : 128;
        }
    }
}

// The order of the members matters: the store reference needs the film, the page needs the store
// and the models need the page, and members are built from the top down.
class PaletteModelsTest : public ::testing::Test {
protected:
    qt::testing::SimulatedFilm film;
    core::CFrameStore& store = film.Store();
    testing::PageStandIn owner{store};
    core::CDibBitmap before, after;
    HslPaletteModel hsl{owner};
    SelectiveColourPaletteModel selective{owner};
    UnsharpPaletteModel unsharp{owner};

    // The fatal checks come first because the helpers dereference the frame list and the current
    // frame untested. Three frames are asked for since the tests go up to frame 2.
    void SetUp() override {
        ASSERT_TRUE(film.Connected()) << film.Error();
        ASSERT_GE(store.GetFrameCount(kFormat), 3);
        store.SetCurrentFrame(kFormat, 0);
        ASSERT_EQ(before.Create({24, 16}, 24), 1);
        PaintStripes(before);
        after = before;
        for (PaletteModel* palette : palettes()) {
            palette->SetImages({&before, &after, 128});
            palette->Reload();
        }
    }
    std::vector<PaletteModel*> palettes() { return {&hsl, &selective, &unsharp}; }
    core::CFilmFrame& frame(int index) { return *(*store.GetFrameList(kFormat))[static_cast<std::size_t>(index)]; }
    const core::CCorrectParam& working() { return *store.GetWorkingCorrection(kFormat, -1); }
    // Counts the current frame's history only, so a count taken before SetCurrentFrame cannot be
    // compared with one taken after it.
    std::size_t steps() { return store.GetCurrentFrame()->history.size(); }
    void pollAll() {
        for (PaletteModel* palette : palettes()) palette->Poll();
    }
    // A committed correction of the current frame made by hand.
    void commit(const std::function<void(core::CCorrectParam&)>& edit) {
        // Check-out and commit make the edit a step of its own, Reload brings the models level
        // with it, and clearing the edits leaves the page counting only what the palettes write
        // afterwards.
        edit(*store.CheckOutCorrection());
        store.CommitCorrection();
        for (PaletteModel* palette : palettes()) palette->Reload();
        owner.edits.clear();
    }
};

TEST_F(PaletteModelsTest, ADragWritesTheWorkingCorrectionAtEachPollAndClosesOneStepAtRelease) {
    const std::size_t stepsBefore = steps();
    // The text follows the slider at once, but the correction waits for Poll. Each pass writes a
    // new hue and leaves the history as long as it was.
    for (const int hue : {15, 40, 75}) {
        hsl.SliderDragged(kHslHueSlider, hue);
        EXPECT_EQ(hsl.EditText(kHslHueEdit), std::to_string(hue));
        hsl.Poll();
        EXPECT_EQ(working().hue, hue);
        EXPECT_EQ(steps(), stepsBefore);
        EXPECT_TRUE(store.IsCorrectionChanged());
        EXPECT_EQ(store.GetCorrectionChangedBy(), core::changer::kHslPalette);
    }
    // The hue stays at 75, yet the release still needs a Poll: that one commits the correction and
    // leaves checkedOut at 0.
    hsl.SliderFinished(kHslHueSlider);
    hsl.Poll();
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(store.GetCurrentFrame()->history.back().hue, 75);
    EXPECT_EQ(store.GetCurrentFrame()->checkedOut, 0);
    // Three polls during the drag and one after the release make four entries.
    EXPECT_EQ(owner.edits, std::vector<int>(4, core::changer::kHslPalette));

    // No images attached: the change waits.
    hsl.SetImages({});
    hsl.SliderStepped(kHslHueSlider, 90);
    hsl.Poll();
    EXPECT_EQ(working().hue, 75);
    // A before image alone is enough for the waiting 90 to be written; the after image may be
    // null.
    hsl.SetImages({&before, nullptr, 128});
    hsl.Poll();
    EXPECT_EQ(working().hue, 90);
}

TEST_F(PaletteModelsTest, AnActionThatChangesNothingAddsNoStep) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> act;
        std::size_t steps;
    };
    // The rows share one frame and run in this order. The first five need the untouched defaults,
    // and each later row prepares a change that its own reset takes back again.
    const std::vector<Case> cases{
        {"hue/saturation/lightness reset at 0", [] {}, [&] { hsl.Reset(); }, 0},
        {"fields confirmed as they are (Tab through the edits)", [] {},
         [&] {
             for (PaletteModel* palette : palettes()) EXPECT_FALSE(palette->ConfirmEdits());
         },
         0},
        {"a slider let go where it was", [] {}, [&] { unsharp.SliderFinished(kUnsharpShadowSlider); }, 0},
        {"selective colour reset with every range at 0", [] {}, [&] { selective.Reset(); }, 0},
        {"unsharp-mask reset at the defaults", [] {}, [&] { unsharp.Reset(); }, 0},
        {"hue/saturation/lightness reset from a hue of 30", [&] { commit([](auto& w) { w.hue = 30; }); },
         [&] { hsl.Reset(); }, 1},
        {"selective colour reset with one ink in the blue range",
         [&] { commit([](auto& w) { w.selectiveColor[core::kRangeBlue].magenta = 20; }); }, [&] { selective.Reset(); }, 1},
        {"unsharp-mask reset from an amount of 150", [&] { commit([](auto& w) { w.usmAmount = 150; }); },
         [&] { unsharp.Reset(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Counted after prepare, since commit() adds a step itself. In the row with a hue of 30
        // only the reset's step makes up the difference of 1.
        const std::size_t stepsBefore = steps();
        c.act();
        pollAll();
        EXPECT_EQ(steps(), stepsBefore + c.steps);
        // An action without effect must not even announce an edit. All palettes were polled, so a
        // stray write from another one would show as well.
        EXPECT_EQ(owner.edits.size(), c.steps);
        owner.edits.clear();
    }
    // The resets left the defaults behind them.
    EXPECT_EQ(working().hue, 0);
    // decltype of the member gives its declared type, and the empty braces make one with every ink
    // at 0.
    EXPECT_EQ(working().selectiveColor, decltype(working().selectiveColor){});
    EXPECT_EQ(working().usmAmount, 0);
}

TEST_F(PaletteModelsTest, AFieldOutsideItsRangeIsReportedAndChangesNothing) {
    struct Case {
        PaletteModel* palette;
        int edit;
        const char* text;
        FieldProblem problem;
    };
    // The messages below pick rows 0, 1, 4 and 5 by index, so the order counts. "12a" and "1e1"
    // are refused whole, not read as 12 or 10. An expected problem holds the field, the kind,
    // whether it takes integers, and the limits.
    const std::vector<Case> cases{
        {&hsl, kHslHueEdit, "200", {kHslHueEdit, FieldProblem::OutOfRange, true, -180, 180}},
        {&hsl, kHslSaturationEdit, "12a", {kHslSaturationEdit, FieldProblem::NotANumber, true, -100, 100}},
        {&selective, kSelectiveBlackEdit, "-101", {kSelectiveBlackEdit, FieldProblem::OutOfRange, true, -100, 100}},
        {&unsharp, kUnsharpAmountEdit, "501", {kUnsharpAmountEdit, FieldProblem::OutOfRange, true, 0, 500}},
        {&unsharp, kUnsharpRadiusEdit, "0.05", {kUnsharpRadiusEdit, FieldProblem::OutOfRange, false, 0.1, 5.0}},
        {&unsharp, kUnsharpRadiusEdit, "1e1", {kUnsharpRadiusEdit, FieldProblem::NotANumber, false, 0.1, 5.0}},
        {&unsharp, kUnsharpThresholdEdit, "-1", {kUnsharpThresholdEdit, FieldProblem::OutOfRange, true, 0, 255}},
        {&unsharp, kUnsharpShadowEdit, "256", {kUnsharpShadowEdit, FieldProblem::OutOfRange, true, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SliderField& field = *c.palette->FieldOfEdit(c.edit);
        const std::int32_t position = c.palette->SliderPosition(field.sliderId);
        const double value = c.palette->Value(c.edit);
        c.palette->SetEditText(c.edit, c.text);
        EXPECT_EQ(c.palette->ConfirmEdits(), c.problem);
        EXPECT_EQ(c.palette->SliderPosition(field.sliderId), position);
        EXPECT_EQ(c.palette->Value(c.edit), value);
        EXPECT_FALSE(c.palette->Changed());
        EXPECT_EQ(c.palette->EditText(c.edit), c.text);  // left for the user to mend
        // Drops the refused text. Left in its field, it could be reported again when the next row
        // confirms the same palette, in place of that row's own problem.
        c.palette->Reload();
    }
    const core::StringTable& strings = film.Context().strings();
    // The integer flag picks the wording: whole numbers for the hue and saturation, numbers in
    // general for the radius, whose limit 5.0 is printed as 5.
    EXPECT_EQ(FieldProblemMessage(cases[0].problem, strings).text, "-180 から 180 までの整数を入力してください。");
    EXPECT_EQ(FieldProblemMessage(cases[1].problem, strings).text, "整数を入力してください。");
    EXPECT_EQ(FieldProblemMessage(cases[4].problem, strings).text, "0.1 から 5 までの数値を入力してください。");
    EXPECT_EQ(FieldProblemMessage(cases[5].problem, strings).text, "数値を入力してください。");
}

TEST_F(PaletteModelsTest, ARadiusOfAQuarterPixelPutsTheSliderAtTwoAndStoresTwo) {
    // The radius is stored in tenths: 0.25 is 2.5 tenths and ends as 2, not 3. Poll leaves the
    // typed text alone, while Reload builds it anew from the stored 2 and so shows 0.2.
    unsharp.SetEditText(kUnsharpRadiusEdit, "0.25");
    ASSERT_FALSE(unsharp.ConfirmEdits());
    EXPECT_EQ(unsharp.SliderPosition(kUnsharpRadiusSlider), 2);
    unsharp.Poll();
    EXPECT_EQ(working().usmRadius, 2);
    EXPECT_EQ(unsharp.EditText(kUnsharpRadiusEdit), "0.25");
    unsharp.Reload();
    EXPECT_EQ(unsharp.EditText(kUnsharpRadiusEdit), "0.2");

    // Every slider step comes back as the same number of tenths.
    for (int tenths = 1; tenths <= 50; ++tenths) {
        unsharp.SliderStepped(kUnsharpRadiusSlider, tenths);
        unsharp.Poll();
        ASSERT_EQ(working().usmRadius, tenths);
    }
}

TEST_F(PaletteModelsTest, ASelectiveColourRangeSwitchShowsThatRangeAndTakesThePendingEditToItsOwnRange) {
    commit([](core::CCorrectParam& w) {
        w.selectiveColor[core::kRangeRed] = {10, 20, 30, 40};
        w.selectiveColor[core::kRangeBlue] = {-5, -15, -25, -35};
    });
    EXPECT_EQ(selective.EditText(kSelectiveMagentaEdit), "20");

    // Dragged on red and switched to blue before the poll.
    selective.SliderDragged(kSelectiveCyanSlider, 55);
    // The pending 55 has to be written to red before blue's inks are taken over. In the other
    // order it would replace blue's cyan of -5.
    ASSERT_FALSE(selective.SelectRange(core::kRangeBlue));
    EXPECT_EQ(working().selectiveColor[core::kRangeRed], (core::SelectiveInks{55, 20, 30, 40}));
    EXPECT_EQ(working().selectiveColor[core::kRangeBlue], (core::SelectiveInks{-5, -15, -25, -35}));
    const std::vector<std::pair<int, int>> shown{{kSelectiveCyanSlider, -5}, {kSelectiveMagentaSlider, -15},
                                                 {kSelectiveYellowSlider, -25}, {kSelectiveBlackSlider, -35}};
    for (const auto& [slider, value] : shown) {
        EXPECT_EQ(selective.SliderPosition(slider), value);
        EXPECT_EQ(selective.EditText(selective.FieldOfSlider(slider)->editId), std::to_string(value));
    }

    // A field that does not read keeps the range.
    selective.SetEditText(kSelectiveYellowEdit, "x");
    // Here a true result is the problem found: the unreadable x stops the switch before the range
    // changes.
    EXPECT_TRUE(selective.SelectRange(core::kRangeGreen));
    EXPECT_EQ(selective.Range(), core::kRangeBlue);
    selective.Reload();

    // Reset clears all six ranges, not only the one shown, in one step.
    const std::size_t stepsBefore = steps();
    selective.Reset();
    selective.Poll();
    EXPECT_EQ(working().selectiveColor, decltype(working().selectiveColor){});
    EXPECT_EQ(steps(), stepsBefore + 1);
}

TEST_F(PaletteModelsTest, APendingEditLandsOnTheFrameAndTheStepItWasMadeOn) {
    PaletteGroup group(store);
    for (PaletteModel* palette : palettes()) group.Add(*palette);
    const core::CCorrectParam untouched = frame(1).working;
    const std::size_t untouchedSteps = frame(1).history.size();

    // Let go on frame 1 and another frame chosen before the poll.
    hsl.SliderStepped(kHslHueSlider, 60);
    unsharp.SliderDragged(kUnsharpAmountSlider, 250);
    store.SetCurrentFrame(kFormat, 1);
    EXPECT_EQ(frame(0).working.hue, 60);
    EXPECT_EQ(frame(0).working.usmAmount, 250);
    EXPECT_EQ(frame(0).history.back().hue, 60);
    for (PaletteModel* palette : palettes()) palette->Reload();  // the page's refresh on the frame change
    pollAll();
    EXPECT_EQ(frame(1).working, untouched);
    EXPECT_EQ(frame(1).history.size(), untouchedSteps);
    EXPECT_EQ(hsl.SliderPosition(kHslHueSlider), 0);

    // Undo right after the release undoes that step; redo brings it back.
    hsl.SliderStepped(kHslHueSlider, -40);
    // The -40 has not been polled yet. It must first become a step, which the undo then takes back
    // to 0; the redo to -40 shows that it had entered the history.
    ASSERT_TRUE(store.UndoCorrection());
    EXPECT_EQ(frame(1).working.hue, 0);
    ASSERT_TRUE(store.RedoCorrection());
    EXPECT_EQ(frame(1).working.hue, -40);
}

TEST_F(PaletteModelsTest, WithoutTheGroupAnEditNeverReachesAFrameChosenAfterIt) {
    const core::CCorrectParam untouched = frame(2).working;
    // No group writes the 120 when the frame changes, so it is still pending at the poll. The
    // model has to drop it and show frame 2's hue, without a Reload from the test.
    hsl.SliderStepped(kHslHueSlider, 120);
    store.SetCurrentFrame(kFormat, 2);
    pollAll();
    EXPECT_EQ(frame(2).working, untouched);
    EXPECT_EQ(hsl.SliderPosition(kHslHueSlider), untouched.hue);
}

TEST_F(PaletteModelsTest, TheRefreshAfterARenderSkipsTheChangerAndHiddenPalettes) {
    PaletteGroup group(store);
    for (PaletteModel* palette : palettes()) group.Add(*palette);
    hsl.SetVisible(true);
    selective.SetVisible(true);
    unsharp.SetVisible(false);

    hsl.SliderStepped(kHslHueSlider, 10);
    // This Poll makes the hue/saturation/lightness palette the last changer, which is why the
    // refresh leaves its slider at 10 although the correction says 99.
    hsl.Poll();
    // Changed behind the palettes' backs, as a command would.
    core::CCorrectParam& w = *store.CheckOutCorrection();
    w.hue = 99;
    w.selectiveColor[core::kRangeRed].cyan = 33;
    w.usmAmount = 77;
    group.RefreshPalettes();
    EXPECT_EQ(hsl.SliderPosition(kHslHueSlider), 10);               // its own change
    EXPECT_EQ(selective.SliderPosition(kSelectiveCyanSlider), 33);  // shown
    EXPECT_EQ(unsharp.SliderPosition(kUnsharpAmountSlider), 0);     // hidden

    // A palette's pending change is written before it reloads.
    selective.SliderDragged(kSelectiveBlackSlider, -20);
    // With the page as changer, no palette counts as the author and the visible ones are
    // refreshed. Reading back before writing would replace the pending -20 with the stored 0.
    store.MarkCorrectionChanged(core::changer::kCorrectionPage, false);
    group.RefreshPalettes();
    EXPECT_EQ(working().selectiveColor[core::kRangeRed].black, -20);
    EXPECT_EQ(selective.SliderPosition(kSelectiveBlackSlider), -20);

    group.Stop();
    w.hue = 5;
    group.RefreshPalettes();
    EXPECT_EQ(selective.SliderPosition(kSelectiveCyanSlider), 33);
}

TEST_F(PaletteModelsTest, StoppingWritesEveryPendingEditAndEndsThePolls) {
    PaletteGroup group(store);
    for (PaletteModel* palette : palettes()) group.Add(*palette);
    const std::size_t stepsBefore = steps();
    // Three kinds of pending change: a drag not let go, a finished slider step and a confirmed
    // text. Stop must write them without any Poll.
    hsl.SliderDragged(kHslLightnessSlider, -30);
    selective.SliderStepped(kSelectiveYellowSlider, 45);
    unsharp.SetEditText(kUnsharpThresholdEdit, "9");
    ASSERT_FALSE(unsharp.ConfirmEdits());
    group.Stop();
    EXPECT_EQ(working().lightness, -30);
    EXPECT_EQ(working().selectiveColor[core::kRangeRed].yellow, 45);
    EXPECT_EQ(working().usmThreshold, 9);
    EXPECT_GT(steps(), stepsBefore);

    hsl.SliderStepped(kHslLightnessSlider, 50);
    hsl.Poll();
    EXPECT_EQ(working().lightness, -30);
}

TEST_F(PaletteModelsTest, ThePreviewBarIsTheSpectrumThroughTheEngine) {
    ASSERT_TRUE(hsl.SourceBar().IsValid());
    EXPECT_EQ(hsl.SourceBar().GetSize(), (core::BitmapSize{277, 12}));
    hsl.SliderDragged(kHslHueSlider, 90);
    hsl.SliderDragged(kHslSaturationSlider, -40);
    hsl.SliderDragged(kHslLightnessSlider, 20);
    core::CDibBitmap expected(&hsl.SourceBar());
    ASSERT_TRUE(core::ApplyHslToDib(&hsl.SourceBar(), &expected, 90, -40, 20, false));
    const std::size_t bytes = hsl.SourceBar().GetRowBytes() * 12;
    EXPECT_TRUE(std::equal(expected.GetBits(), expected.GetBits() + bytes, hsl.PreviewBar().GetBits()));
    // Backs up the comparison above: if the engine left the bar as it was, a preview that ignored
    // the sliders would pass too.
    EXPECT_FALSE(std::equal(expected.GetBits(), expected.GetBits() + bytes, hsl.SourceBar().GetBits()));
}

TEST_F(PaletteModelsTest, TheAutomaticSetUpComesFromTheBeforeImageAsOneStep) {
    core::CCorrectParam expected;
    core::AutoSaturation(&before, 128, expected);
    // An all-zero result would equal the starting values, and a set-up that did nothing would
    // pass. The striped image keeps the result away from that.
    ASSERT_NE(std::tie(expected.hue, expected.saturation, expected.lightness), std::make_tuple(0, 0, 0));
    const std::size_t stepsBefore = steps();
    hsl.AutoSetup();
    hsl.Poll();
    EXPECT_EQ(std::tie(working().hue, working().saturation, working().lightness),
              std::tie(expected.hue, expected.saturation, expected.lightness));
    EXPECT_EQ(hsl.SliderPosition(kHslSaturationSlider), expected.saturation);
    EXPECT_EQ(steps(), stepsBefore + 1);

    hsl.SetImages({});
    hsl.AutoSetup();
    hsl.Poll();
    EXPECT_EQ(steps(), stepsBefore + 1);
}

} // namespace
} // namespace pexora::mainui
