// The eyedropper values model: push and pull between black and white on leaving a box, the
// ranges, packing for colour and monochrome film, and Cancel without any checking.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/main/models/eyedropper_values_model.h"

namespace pexora::mainui {
namespace {

// Exercises the black and white target levels as box texts, one pair for each colour channel.
// Leaving a box moves the opposite level of that channel if needed, so that white stays at least 2
// above black and the box just left keeps its value. Ok checks the texts and either names the
// faulty box with its range or packs the levels into two colour words. On monochrome film the
// green boxes stand for all three channels, and once Cancel is under way the texts are no longer
// checked.
TEST(EyedropperValues, LeavingABoxPushesOrPullsTheOtherLevelOfItsChannel) {
    struct Case {
        const char* what;
        int blackBox, whiteBox;
        const char *black, *white;
        int left;
        const char *blackAfter, *whiteAfter;
    };
    // The arithmetic is black + 2 or white - 2: 200 pushes white to 202, and 150 pulls black to
    // 148. At the limits 253 + 2 = 255 and 2 - 2 = 0, which is why black ends at 253 and white
    // starts at 2: the moved level never leaves 0 to 255.
    const Case cases[] = {
        {"black green pushes white", kBlackGreenBox, kWhiteGreenBox, "200", "150", kBlackGreenBox, "200", "202"},
        {"white green pulls black", kBlackGreenBox, kWhiteGreenBox, "200", "150", kWhiteGreenBox, "148", "150"},
        {"black red at 253 pushes to 255", kBlackRedBox, kWhiteRedBox, "253", "100", kBlackRedBox, "253", "255"},
        {"white blue at 2 pulls to 0", kBlackBlueBox, kWhiteBlueBox, "100", "2", kWhiteBlueBox, "0", "2"},
        {"one apart is pushed", kBlackBlueBox, kWhiteBlueBox, "50", "51", kBlackBlueBox, "50", "52"},
        {"two apart stays", kBlackRedBox, kWhiteRedBox, "10", "12", kWhiteRedBox, "10", "12"},
        // Only the left box's channel is mended.
        {"other channel untouched", kBlackRedBox, kWhiteRedBox, "200", "150", kBlackGreenBox, "200", "150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EyedropperValuesModel model({}, true);
        model.SetBoxText(c.blackBox, c.black);
        model.SetBoxText(c.whiteBox, c.white);
        // Leaving a box also reports a bad text in another one, so no error here means that the
        // channels left alone start with valid levels.
        EXPECT_EQ(model.BoxLeft(c.left, false), std::nullopt);
        EXPECT_EQ(model.BoxText(c.blackBox), c.blackAfter);
        EXPECT_EQ(model.BoxText(c.whiteBox), c.whiteAfter);
    }
}

TEST(EyedropperValues, RangesAndColourPacking) {
    // Red is the lowest byte and blue the highest: 0x030201 splits into red 1, green 2 and blue 3.
    EyedropperValuesModel model({0x030201, 0xFDFEFF}, true);
    EXPECT_EQ(model.BoxText(kBlackRedBox), "1");
    EXPECT_EQ(model.BoxText(kBlackGreenBox), "2");
    EXPECT_EQ(model.BoxText(kBlackBlueBox), "3");
    EXPECT_EQ(model.BoxText(kWhiteRedBox), "255");
    EXPECT_TRUE(model.HiddenControls().empty());

    model.SetBoxText(kBlackBlueBox, "253");
    model.SetBoxText(kWhiteBlueBox, "255");
    auto ok = model.Ok();
    EXPECT_EQ(ok.error, std::nullopt);
    // Blue 253 is 0xFD and goes to the top byte, while the untouched 02 and 01 stay below it. A
    // gap of exactly 2, 253 to 255, is accepted.
    EXPECT_EQ(ok.targets, (EyedropperTargets{0xFD0201, 0xFFFEFF}));

    struct Case { int box; const char* text; FieldError error; };
    // "-1" is a readable number and so fails on the range, while "2x" is refused as no integer
    // although it starts with a valid one.
    const Case refused[] = {
        {kBlackBlueBox, "254", {kBlackBlueBox, FieldError::OutOfRange, 0, 253}},
        {kWhiteGreenBox, "1", {kWhiteGreenBox, FieldError::OutOfRange, 2, 255}},
        {kBlackRedBox, "-1", {kBlackRedBox, FieldError::OutOfRange, 0, 253}},
        {kWhiteRedBox, "2x", {kWhiteRedBox, FieldError::NotAnInteger, 2, 255}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        const std::string before = model.BoxText(c.box);
        model.SetBoxText(c.box, c.text);
        EXPECT_EQ(model.Ok().error, c.error);
        // Leaving another box reports it too and changes nothing.
        EXPECT_EQ(model.BoxLeft(kBlackGreenBox, false), c.error);
        // The refused text stays as typed, so the user can correct it.
        EXPECT_EQ(model.BoxText(c.box), c.text);
        // The good text is put back so that the next case has one bad box; otherwise the error of
        // an earlier case could be reported instead.
        model.SetBoxText(c.box, before);
    }
}

TEST(EyedropperValues, MonochromeFilmUsesTheGreyLevelInAllThreeChannels) {
    EyedropperValuesModel model({0x102030, 0xE0D0C0}, false);
    const std::vector<int> hidden = model.HiddenControls();
    EXPECT_EQ(hidden.size(), 10u);
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), kBlackGreenBox), 0);
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), kWhiteGreenBox), 0);
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), kBlackRedBox), 1);
    model.SetBoxText(kBlackGreenBox, "10");
    model.SetBoxText(kWhiteGreenBox, "240");
    const auto ok = model.Ok();
    EXPECT_EQ(ok.error, std::nullopt);
    // The grey level is repeated in each byte: 10 is 0x0A and gives 0x0A0A0A, 240 is 0xF0 and
    // gives 0xF0F0F0. The differing red and blue loaded at the start are gone.
    EXPECT_EQ(ok.targets, (EyedropperTargets{0x0A0A0A, 0xF0F0F0}));
}

TEST(EyedropperValues, CancelClosesWithoutCheckingABadBox) {
    EyedropperValuesModel model({}, true);
    model.SetBoxText(kBlackRedBox, "9999");
    // The box loses the focus to Cancel: nothing is read.
    EXPECT_EQ(model.BoxLeft(kBlackRedBox, true), std::nullopt);
    model.Cancel();
    EXPECT_TRUE(model.Cancelling());
    // The argument is false this time, so it is the state remembered from Cancel that keeps the
    // late loss of focus from checking the box.
    EXPECT_EQ(model.BoxLeft(kBlackRedBox, false), std::nullopt);
    EXPECT_EQ(model.BoxText(kBlackRedBox), "9999");
}

} // namespace
} // namespace pexora::mainui
