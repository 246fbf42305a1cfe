/*
 * Checks the functions behind the preview page, which turn plain values into answers: a hit code
 * into a drag mode, a colour sample into readout text, page inputs into button states, an image
 * rectangle into a trim shape. Inputs are built inside each case and results compared by value, so
 * no window is needed and the cases can run in any order. The shipped string table is only read,
 * and the one case that needs another text fills a table of its own. Several cases edit one input
 * record step by step, so the order of the lines within them matters.
 */
#include "app/main/models/preview_page_model.h"

#include <gtest/gtest.h>

#include "app/core/text/string_table.h"

namespace pexora::mainui {
namespace {

// Modes 12 to 15 come from codes with the 0x100000 bit and one low bit, modes 16 to 19 from the
// 0x10000 bit and two low bits. All four low bits without either flag give 10, the same as 0.
TEST(PreviewPageModel, HitCodeGivesTheTrimDragMode) {
    struct Case {
        std::int32_t hit;
        std::int32_t mode;
    };
    const Case cases[] = {
        {0, 10},         {0x1111, 10},   {0x101000, 12}, {0x100100, 13}, {0x100010, 14},
        {0x100001, 15},  {0x11100, 16},  {0x10110, 17},  {0x11001, 18},  {0x10011, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        // The result is optional, and an empty one equals no mode, so a code that is not
        // recognised fails here too.
        EXPECT_EQ(TrimDragModeForHit(c.hit), c.mode);
    }
    // Codes the view never reports (a bare corner bit, a side bit alone) drag nothing.
    for (std::int32_t hit : {0x10000, 0x1000, 0x100000, -1})
        EXPECT_FALSE(TrimDragModeForHit(hit).has_value()) << hit;
}

TEST(PreviewPageModel, ColourReadoutShowsBeforeAndAfterAsRgbOrCmy) {
    const core::StringTable& strings = core::MainProgramStrings();
    // The first triple holds the values before, the second those after, each in the order red,
    // green, blue.
    const ReadoutSample sample{{255, 128, 0}, {200, 100, 10}};
    EXPECT_EQ(ColourReadoutText(strings, sample, false), "R:255/200\nG:128/100\nB:0/10");
    // (25500 - 100 v) / 255 with integer division: 200 gives 21, 128 gives 49, 10 gives 96.
    EXPECT_EQ(ColourReadoutText(strings, sample, true), "C:0/21\nM:49/60\nY:100/96");
    EXPECT_EQ(ColourReadoutText(strings, std::nullopt, false), "R:\nG:\nB:");
    // Without a sample the CMY switch has no effect: the labels stay R, G and B and no numbers
    // follow.
    EXPECT_EQ(ColourReadoutText(strings, std::nullopt, true), "R:\nG:\nB:");
}

TEST(PreviewPageModel, ReadoutIgnoresFormatFieldsBeyondItsValues) {
    core::StringTable strings;
    // Seven %d fields for six values. They are filled in the order 1, 4, 2, 5, 3, 6, before and
    // after for each channel, and the seventh stays as text, as do %s, %% and %n.
    strings.set(9141, "%s %d%% %d %d %d %d %d %d %n");
    EXPECT_EQ(ColourReadoutText(strings, ReadoutSample{{1, 2, 3}, {4, 5, 6}}, false), "%s 1%% 4 2 5 3 6 %d %n");
}

// The index counts from 0 and the text from 1. Reversed, the number is the count less the index:
// index 5 of 6 shows 1.
TEST(PreviewPageModel, FrameCounterCountsFromTheEndWhenReversed) {
    EXPECT_EQ(FrameCounterText(0, 6, false), "1/6");
    EXPECT_EQ(FrameCounterText(5, 6, false), "6/6");
    EXPECT_EQ(FrameCounterText(0, 6, true), "6/6");
    EXPECT_EQ(FrameCounterText(5, 6, true), "1/6");

    const auto arrows = [](std::int32_t index, std::int32_t count) {
        // The arrows take no reversed flag; they depend only on where the index lies between the
        // first and last frame.
        const FrameArrows a = FrameArrowsFor(index, count);
        return std::pair{a.previous, a.next};
    };
    EXPECT_EQ(arrows(0, 6), std::pair(false, true));
    EXPECT_EQ(arrows(3, 6), std::pair(true, true));
    EXPECT_EQ(arrows(5, 6), std::pair(true, false));
    EXPECT_EQ(arrows(0, 1), std::pair(false, false));
}

// The arguments are the active tool, the button and its new state. Switching on replaces the
// active tool, so at most one is active, and of the tools switched on here only zoom sets the zoom
// limits.
TEST(PreviewPageModel, ToolButtonsExcludeEachOther) {
    using T = PreviewTool;
    const PreviewToolState zoom = ToggleTool(T::Hand, T::Zoom, true);
    EXPECT_EQ(zoom.tool, T::Zoom);
    EXPECT_EQ(zoom.viewToolMode, 3);
    EXPECT_EQ(zoom.cursor, 2195);
    EXPECT_TRUE(zoom.zoomLimits);

    EXPECT_EQ(ToggleTool(T::Zoom, T::Hand, true), (PreviewToolState{T::Hand, 1, 2135, false}));
    EXPECT_EQ(ToggleTool(T::Hand, T::AfPoint, true), (PreviewToolState{T::AfPoint, 0, 2003, false}));
    EXPECT_EQ(ToggleTool(T::AfPoint, T::ManualFocus, true), (PreviewToolState{T::ManualFocus, 0, 2197, false}));
    // What remains when the active tool's own button is released: the selection tool with its own
    // view mode and cursor.
    const PreviewToolState selection{T::Selection, 4, 2354, false};
    for (T tool : {T::Zoom, T::Hand, T::AfPoint, T::ManualFocus})
        EXPECT_EQ(ToggleTool(tool, tool, false), selection);
    // A button switched off that was not the active tool leaves the active one.
    EXPECT_EQ(ToggleTool(T::Zoom, T::AfPoint, false).tool, T::Zoom);
}

TEST(PreviewPageModel, DigitalRocClearsAndDisablesBothAeLocks) {
    PreviewPageInputs in;
    in.hasImage = true;
    in.usesAutoExposure = true;
    in.exposureMeasuredInFormat = true;
    in.aeOption = 1;
    in.formatExposureLocked = true;
    const PreviewPageEnabling on = ComputePreviewPageEnabling(in);
    // The flags are enabled, pressed and option to be cleared. This is the starting point, with
    // both locks available and set.
    EXPECT_EQ(on.aeAreaLock, (LockButton{true, true, false}));
    EXPECT_EQ(on.aeLock, (LockButton{true, true, false}));

    in.rocOn = true;
    const PreviewPageEnabling roc = ComputePreviewPageEnabling(in);
    EXPECT_EQ(roc.aeAreaLock, (LockButton{false, false, true}));
    EXPECT_EQ(roc.aeLock, (LockButton{false, false, true}));

    // Without auto exposure the frame's AE-area option is cleared; the format's lock is only shown.
    in.rocOn = false;
    in.usesAutoExposure = false;
    const PreviewPageEnabling manual = ComputePreviewPageEnabling(in);
    EXPECT_EQ(manual.aeAreaLock, (LockButton{false, false, true}));
    EXPECT_EQ(manual.aeLock, (LockButton{false, true, false}));
}

TEST(PreviewPageModel, ButtonsFollowTheImageTheCropAndTheModel) {
    PreviewPageInputs in;
    const PreviewPageEnabling none = ComputePreviewPageEnabling(in);
    // Joined with or, so a single enabled button fails the check, though the message will not say
    // which one.
    EXPECT_FALSE(none.orientation || none.zoomAndHand || none.wholeView || none.apsPrintSize ||
                 none.focusTools || none.zoomPreview || none.autoCrop);

    in.hasImage = true;
    in.focusToolsModel = true;
    const PreviewPageEnabling plain = ComputePreviewPageEnabling(in);
    EXPECT_TRUE(plain.orientation && plain.zoomAndHand && plain.wholeView && plain.apsPrintSize &&
                plain.focusTools && plain.autoCrop);
    EXPECT_FALSE(plain.zoomPreview);  // only on models with cropped previews

    // These add to the inputs above, so the image and the focus tools are still there and the
    // buttons below go off for other reasons.
    in.wholeView = true;
    in.croppedPreviewModel = true;
    in.cropped = true;
    const PreviewPageEnabling cropped = ComputePreviewPageEnabling(in);
    EXPECT_FALSE(cropped.zoomAndHand);
    EXPECT_FALSE(cropped.apsPrintSize);
    EXPECT_FALSE(cropped.autoCrop);
    EXPECT_TRUE(cropped.zoomPreview);
}

// The first lock takes away both rights, the second only the first right. With both set the result
// is that of the first lock alone.
TEST(PreviewPageModel, SizeLocksLimitTheSelection) {
    EXPECT_EQ(SelectionRightsFor(false, false), (SelectionRights{true, true}));
    EXPECT_EQ(SelectionRightsFor(true, false), (SelectionRights{false, false}));
    EXPECT_EQ(SelectionRightsFor(false, true), (SelectionRights{false, true}));
    EXPECT_EQ(SelectionRightsFor(true, true), (SelectionRights{false, false}));
}

TEST(PreviewPageModel, ButtonCycles) {
    std::int32_t variant = 0;
    std::vector<std::int32_t> variants;
    for (int i = 0; i < 4; ++i) {
        // Stored before stepping, so the list begins with the starting variant 0.
        variants.push_back(variant);
        variant = NextAutoCropVariant(variant);
    }
    EXPECT_EQ(variants, (std::vector<std::int32_t>{0, 1, 2, 0}));
    // A value outside the cycle starts it over instead of counting on.
    EXPECT_EQ(NextAutoCropVariant(7), 0);

    std::int32_t aps = 0;
    std::vector<std::int32_t> sizes;
    // Stored after stepping, so the list begins with 1. Size 0 is only a starting value; 3 is
    // followed by 1.
    for (int i = 0; i < 4; ++i) sizes.push_back(aps = NextApsPrintSize(aps));
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{1, 2, 3, 1}));
}

TEST(PreviewPageModel, ApsShapeIsCentredAndShrunkToFit) {
    // The shape is 309 by 216, and halves are rounded down: (640 - 309) / 2 gives 165 and (426 -
    // 216) / 2 gives 105.
    EXPECT_EQ(ApsTrimRect(1, {0, 0, 640, 426}), (core::Rect{165, 105, 474, 321}));
    EXPECT_EQ(ApsTrimRect(2, {10, 20, 410, 320}), (core::Rect{20, 62, 400, 278}));
    // Here the shape is 380 by 113, so the top is (200 - 113) / 2 = 43 and the bottom 43 + 113 =
    // 156.
    EXPECT_EQ(ApsTrimRect(3, {0, 0, 500, 200}), (core::Rect{60, 43, 440, 156}));
    // Wider than the image: scaled down keeping 380:216.
    const core::Rect shrunk = ApsTrimRect(2, {0, 0, 190, 400});
    EXPECT_EQ(shrunk.width(), 190);
    EXPECT_EQ(shrunk.height(), 108);
    // Size 0 has no shape, and an empty image gives no rectangle for any valid size tried here.
    EXPECT_TRUE(ApsTrimRect(0, {0, 0, 640, 426}).isEmpty());
    EXPECT_TRUE(ApsTrimRect(1, {}).isEmpty());
}

// A click on a zoom preview lands in the frame's preview as the frame maps its trimming back:
// the origin's x runs along the preview's height.
TEST(PreviewPageModel, CroppedPreviewPointInTheWholeFrame) {
    // The origin's coordinates are swapped before adding, then the sum is scaled by 300 / 600: (10
    // + 80) / 2 = 45 and (20 + 120) / 2 = 70.
    EXPECT_EQ(CroppedToFramePreview({10, 20}, {120, 80}, 300, 600), (core::Point{45, 70}));
    EXPECT_EQ(CroppedToFramePreview({0, 0}, {0, 0}, 300, 600), (core::Point{0, 0}));
    // The last argument is the divisor, so 0 returns the point as it came, without adding the
    // origin either.
    EXPECT_EQ(CroppedToFramePreview({7, 9}, {4, 4}, 300, 0), (core::Point{7, 9})) << "no resolution: unchanged";
}

TEST(PreviewPageModel, ViewHoverNoticesGiveHelpStrings) {
    EXPECT_EQ(ViewHelpString(1019), 2215);
    EXPECT_EQ(ViewHelpString(1020), 2265);
    EXPECT_EQ(ViewHelpString(1021), 2204);
    // Zero is an answer in its own right, a known notice without a help text, and differs from the
    // empty result for a notice such as 1008.
    for (std::int32_t notice : {1015, 1016, 1017, 1018}) EXPECT_EQ(ViewHelpString(notice), 0);
    EXPECT_FALSE(ViewHelpString(1008).has_value());
    const core::StringTable& strings = core::MainProgramStrings();
    // The ids are bare numbers in the mapping, so this confirms that the main program's table has
    // a text for each.
    for (int id : {2215, 2265, 2204}) EXPECT_TRUE(strings.has(id)) << id;
}

} // namespace
} // namespace pexora::mainui
