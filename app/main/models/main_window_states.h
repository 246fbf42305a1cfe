// Which of the main window's controls and tabs are enabled, and the tabs' label colours, as a
// pure function of what the window sees on each tick of its timer: the loaded holder, the frames
// selected on the index page, the model's custom-wizard flag, the ROC and GEM switches and
// whether a selected frame has an exposure adjustment or a correction.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "app/core/film/film_codes.h"
#include "app/qt/controls/lock_tab_model.h"

namespace pexora::core {
class CCorrectParam;
class CFrameStore;
} // namespace pexora::core

namespace pexora::mainui {

// The tabs in their order.
enum MainTab : int { kIndexTab = 0, kPreviewTab = 1, kExposureTab = 2, kCorrectionTab = 3, kGemTab = 4 };
inline constexpr int kMainTabCount = 5;

inline constexpr qt::TabColour kTabRed = 0xFF0000;
inline constexpr qt::TabColour kTabDarkRed = 0x800000;

struct ControlStateInputs {
    bool holderCarriesSeveralFrames = false;
    std::int32_t selectedFrames = 0;
    bool customWizard = false;        // the model's wizard flag is 1
    bool rocOn = false;
    bool gemOn = false;
    bool exposureAdjusted = false;    // a selected frame of the current format
    bool corrected = false;           // a selected frame's working correction
};

struct TabState {
    bool enabled = true;
    qt::TabColour colour = qt::kTabBlack;
    friend bool operator==(const TabState&, const TabState&) = default;
};

struct ControlStates {
    // Control id and whether it is enabled, for every control the timer looks after.
    std::array<std::pair<int, bool>, 10> controls{};
    std::array<TabState, kMainTabCount> tabs{};
    bool tabsLocked = false;

    // Whether the control is enabled; false for a control the timer does not look after.
    bool Enabled(int controlId) const;
};

ControlStates ComputeControlStates(const ControlStateInputs& inputs);

// Whether the correction is the default one as the tab colour sees it: levels 0/255/0/255 with
// gamma 100 on every channel, every curve of two points, no balance, contrast, brightness, hue,
// saturation or lightness, the unsharp mask at amount 0, radius 10, threshold 2, shadow 16, and
// no selective colour. (The tables and the curves' points are not looked at.)
bool IsDefaultCorrection(const core::CCorrectParam& correction);

// Over the frames of the format at the list indexes given (indexes outside the list are passed
// over): any with an exposure adjustment (red, green, blue or master not 0), any whose working
// correction is not the default one.
bool AnySelectedFrameExposureAdjusted(core::CFrameStore& frames, core::FilmFormatCode format,
                                      std::span<const std::int32_t> selected);
bool AnySelectedFrameCorrected(core::CFrameStore& frames, core::FilmFormatCode format,
                               std::span<const std::int32_t> selected);

} // namespace pexora::mainui
