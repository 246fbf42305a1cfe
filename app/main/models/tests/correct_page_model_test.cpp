// The correction page's rules without widgets: the enabling of its sixteen buttons (and the
// navigation lock), which palettes may stay shown, where the gallery and the views go with and
// without the original, the stepping arrows and ends, the Shift rule of the read-out, the
// snapshot cell and the shown-flags in their preference words.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/prefs/preferences.h"
#include "app/main/models/correct_page_model.h"

namespace pexora::mainui {
namespace {

using namespace correct_page;

// Checks the page's rules through plain calls: small input structs or numbers go in, and the
// returned states, rectangles, steps and flags are compared with literals. The two enabling tests
// look buttons up by id with this helper, which records a test failure for an id absent from the
// list and returns false instead of dereferencing the end iterator. The read-out rule carries
// state from one call to the next, so its ticks must stay in order. The preference test loads and
// saves through one preferences object that its rows share, so it clears the words itself.
bool EnabledIn(const std::vector<ButtonEnabling>& states, int id) {
    const auto found = std::find_if(states.begin(), states.end(), [id](const ButtonEnabling& s) { return s.id == id; });
    EXPECT_NE(found, states.end()) << id;
    return found != states.end() && found->enabled;
}

TEST(CorrectPageModel, NavigationDisablesTheSixteenButtonsAndNothingElse) {
    // The film and option fields are not named here and keep their defaults; the last loop passes
    // only while those defaults hold no button back.
    CorrectPageInputs inputs{.navigating = true, .hasImage = true, .canUndo = true, .canRedo = true};
    const std::vector<ButtonEnabling> states = CorrectPageEnabling(inputs);
    // The size is asserted first because the loop below would pass on an empty list without
    // checking anything.
    ASSERT_EQ(states.size(), 16u);
    for (const ButtonEnabling& state : states) EXPECT_FALSE(state.enabled) << state.id;
    inputs.navigating = false;
    EXPECT_EQ(CorrectPageEnabling(inputs).size(), 16u);
    for (const ButtonEnabling& state : CorrectPageEnabling(inputs)) EXPECT_TRUE(state.enabled) << state.id;
}

TEST(CorrectPageModel, EnablingFollowsTheImageTheFilmAndTheHistory) {
    struct Case {
        CorrectPageInputs inputs;
        int id;
        bool enabled;
    };
    // Each row names just the inputs its rule depends on. Undo appears with an image but no
    // history and with history but no image, since either lack alone must disable it; stepping to
    // the previous frame needs no image.
    const Case cases[] = {
        {{.hasImage = false}, kPreviousFrame, true},
        {{.hasImage = false}, kToneCurveButton, false},
        {{.hasImage = false}, kSnapshot, false},
        {{.hasImage = true, .colourFilm = false}, kHslButton, false},
        {{.hasImage = true, .colourFilm = false}, kSelectiveButton, false},
        {{.hasImage = true, .colourFilm = false}, kToneCurveButton, true},
        {{.hasImage = true, .colourFilm = false}, kUnsharpButton, true},
        {{.hasImage = true, .colourFilm = true, .selectiveOption = false}, kSelectiveButton, false},
        {{.hasImage = true, .unsharpOption = false}, kUnsharpButton, false},
        {{.hasImage = true, .canUndo = false}, kUndo, false},
        {{.hasImage = false, .canUndo = true}, kUndo, false},
        {{.hasImage = true, .canRedo = true}, kRedo, true},
        {{.hasImage = true}, kShowOriginal, true},
    };
    for (const Case& c : cases) EXPECT_EQ(EnabledIn(CorrectPageEnabling(c.inputs), c.id), c.enabled) << c.id;
}

TEST(CorrectPageModel, MonochromeHidesTheHslAndSelectiveColourPalettesAndNoImageHidesAll) {
    const CorrectPageInputs mono{.hasImage = true, .colourFilm = false};
    for (const PaletteButton& row : kPaletteButtons) {
        const bool colourOnly = row.palette == kHslPalette || row.palette == kSelectiveColourPalette;
        // Film type matters for the two colour palettes alone; the two checks below leave the film
        // at its default, so they test the image condition by itself.
        EXPECT_EQ(PaletteMayShow(row.palette, mono), !colourOnly) << row.palette;
        EXPECT_TRUE(PaletteMayShow(row.palette, {.hasImage = true}));
        EXPECT_FALSE(PaletteMayShow(row.palette, {.hasImage = false}));
    }
}

TEST(CorrectPageModel, WithoutTheOriginalTheBeforeRectangleIsEmptyAndTheAfterViewTakesTheArea) {
    const CorrectPageLayout alone = LayoutCorrectPage(600, 300, false);
    EXPECT_TRUE(alone.beforeBox.isEmpty());
    EXPECT_TRUE(alone.beforeView.isEmpty());
    EXPECT_EQ(alone.afterBox, (core::Rect{134, 45, 600, 300}));
    // The view lies inside its box by 1 at the left, right and bottom and by 4 at the top: 134 + 1
    // = 135, 45 + 4 = 49, 600 - 1 = 599, 300 - 1 = 299.
    EXPECT_EQ(alone.afterView, (core::Rect{135, 49, 599, 299}));
    EXPECT_EQ(alone.gallery, (core::Rect{-1, 47, 131, 301}));

    const CorrectPageLayout both = LayoutCorrectPage(600, 300, true);
    // (466 - 4) / 2 = 231 each, 4 apart.
    EXPECT_EQ(both.beforeBox, (core::Rect{134, 45, 365, 300}));
    // The before box ends at 134 + 231 = 365, the gap brings the left edge to 369, and 369 + 231 =
    // 600 meets the page's right edge with no pixel left over.
    EXPECT_EQ(both.afterBox, (core::Rect{369, 45, 600, 300}));
    EXPECT_EQ(both.beforeView, (core::Rect{135, 49, 364, 299}));
    // A page narrower than the gallery column gives the gallery all of it.
    EXPECT_EQ(LayoutCorrectPage(100, 300, true).gallery.right, 101);
}

TEST(CorrectPageModel, SteppingStopsAtTheEndsAndShowsArrowsOnlyOnAStrip) {
    // The arguments are position, count and step. A target outside 0 to count - 1 gives no value
    // rather than a clamped one, so 5 + 1 of 6 yields nothing, and neither does a step in an empty
    // list.
    EXPECT_EQ(StepTarget(0, 6, -1), std::nullopt);
    EXPECT_EQ(StepTarget(5, 6, 1), std::nullopt);
    EXPECT_EQ(StepTarget(2, 6, 1), 3);
    EXPECT_EQ(StepTarget(2, 6, -1), 1);
    EXPECT_EQ(StepTarget(0, 0, 1), std::nullopt);
    EXPECT_EQ(CorrectPageArrows(0, 6, true), (StepArrows{false, true}));
    EXPECT_EQ(CorrectPageArrows(5, 6, true), (StepArrows{true, false}));
    // Position 2 of 6 could step both ways, so it is the last argument alone that hides both
    // arrows here.
    EXPECT_EQ(CorrectPageArrows(2, 6, false), (StepArrows{false, false}));
}

TEST(CorrectPageModel, TheReadOutFollowsShiftAtTheNextTickOrEveryTickWhileTheWindowIsDisabled) {
    // One rule object serves the whole test because a tick is compared with the Shift state of the
    // tick before. The first tick returns false with Shift up, so the remembered state starts as
    // not pressed.
    ShiftReadoutRule rule;
    EXPECT_FALSE(rule.Tick(true, false));
    EXPECT_TRUE(rule.Tick(true, true));    // pressed
    EXPECT_FALSE(rule.Tick(true, true));   // held
    EXPECT_TRUE(rule.Tick(true, false));   // released: switches back at this tick
    EXPECT_TRUE(rule.Tick(false, false));  // disabled window: every tick
}

TEST(CorrectPageModel, ASnapshotThumbnailFitsTheBeforeImageInto120Square) {
    // The longer side decides the scale and the shape is kept: 120 / 300 = 0.4 gives 120 by 80,
    // and 120 / 400 = 0.3 gives 30 by 120.
    EXPECT_EQ(SnapshotThumbnailSize({300, 200}), (core::BitmapSize{120, 80}));
    EXPECT_EQ(SnapshotThumbnailSize({100, 400}), (core::BitmapSize{30, 120}));
}

TEST(CorrectPageModel, TheEightFlagsLiveInTheirPreferenceWords) {
    core::CPreferences prefs;
    const struct {
        int word;
        bool CorrectPageFlags::*flag;
    } words[] = {{148, &CorrectPageFlags::showAll},   {186, &CorrectPageFlags::selectiveColour},
                 {187, &CorrectPageFlags::toneCurve}, {188, &CorrectPageFlags::hsl},
                 {189, &CorrectPageFlags::original},  {190, &CorrectPageFlags::balance},
                 {191, &CorrectPageFlags::unsharp},   {192, &CorrectPageFlags::variation}};
    for (const auto& row : words) {
        // All eight words are cleared before one is set, so a flag loaded from a neighbour's word
        // shows up as a difference in the comparison of the whole struct.
        for (const auto& other : words) prefs.Word(other.word) = 0;
        prefs.Word(row.word) = 1;
        CorrectPageFlags flags = CorrectPageFlags::Load(prefs);
        CorrectPageFlags expected;
        expected.*row.flag = true;
        EXPECT_EQ(flags, expected) << row.word;
        // The word goes back to 0 before saving, so the 1 found afterwards can only have been
        // written by Save.
        prefs.Word(row.word) = 0;
        flags.Save(prefs);
        EXPECT_EQ(prefs.Word(row.word), 1);
    }
    CorrectPageFlags flags;
    *flags.OfButton(kHslButton) = true;
    EXPECT_TRUE(flags.hsl);
    // A button without a flag of its own yields null, so a caller must test the pointer before
    // writing through it as the line above does for a palette button.
    EXPECT_EQ(flags.OfButton(kUndo), nullptr);
}

} // namespace
} // namespace pexora::mainui
