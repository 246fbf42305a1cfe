// The brightness/contrast/balance and the variation palettes' models over the frame store of a
// simulated film: monochrome film, the automatic set-up, the ramps' strips and the displayed
// curve; the variation table per mode with its limits, double clicks, reset per mode, the cells
// of each mode and the rendered thumbnails.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/core/correction/preview_correction.h"
#include "app/core/correction/tone_table.h"
#include "app/core/frames/frame_store.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/main/models/palettes/balance_palette_model.h"
#include "app/main/models/palettes/tests/page_stand_in.h"
#include "app/main/models/palettes/variation_palette_model.h"
#include "app/qt/tests/simulated_film.h"

namespace pexora::mainui {
namespace {

constexpr core::FilmFormatCode kFormat = qt::testing::SimulatedFilm::kFormat;

// A dull, dark picture the automatic set-up has work with.
void PaintDull(core::CDibBitmap& bitmap) {
    const core::BitmapSize size = bitmap.GetSize();
    for (int y = 0; y < size.cy; ++y) {
        std::uint8_t* row = bitmap.GetBits() + static_cast<std::size_t>(y) * bitmap.GetRowBytes();
        for (int x = 0; x < size.cx; ++x) {
            // Over the 40 x 30 picture the three bytes run 40..69, 50..74 and 60..79, so the
            // values lie close together and none is bright.
            row[3 * x] = static_cast<std::uint8_t>(40 + x % 30);
            row[3 * x + 1] = static_cast<std::uint8_t>(50 + y % 25);
            row[3 * x + 2] = static_cast<std::uint8_t>(60 + (x + y) % 20);
        }
    }
}

class ColourPalettesTest : public ::testing::Test {
protected:
    qt::testing::SimulatedFilm film;
    core::CFrameStore& store = film.Store();
    testing::PageStandIn owner{store};
    core::CDibBitmap before, after;
    BalancePaletteModel balance{owner};
    VariationPaletteModel variation{owner};

