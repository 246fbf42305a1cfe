// The scan-option buttons as the model's kits, the film and the capture mode allow them, and
// where the internal commands are routed.
#include <gtest/gtest.h>

#include <set>

#include "app/main/models/command_routing.h"
#include "app/main/models/main_window_states.h"
#include "app/main/models/option_buttons.h"

namespace pexora::mainui {
namespace {

// The capture mode and the three on flags keep their defaults, so rows that leave them alone
// describe buttons that are not pressed.
OptionButtonInputs ColourFilmOnAFullModel() {
    OptionButtonInputs in;
    in.rocGemKit = true;
    in.iceKit = true;
    in.colourFilm = true;
    return in;
}

// A forbidden button has two outcomes, depending on whether it was on. The rows set the on flags
// to reach both.
TEST(OptionButtons, KitsFilmAndCaptureModeDecideAndAButtonThatWasOnIsSwitchedOff) {
    using State = OptionButtonState;
    // The first flag is whether the button is enabled, the second whether it must be switched off.
    // The second is set only for a button that was on and may no longer be.
    const State usable{true, false}, off{false, false}, switchedOff{false, true};
    const struct {
        const char* what;
        void (*change)(OptionButtonInputs&);
        State roc, gem, ice;
    } cases[] = {
        {"colour film, every kit", [](OptionButtonInputs&) {}, usable, usable, usable},
        {"all on, colour film", [](OptionButtonInputs& in) { in.rocOn = in.gemOn = in.iceOn = true; }, usable, usable, usable},
        {"monochrome film, all on",
         [](OptionButtonInputs& in) {
             in.colourFilm = false;
             in.rocOn = in.gemOn = in.iceOn = true;
         },
         switchedOff, switchedOff, switchedOff},
        {"monochrome film, all off", [](OptionButtonInputs& in) { in.colourFilm = false; }, off, off, off},
        {"16-bit linear keeps ROC off only",
         [](OptionButtonInputs& in) {
             // Mode 2 takes away ROC alone: GEM is on as well and stays usable without being
             // switched off.
             in.captureMode = 2;
             in.rocOn = in.gemOn = true;
         },
         switchedOff, usable, usable},
        {"16-bit capture", [](OptionButtonInputs& in) { in.captureMode = 1; }, usable, usable, usable},
        {"no restoration kit",
         [](OptionButtonInputs& in) {
             // One kit flag governs two buttons. ROC was off and ends up merely disabled, GEM was
             // on and is also switched off.
             in.rocGemKit = false;
             in.gemOn = true;
         },
         off, switchedOff, usable},
        {"no defect correction",
         [](OptionButtonInputs& in) {
             // The mirror case: losing this kit touches ICE and leaves ROC and GEM usable.
             in.iceKit = false;
             in.iceOn = true;
         },
         usable, usable, switchedOff},
    };
    for (const auto& c : cases) {
        OptionButtonInputs in = ColourFilmOnAFullModel();
        c.change(in);
        const OptionButtonStates states = ComputeOptionButtons(in);
        EXPECT_EQ(states.roc, c.roc) << c.what;
        EXPECT_EQ(states.gem, c.gem) << c.what;
        EXPECT_EQ(states.ice, c.ice) << c.what;
    }
    // The two lists together cover types 0 and 4 to 9; only 4, 8 and 9 carry the kit.
    for (int type : {4, 8, 9}) EXPECT_TRUE(HasRocGemKit(type)) << type;
    for (int type : {0, 5, 6, 7}) EXPECT_FALSE(HasRocGemKit(type)) << type;
}

TEST(CommandRouting, RoutedCommandsGoToTheShownPagesInOrderTheRestToTheWindow) {
    // The inner lambda holds its own copy of the set, because the parameter is gone once the outer
    // one returns.
    const auto onlyShown = [](std::set<int> tabs) { return [tabs](int tab) { return tabs.contains(tab); }; };
    const auto all = onlyShown({kIndexTab, kPreviewTab, kExposureTab, kCorrectionTab, kGemTab});
    // The predicate only answers for one tab at a time, so the order comes from the routing
    // itself: the exposure page is last, after correction and GEM.
    for (int routed : {command::kDelete, command::kSelectAll, command::kSelectAllPreview}) {
        EXPECT_EQ(PagesOfferedCommand(routed, all),
                  (std::vector<int>{kIndexTab, kPreviewTab, kCorrectionTab, kGemTab, kExposureTab}))
            << routed;
        EXPECT_EQ(PagesOfferedCommand(routed, onlyShown({kExposureTab})), std::vector<int>{kExposureTab}) << routed;
        EXPECT_EQ(PagesOfferedCommand(routed, onlyShown({})), std::vector<int>{}) << routed;
    }
    // This command has the index page as its one target. With only the preview page shown the list
    // is empty; no other page steps in.
    EXPECT_EQ(PagesOfferedCommand(command::kRebuildFrames, all), std::vector<int>{kIndexTab});
    EXPECT_EQ(PagesOfferedCommand(command::kRebuildFrames, onlyShown({kPreviewTab})), std::vector<int>{});
    // An empty list is also the answer for commands the window keeps, even with every page shown.
    for (int own : {command::kUiEnable, command::kOpticsLock, command::kScannerSetup, command::kFrameChanged,
                    command::kCurveChannel0})
        EXPECT_EQ(PagesOfferedCommand(own, all), std::vector<int>{}) << own;
}

} // namespace
} // namespace pexora::mainui
