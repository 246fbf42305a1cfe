// The main window's enabling and tab colours as a function of what its timer sees, and the
// correction that counts as untouched for the correction tab's colour.
#include <gtest/gtest.h>

#include <string>

#include "app/core/correction/correct_param.h"
#include "app/main/models/main_window_states.h"

namespace pexora::mainui {
namespace {

using qt::kTabBlack;
using qt::kTabGrey;

// A strip with a frame selected, the wizard available, no option on, nothing adjusted.
ControlStateInputs Usual() {
    // Each table row below starts from a fresh copy of this and names only what differs. Fields
    // not set here keep the defaults of ControlStateInputs, so a changed default shifts every row.
    ControlStateInputs in;
    in.holderCarriesSeveralFrames = true;
    in.selectedFrames = 1;
    in.customWizard = true;
    return in;
}

// Each row alters the usual inputs, has the states computed and compares them. The slots of the
// tab array answer to different inputs: slot 0 to the holder, slot 2 to exposure and ROC, slot 3
// to the correction, slot 4 to GEM.
TEST(MainWindowStates, EnablingAndTabColoursFollowTheHolderSelectionWizardOptionsAndFrames) {
    const struct {
        const char* what;
        // A plain function pointer, so a row's lambda must not capture; everything it changes
        // comes through the reference.
        void (*change)(ControlStateInputs&);
        // Only the ids a row has something to say about. An empty list still leaves the tabs and
        // the always-enabled ids to be checked.
        std::vector<std::pair<int, bool>> controls;
        // In tab index order, each entry giving the enabled flag and then the colour. A new tab
        // needs a further entry in every row, or its slot is value-initialised.
        std::array<TabState, kMainTabCount> tabs;
    } cases[] = {
        {"usual", [](ControlStateInputs&) {},
         {{2165, true}, {2249, true}, {2282, true}, {2209, true}},
         {{{true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {false, kTabGrey}}}},
        {"single-frame holder", [](ControlStateInputs& in) { in.holderCarriesSeveralFrames = false; },
         {{2165, false}, {2249, true}},
         {{{false, kTabGrey}, {true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {false, kTabGrey}}}},
        {"no selection", [](ControlStateInputs& in) { in.selectedFrames = 0; },
         {{2165, true}, {2249, false}, {2282, false}},
         {{{true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {false, kTabGrey}}}},
        {"three selected", [](ControlStateInputs& in) { in.selectedFrames = 3; },
         {{2249, true}, {2282, true}},
         {{{true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {false, kTabGrey}}}},
        {"wizard flag 0", [](ControlStateInputs& in) { in.customWizard = false; },
         {{2209, false}},
         {{{true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {false, kTabGrey}}}},
        {"GEM on", [](ControlStateInputs& in) { in.gemOn = true; },
         {},
         {{{true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}}}},
        {"exposure adjusted", [](ControlStateInputs& in) { in.exposureAdjusted = true; },
         {},
         {{{true, kTabBlack}, {true, kTabBlack}, {true, kTabRed}, {true, kTabBlack}, {false, kTabGrey}}}},
        {"ROC on", [](ControlStateInputs& in) { in.rocOn = true; },
         {},
         {{{true, kTabBlack}, {true, kTabBlack}, {false, kTabGrey}, {true, kTabBlack}, {false, kTabGrey}}}},
        {"ROC on over an adjusted exposure",
         [](ControlStateInputs& in) {
             // Adjusted exposure alone gives an enabled red tab and ROC alone a disabled grey one.
             // Together they give a disabled dark red one, so the adjustment still shows while the
             // tab is out of reach.
             in.rocOn = true;
             in.exposureAdjusted = true;
         },
         {},
         {{{true, kTabBlack}, {true, kTabBlack}, {false, kTabDarkRed}, {true, kTabBlack}, {false, kTabGrey}}}},
        {"corrected", [](ControlStateInputs& in) { in.corrected = true; },
         {},
         {{{true, kTabBlack}, {true, kTabBlack}, {true, kTabBlack}, {true, kTabRed}, {false, kTabGrey}}}},
    };
    for (const auto& c : cases) {
        ControlStateInputs in = Usual();
        // The change has to come before the computation, which returns a finished result that
        // later edits of the inputs do not reach.
        c.change(in);
        const ControlStates states = ComputeControlStates(in);
        for (const auto& [id, enabled] : c.controls) EXPECT_EQ(states.Enabled(id), enabled) << c.what << " " << id;
        // These six stay enabled in every row, even with no frame selected or with ROC on.
        for (int id : {2295, 2113, 2114, 2111, 2245, 2138}) EXPECT_TRUE(states.Enabled(id)) << c.what << " " << id;
        for (int tab = 0; tab < kMainTabCount; ++tab)
            EXPECT_EQ(states.tabs[tab], c.tabs[tab]) << c.what << " tab " << tab;
        // None of the inputs varied in the table locks the tabs.
        EXPECT_FALSE(states.tabsLocked) << c.what;
    }
    // An id the computation does not cover tests as false, so a false answer alone does not tell a
    // disabled control from an unknown one.
    EXPECT_FALSE(ComputeControlStates(Usual()).Enabled(2093)) << "a control the timer leaves alone";
}

// Tone tables and the position of a point do not count, while the number of points does: moving
// the second point of a two-point curve leaves the correction untouched, a count of 3 does not.
TEST(MainWindowStates, TheUntouchedCorrectionIsJudgedByItsValuesNotItsTables) {
    const struct {
        const char* what;
        void (*change)(core::CCorrectParam&);
        // The expected answer of IsDefaultCorrection. The unsharp shadow row sets 0 and expects
        // false, so 0 is not that field's default.
        bool untouched;
    } cases[] = {
        {"defaults", [](core::CCorrectParam&) {}, true},
        {"a table entry", [](core::CCorrectParam& c) { c.toneTable[core::kRed][10] = 99; }, true},
        {"a curve point moved, still two", [](core::CCorrectParam& c) { c.curves[core::kMaster].points[1] = core::CurvePoint(255, 200); }, true},
        {"a third curve point", [](core::CCorrectParam& c) { c.curves[core::kGreen].count = 3; }, false},
        {"levels gamma", [](core::CCorrectParam& c) { c.levels[core::kBlue].gamma = 120; }, false},
        {"levels output white", [](core::CCorrectParam& c) { c.levels[core::kMaster].outputWhite = 250; }, false},
        {"balance", [](core::CCorrectParam& c) { c.balanceGreen = -3; }, false},
        {"contrast", [](core::CCorrectParam& c) { c.contrast = 1; }, false},
        {"lightness", [](core::CCorrectParam& c) { c.lightness = 5; }, false},
        {"unsharp amount", [](core::CCorrectParam& c) { c.usmAmount = 50; }, false},
        {"unsharp threshold", [](core::CCorrectParam& c) { c.usmThreshold = 3; }, false},
        {"unsharp shadow", [](core::CCorrectParam& c) { c.usmShadow = 0; }, false},
        {"selective colour", [](core::CCorrectParam& c) { c.selectiveColor[core::kRangeCyan].black = 4; }, false},
    };
    for (const auto& c : cases) {
        // A default-constructed correction is the reference for each row. If a default came to
        // equal a row's value, such as 1 for contrast, that row would no longer change anything
        // and would fail.
        core::CCorrectParam correction;
        c.change(correction);
        EXPECT_EQ(IsDefaultCorrection(correction), c.untouched) << c.what;
    }
}

} // namespace
} // namespace pexora::mainui
