// The exposure page's values, sliders and boxes, and the pixel read-out.
#include <gtest/gtest.h>

#include "app/core/text/string_table.h"
#include "app/main/models/exposure_page_model.h"

namespace pexora::mainui {
namespace {

using Model = ExposurePageModel;

// Drives the page model as the window would: Load gives it an exposure, whether the film is in
// colour and the film format, then sliders and typed boxes change the channel values. Slider and
// box are two views of one value in tenths of an EV, with typed text read in by TakeBoxes, and
// Exposure hands the values out. The film decides which channels may be changed, and the format
// whether simulation is offered. The pixel read-out at the end is a separate function that needs
// no model.
TEST(ExposurePageModel, TypedValuesAreHeldToTenthsWithinTwoEv) {
    const struct {
        const char* typed;
        double value;
        const char* shown;
        int slider;
    } cases[] = {
        {"1.37", 1.3, "1.3", 13}, {"5", 2.0, "2.0", 20},   {"-0.25", -0.2, "-0.2", -2}, {"abc", 0.0, "0.0", 0},
        {"-7", -2.0, "-2.0", -20}, {" +0.7", 0.7, "0.7", 7}, {"0.3", 0.3, "0.3", 3},     {"", 0.0, "0.0", 0},
        {"1.9x", 1.9, "1.9", 19}, {"nan", 0.0, "0.0", 0},   {"1e5", 2.0, "2.0", 20}, {"inf", 0.0, "0.0", 0},
    };
    for (const auto& c : cases) {
        Model model;
        model.Load({}, true, core::film::k35mm);
        model.SetBoxText(kExposureGreenBox, c.typed);
        // Reading a box cuts towards zero to a tenth and limits to 2 either way: 1.37 becomes 1.3
        // and -0.25 becomes -0.2, not -0.3. Leading digits count even with a letter behind them,
        // as in "1.9x". "inf" gives 0 like other text that is no number, whereas the large but
        // finite "1e5" is limited to 2.0.
        model.TakeBoxes();
        EXPECT_DOUBLE_EQ(model.Value(Model::kGreen), c.value) << c.typed;
        EXPECT_EQ(model.BoxText(kExposureGreenBox), c.shown) << c.typed;
        EXPECT_EQ(model.SliderPosition(kExposureGreenSlider), c.slider) << c.typed;
        EXPECT_EQ(model.Exposure(false).green, model.Value(Model::kGreen)) << c.typed;
    }
}

TEST(ExposurePageModel, EveryTenthAgreesBetweenSliderAndBox) {
    for (int position = kExposureSliderMinimum; position <= kExposureSliderMaximum; ++position) {
        Model model;
        model.Load({}, true, core::film::k35mm);
        ASSERT_TRUE(model.SliderMoved(kExposureRedSlider, position, false));
        const std::string shown = model.BoxText(kExposureRedBox);
        // Most tenths have no exact binary form, so a value a hair too small would be cut to the
        // tenth below; running through every position shows that none drifts.
        model.TakeBoxes();   // the box read back gives the same value
        EXPECT_EQ(model.SliderPosition(kExposureRedSlider), position);
        EXPECT_EQ(model.BoxText(kExposureRedBox), shown);
        // An exact comparison on purpose: the value must equal the position divided by 10, which a
        // sum of 0.1 steps would not always do.
        EXPECT_EQ(model.Exposure(false).red, position / 10.0);
    }
}

TEST(ExposurePageModel, SlidersChangeTheirOwnChannelExceptAtTheEndOfAScroll) {
    Model model;
    model.Load({}, true, core::film::k35mm);
    EXPECT_TRUE(model.SliderMoved(kExposureMasterSlider, -7, false));
    EXPECT_TRUE(model.SliderMoved(kExposureBlueSlider, 12, false));
    // True as the last argument marks the end of a scroll: the call reports no change and green
    // stays at 0.0, as checked below.
    EXPECT_FALSE(model.SliderMoved(kExposureGreenSlider, 5, true));
    // A box id is not a slider, so it is refused without touching the channel.
    EXPECT_FALSE(model.SliderMoved(kExposureGreenBox, 5, false));
    const core::CExposureAdjust e = model.Exposure(true);
    EXPECT_DOUBLE_EQ(e.master, -0.7);
    EXPECT_DOUBLE_EQ(e.blue, 1.2);
    EXPECT_EQ(e.red, 0.0);
    EXPECT_EQ(e.green, 0.0);
    EXPECT_EQ(e.flag1, 0);
    // The argument of Exposure ends up in flag2 and nowhere else here; flag1 stays 0 either way it
    // is compared in this test.
    EXPECT_EQ(e.flag2, 1);
    EXPECT_EQ(model.Exposure(false).flag2, 0);
    EXPECT_EQ(model.BoxText(kExposureMasterBox), "-0.7");

    model.Reset();
    // The whole struct is compared, so the master and both flags must be back at their defaults
    // too.
    EXPECT_EQ(model.Exposure(false), core::CExposureAdjust{});
    EXPECT_EQ(model.BoxText(kExposureBlueBox), "0.0");
}

TEST(ExposurePageModel, MonochromeFilmLeavesOnlyTheMaster) {
    core::CExposureAdjust stored;
    stored.red = 1.0, stored.green = -1.0, stored.blue = 0.5, stored.master = 0.4;
    Model model;
    // Loading with the colour argument false drops the stored red, green and blue but keeps the
    // master at 0.4.
    model.Load(stored, false, core::film::k35mm);
    for (int id : {kExposureRedSlider, kExposureRedBox, kExposureRedLabel, kExposureGreenSlider, kExposureGreenBox,
                   kExposureGreenLabel, kExposureBlueSlider, kExposureBlueBox, kExposureBlueLabel})
        EXPECT_FALSE(model.ControlEnabled(id)) << id;
    EXPECT_TRUE(model.ControlEnabled(kExposureMasterSlider));
    EXPECT_TRUE(model.ControlEnabled(kExposureMasterBox));
    EXPECT_FALSE(model.SliderMoved(kExposureRedSlider, 10, false));
    // Text put into a disabled box must not reach the exposure when the boxes are taken.
    model.SetBoxText(kExposureBlueBox, "1.5");
    model.TakeBoxes();
    const core::CExposureAdjust e = model.Exposure(false);
    EXPECT_EQ(e.red, 0.0);
    EXPECT_EQ(e.green, 0.0);
    EXPECT_EQ(e.blue, 0.0);
    EXPECT_DOUBLE_EQ(e.master, 0.4);
    EXPECT_EQ(model.BoxText(kExposureRedBox), "0.0");
    EXPECT_EQ(model.SliderPosition(kExposureRedSlider), 0);

    // Changing the film brings the colour channels back without another Load, and red then accepts
    // a slider move again.
    model.SetFilm(true, core::film::k35mm);
    EXPECT_TRUE(model.ControlEnabled(kExposureRedSlider));
    EXPECT_TRUE(model.SliderMoved(kExposureRedSlider, 10, false));
    EXPECT_DOUBLE_EQ(model.Exposure(false).red, 1.0);
}

TEST(ExposurePageModel, SimulationNeedsAStripFormat) {
    const struct {
        core::FilmFormatCode format;
        bool enabled;
    } cases[] = {{core::film::k35mm, true}, {core::film::kAps, true}, {core::film::kApsSleeve, false}, {core::film::kB645, false}};
    // The two APS codes differ in their result, so the format itself decides and not the film
    // family. Applying to all stays possible in each case.
    for (const auto& c : cases) {
        Model model;
        model.Load({}, true, c.format);
        EXPECT_EQ(model.ControlEnabled(kExposureSimulate), c.enabled) << core::FourCCText(c.format);
        EXPECT_TRUE(model.ControlEnabled(kExposureApplyAll));
    }
}

TEST(ExposureReadout, ShowsBeforeAndAfterAsRgbOrCmyPercent) {
    const core::StringTable& strings = core::MainProgramStrings();
    // The values include both ends of the range, 0 and 255, and the near-end values 1 and 254,
    // where rounding down shows: 1 gives 99 and 254 gives 0.
    const ReadoutPixel raw{0, 128, 255}, shown{1, 254, 100};
    EXPECT_EQ(ExposureReadout(strings, raw, shown, false), "R:0/1\nG:128/254\nB:255/100");
    // (25500 - 100 v) / 255, rounded down: 0 -> 100, 1 -> 99, 128 -> 49, 254 -> 0, 255 -> 0, 100 -> 60.
    EXPECT_EQ(ExposureReadout(strings, raw, shown, true), "C:100/99\nM:49/0\nY:0/60");
    // With no pixel to show, the labels and line breaks stay and just the numbers are left out.
    EXPECT_EQ(EmptyExposureReadout(strings), "R:\nG:\nB:");
}

} // namespace
} // namespace pexora::mainui