    // The current frame is chosen before the palettes reload, because Working gives null without
    // one and nothing would be loaded. Both palettes get the pivot 80, which the tests pass again
    // when they compute what to expect.
    void SetUp() override {
        ASSERT_TRUE(film.Connected()) << film.Error();
        store.SetCurrentFrame(kFormat, 0);
        ASSERT_EQ(before.Create({40, 30}, 24), 1);
        PaintDull(before);
        after = before;
        for (PaletteModel* palette : {static_cast<PaletteModel*>(&balance), static_cast<PaletteModel*>(&variation)}) {
            palette->SetImages({&before, &after, 80});
            palette->SetVisible(true);
            palette->Reload();
        }
    }
    const core::CCorrectParam& working() { return *store.GetWorkingCorrection(kFormat, -1); }
    std::size_t steps() { return store.GetCurrentFrame()->history.size(); }
    // Puts a starting record into the history without going through a palette, then reloads both
    // so their fields follow it. The edits list is emptied last, so a test sees only what its own
    // actions report.
    void commit(const std::function<void(core::CCorrectParam&)>& edit) {
        edit(*store.CheckOutCorrection());
        store.CommitCorrection();
        balance.Reload();
        variation.Reload();
        owner.edits.clear();
    }
};

// Adapting to monochrome film must hide the balance without losing it: the three edits show 0,
// contrast 15 stays, and going back to colour film brings red 30 back.
TEST_F(ColourPalettesTest, MonochromeBalanceShowsZeroAndDrawsBlackCurves) {
    commit([](auto& w) { w.balanceRed = 30; w.balanceBlue = -20; w.contrast = 15; });
    EXPECT_EQ(balance.Value(kBalanceRedEdit), 30);
    for (const auto& curve : balance.Curve().Scene().curves) EXPECT_NE(curve.colour, 0u);

    balance.AdaptToFilm(false);
    for (const int edit : {kBalanceRedEdit, kBalanceGreenEdit, kBalanceBlueEdit}) {
        EXPECT_EQ(balance.Value(edit), 0);
        EXPECT_EQ(balance.EditText(edit), "0");
    }
    EXPECT_EQ(balance.Value(kBalanceContrastEdit), 15);
    const auto curves = balance.Curve().Scene().curves;
    // An empty list would let the colour loop below pass without checking anything.
    ASSERT_FALSE(curves.empty());
    for (const auto& curve : curves) EXPECT_EQ(curve.colour, 0u);

    balance.AdaptToFilm(true);
    EXPECT_EQ(balance.Value(kBalanceRedEdit), 30);
}

TEST_F(ColourPalettesTest, AutomaticSetUpKeepsTheEnginesContrastAndBrightnessAndZeroesTheBalance) {
    commit([](auto& w) { w.balanceRed = 40; w.balanceGreen = -10; w.balanceBlue = 25; });
    // The engine runs on a copy, with the same image and pivot as the palette, to give the
    // expected values without touching the frame.
    core::CCorrectParam engine = working();
    core::AutoBrightnessContrast(&before, 80, engine);
    ASSERT_TRUE(engine.contrast != 0 || engine.brightness != 0);

    const std::size_t stepsBefore = steps();
    // The set-up and the poll after it must add one history step between them, with red 40, green
    // -10 and blue 25 gone to 0 in that same entry.
    balance.AutoSetup();
    balance.Poll();
    const core::CCorrectParam& entry = store.GetCurrentFrame()->history.back();
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(entry.contrast, engine.contrast);
    EXPECT_EQ(entry.brightness, engine.brightness);
    EXPECT_EQ(entry.balanceRed, 0);
    EXPECT_EQ(entry.balanceGreen, 0);
    EXPECT_EQ(entry.balanceBlue, 0);
    EXPECT_EQ(balance.Value(kBalanceContrastEdit), engine.contrast);
}

// No poll runs here: the moves of the red and contrast sliders alone have to bring the curve up to
// date. The expected table starts from identity and takes red 40, contrast 60 and pivot 80.
TEST_F(ColourPalettesTest, TheDisplayedCurveIsTheClampedBalanceTableAndTheRampsLieBesideIt) {
    balance.SliderStepped(kBalanceRedSlider, 40);
    balance.SliderStepped(kBalanceContrastSlider, 60);
    core::ToneTable expected;
    core::SetIdentityToneTable(expected);
    core::BuildBalanceTable(expected, 40, 0, 0, 60, 0, 80);
    core::ClampToneTable(expected);
    EXPECT_EQ(balance.Curve().InputTable(), expected);

    // The output ramp is the ramp source through the same balance: its top is clipped light.
    ASSERT_TRUE(balance.OutputRamp().IsValid());
    ASSERT_TRUE(balance.InputRamp().IsValid());
    const core::BitmapSize ramp = balance.OutputRamp().GetSize();
    EXPECT_EQ(ramp.cx, 12);
    EXPECT_EQ(ramp.cy, 256);

    // Both strips are 12 thick and lie 5 outside the box. The output strip ends at 100 - 5 = 95
    // and starts at 83, over the box's full height; the input strip starts at 250 + 5 = 255 and
    // ends at 267, over its full width.
    const BalanceRamps strips = BalanceRampStrips({100, 50, 300, 250});
    EXPECT_EQ(strips.output.left, 83);
    EXPECT_EQ(strips.output.right, 95);
    EXPECT_EQ(strips.output.top, 50);
    EXPECT_EQ(strips.output.bottom, 250);
    EXPECT_EQ(strips.input.left, 100);
    EXPECT_EQ(strips.input.right, 300);
    EXPECT_EQ(strips.input.top, 255);
    EXPECT_EQ(strips.input.bottom, 267);
}

TEST_F(ColourPalettesTest, EachThumbnailAddsItsVariationLimitedToTheRange) {
    // second names another field that the same thumbnail moves, and stays null where there is
    // none.
    struct Case {
        int mode, index;
        std::int32_t core::CCorrectParam::*field;
        std::int32_t start, expected;
        std::int32_t core::CCorrectParam::*second = nullptr;
        std::int32_t secondExpected = 0;
    };
    using P = core::CCorrectParam;
    // A click moves a field by 10. The cases that start at 95 or -95 check the limit, as 105 has
    // to become 100 and -105 has to become -100.
    const std::vector<Case> cases{
        {0, 0, &P::balanceGreen, 0, 10},   {0, 1, &P::balanceBlue, 0, -10}, {0, 2, &P::balanceRed, 0, -10},
        {0, 4, &P::balanceRed, 95, 100},   {0, 5, &P::balanceBlue, 0, 10},  {0, 6, &P::balanceGreen, -95, -100},
        {1, 0, &P::contrast, 0, -10, &P::brightness, -10}, {1, 1, &P::brightness, 0, -10},
        {1, 2, &P::contrast, 0, 10, &P::brightness, -10},  {1, 3, &P::contrast, 0, -10},
        {1, 5, &P::contrast, 0, 10},                       {1, 6, &P::contrast, 0, -10, &P::brightness, 10},
        {1, 7, &P::brightness, 0, 10},                     {1, 8, &P::contrast, 95, 100, &P::brightness, 10},
        {2, 0, &P::saturation, 0, -10},                    {2, 2, &P::saturation, 95, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " thumbnail " << c.index);
        // Each case begins from a default record with a single field set, so nothing carries over
        // from the click before.
        commit([&](P& w) {
            w = P();
            w.*c.field = c.start;
        });
        variation.SetMode(c.mode);
        const std::size_t stepsBefore = steps();
        EXPECT_FALSE(variation.Click(c.index));
        EXPECT_EQ(working().*c.field, c.expected);
        if (c.second) {
            EXPECT_EQ(working().*c.second, c.secondExpected);
        }
        // There is no poll between the click and this check, so the click itself must close its
        // step.
        EXPECT_EQ(steps(), stepsBefore + 1);
        EXPECT_EQ(owner.edits, std::vector<int>{kVariationTemplate});
    }
    // "Current" changes nothing.
    const std::size_t stepsBefore = steps();
    for (const auto& [mode, index] : {std::pair{0, 3}, {1, 4}, {2, 1}}) {
        variation.SetMode(mode);
        variation.Click(index);
    }
    EXPECT_EQ(steps(), stepsBefore);
}

// The typed 7 is not confirmed, so Click has to read it itself. Two clicks add it twice, 7 + 7 =
// 14, with one step and one flash each. After 21 is typed, Click returns a problem and the
// brightness stays at 14.
TEST_F(ColourPalettesTest, ADoubleClickAppliesTwiceAndTheStepEditIsReadFirst) {
    std::vector<int> flashes;
    variation.SetOnFlash([&](int index) { flashes.push_back(index); });
    variation.SetMode(kVariationBrightnessContrast);
    variation.SetEditText(kVariationStepEdit, "7");
    const std::size_t stepsBefore = steps();
    variation.Click(7);  // button down
    variation.Click(7);  // the double click
    EXPECT_EQ(working().brightness, 14);
    EXPECT_EQ(steps(), stepsBefore + 2);
    EXPECT_EQ(variation.Step(), 7);
    EXPECT_EQ(flashes, (std::vector<int>{7, 7}));

    variation.SetEditText(kVariationStepEdit, "21");
    EXPECT_TRUE(variation.Click(7));
    EXPECT_EQ(working().brightness, 14);
}

// Contrast and brightness belong to the selected mode and go to 0 in a single step, while red 20
// and saturation 5 stay for the other modes. Resetting in the saturation mode then clears the 5
// and still leaves the red.
TEST_F(ColourPalettesTest, ResetTouchesOnlyTheModesFields) {
    commit([](auto& w) { w.balanceRed = 20; w.contrast = 30; w.brightness = -10; w.saturation = 5; });
    variation.SetMode(kVariationBrightnessContrast);
    variation.SliderStepped(kVariationStepSlider, 15);
    const std::size_t stepsBefore = steps();
    variation.Reset();
    EXPECT_EQ(variation.Step(), kVariationDefaultStep);
    EXPECT_EQ(working().contrast, 0);
    EXPECT_EQ(working().brightness, 0);
    EXPECT_EQ(working().balanceRed, 20);
    EXPECT_EQ(working().saturation, 5);
    EXPECT_EQ(steps(), stepsBefore + 1);

    // Nothing left to reset in this mode: no step.
    variation.Reset();
    EXPECT_EQ(steps(), stepsBefore + 1);
    variation.SetMode(kVariationSaturation);
    variation.Reset();
    EXPECT_EQ(working().saturation, 0);
    EXPECT_EQ(working().balanceRed, 20);
}

// Saturation is chosen first, so adapting to monochrome film has to force the mode over. A request
// for the balance mode must then have no effect.
TEST_F(ColourPalettesTest, MonochromeFilmOffersOnlyBrightnessAndContrast) {
    variation.SetMode(kVariationSaturation);
    variation.AdaptToFilm(false);
    EXPECT_EQ(variation.Mode(), kVariationBrightnessContrast);
    EXPECT_FALSE(variation.ModeEnabled());
    variation.SetMode(kVariationBalance);
    EXPECT_EQ(variation.Mode(), kVariationBrightnessContrast);
    variation.AdaptToFilm(true);
    EXPECT_TRUE(variation.ModeEnabled());
}

TEST(VariationCells, EachModesCellsAtOneSize) {
    const core::Rect box{6, 30, 294, 270};  // the area starts 6 lower: 288 x 234, cells 72 x 54
    struct Case {
        int mode, index;
        core::Rect cell;
    };
    // Rows of three start at 6 + 18 = 24 with cells 72 + 18 = 90 apart: 24, 114 and 204. The rows
    // themselves start at 36 + 18 = 54 and lie 54 + 18 = 72 apart. In mode 0 the rows of two start
    // half a cell further right, at 24 + 36 = 60, then 150. Mode 2 uses the middle row alone, at
    // 126.
    const std::vector<Case> cases{
        {0, 0, {60, 54, 132, 108}},  {0, 1, {150, 54, 222, 108}},  {0, 2, {24, 126, 96, 180}},
        {0, 3, {114, 126, 186, 180}}, {0, 4, {204, 126, 276, 180}}, {0, 5, {60, 198, 132, 252}},
        {0, 6, {150, 198, 222, 252}}, {1, 0, {24, 54, 96, 108}},    {1, 4, {114, 126, 186, 180}},
        {1, 5, {204, 126, 276, 180}}, {1, 8, {204, 198, 276, 252}}, {2, 0, {24, 126, 96, 180}},
        {2, 1, {114, 126, 186, 180}}, {2, 2, {204, 126, 276, 180}},
    };
    for (const Case& c : cases) {
        const core::Rect cell = VariationCell(box, c.mode, c.index);
        EXPECT_EQ(std::tie(cell.left, cell.top, cell.right, cell.bottom),
                  std::tie(c.cell.left, c.cell.top, c.cell.right, c.cell.bottom))
            << "mode " << c.mode << " thumbnail " << c.index;
    }
    EXPECT_EQ((std::vector<int>{ThumbnailCount(0), ThumbnailCount(1), ThumbnailCount(2)}), (std::vector<int>{7, 9, 3}));
    EXPECT_EQ(CaptionIdOf(0, 4), 9176);
    EXPECT_EQ(CaptionIdOf(1, 4), 9174);
    EXPECT_EQ(CaptionIdOf(2, 2), 9167);

    // The button, 75 x 23, keeps 6 from the right and bottom edges: 300 - 6 = 294 and 320 - 6 =
    // 314. The group box ends 6 above the button's top, at 291 - 6 = 285.
    const VariationLayout layout = LayOutVariation(300, 320, 30, 75, 23);
    EXPECT_EQ(std::tie(layout.resetButton.left, layout.resetButton.top, layout.resetButton.right, layout.resetButton.bottom),
              std::make_tuple(219, 291, 294, 314));
    EXPECT_EQ(std::tie(layout.groupBox.left, layout.groupBox.top, layout.groupBox.right, layout.groupBox.bottom),
              std::make_tuple(6, 30, 294, 285));
}

TEST_F(ColourPalettesTest, ThumbnailsAreTheSourceThroughEachVariation) {
    // The 40 x 30 image is fitted into 20 x 20 with its proportions kept, which gives 20 x 15.
    const core::CDibBitmap source = MakeThumbnailSource(&after, {0, 0, 20, 20});
    ASSERT_TRUE(source.IsValid());
    EXPECT_EQ(source.GetSize().cx, 20);
    EXPECT_EQ(source.GetSize().cy, 15);
    variation.SetMode(kVariationBalance);
    const std::vector<core::CDibBitmap> thumbs = RenderVariations(variation.RenderRequest(source));
    ASSERT_EQ(thumbs.size(), 7u);
    core::CDibBitmap redder = source;
    // Thumbnail 4 of the balance mode adds 10 to red, so the same correction applied directly has
    // to give the same pixel.
    core::ApplyBalanceToDib(&source, &redder, 10, 0, 0, 0, 0, 80, false);
    EXPECT_EQ(thumbs[4].ColourAt(3, 3), redder.ColourAt(3, 3));
    EXPECT_EQ(thumbs[3].ColourAt(3, 3), source.ColourAt(3, 3));
    // Without this, the check against redder would also pass if neither picture had been changed.
    EXPECT_NE(thumbs[4].ColourAt(3, 3), source.ColourAt(3, 3));
}

} // namespace
} // namespace pexora::mainui
