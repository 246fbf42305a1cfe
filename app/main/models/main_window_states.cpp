/*
 * Turns a snapshot of the window's situation into enabled flags and tab colours, and supplies the
 * tests on selected frames that such a snapshot needs. ComputeControlStates reads only its inputs,
 * while the two AnySelectedFrame queries walk the frame store through one shared template and
 * differ only in the test they pass. IsDefaultCorrection is the test behind the corrected query,
 * applied to each frame's working correction.
 */
#include "app/main/models/main_window_states.h"

#include <algorithm>

#include "app/core/correction/correct_param.h"
#include "app/core/frames/frame_store.h"
#include "app/main/models/main_window_controls.h"

namespace pexora::mainui {
namespace {

using namespace control;

// Whether any frame of the format at the given list indexes passes the test.
template <typename Test>
bool AnySelectedFrame(core::CFrameStore& frames, core::FilmFormatCode format, std::span<const std::int32_t> selected,
                      Test test) {
    const core::FrameList* list = frames.GetFrameList(format);
    // A format without a list answers false, as does an empty selection.
    if (!list) return false;
    return std::any_of(selected.begin(), selected.end(), [&](std::int32_t index) {
        // The bounds come first because the test dereferences the list entry: with 12 frames,
        // indexes 0 to 11 reach the test, while -1 and 12 count as not passing.
        return index >= 0 && static_cast<std::size_t>(index) < list->size() && test(*(*list)[static_cast<std::size_t>(index)]);
    });
}

} // namespace

bool ControlStates::Enabled(int controlId) const {
    for (const auto& [id, enabled] : controls)
        if (id == controlId) return enabled;
    // An unlisted id reads the same as a disabled one, so a caller cannot tell the two apart here.
    return false;
}

ControlStates ComputeControlStates(const ControlStateInputs& in) {
    const bool anySelected = in.selectedFrames > 0;
    ControlStates states;
    // The array in ControlStates holds exactly ten pairs. Another control needs that size raised
    // too, and a removed one would leave a pair with id 0 behind.
    states.controls = {{
        {kServiceButton, true},
        {kIndexScanButton, in.holderCarriesSeveralFrames},
        {kPreviewButton, anySelected},
        {kScanButton, anySelected},
        {kFilmTypeCombo, true},
        {kFilmFormatCombo, true},
        {kEjectButton, true},
        {kPreferencesButton, true},
        {kHelpButton, true},
        {kWizardButton, in.customWizard},
    }};

    const qt::TabColour grey = qt::kTabGrey, black = qt::kTabBlack;
    states.tabs[kIndexTab] = {in.holderCarriesSeveralFrames, in.holderCarriesSeveralFrames ? black : grey};
    states.tabs[kPreviewTab] = {true, black};
    // ROC disables the exposure tab but does not hide that an adjustment exists: the label turns
    // dark red instead of red, and grey instead of black when there is none.
    if (in.rocOn) states.tabs[kExposureTab] = {false, in.exposureAdjusted ? kTabDarkRed : grey};
    else states.tabs[kExposureTab] = {true, in.exposureAdjusted ? kTabRed : black};
    states.tabs[kCorrectionTab] = {true, in.corrected ? kTabRed : black};
    states.tabs[kGemTab] = {in.gemOn, in.gemOn ? black : grey};
    states.tabsLocked = false;
    return states;
}

bool IsDefaultCorrection(const core::CCorrectParam& c) {
    // The reference is a value-initialised record, so the default levels follow the initialisers
    // of LevelsSetting and are not repeated here.
    const core::LevelsSetting defaultLevels{};
    const bool levels = std::all_of(c.levels.begin(), c.levels.end(), [&](const auto& l) { return l == defaultLevels; });
    const bool curves = std::all_of(c.curves.begin(), c.curves.end(), [](const auto& curve) { return curve.count == 2; });
    const bool selective = std::all_of(c.selectiveColor.begin(), c.selectiveColor.end(),
                                       [](const auto& inks) { return inks == core::SelectiveInks{}; });
    // The unsharp mask rests at non-zero radius, threshold and shadow, so those are compared with
    // their own defaults. A changed radius counts as a correction even while the amount is 0.
    return levels && curves && selective && c.balanceRed == 0 && c.balanceGreen == 0 && c.balanceBlue == 0 &&
           c.contrast == 0 && c.brightness == 0 && c.hue == 0 && c.saturation == 0 && c.lightness == 0 &&
           c.usmAmount == 0 && c.usmRadius == core::kDefaultUsmRadius && c.usmThreshold == 2 &&
           c.usmShadow == core::kDefaultUsmShadow;
}

bool AnySelectedFrameExposureAdjusted(core::CFrameStore& frames, core::FilmFormatCode format,
                                      std::span<const std::int32_t> selected) {
    // Any one non-zero channel is enough, and the channels are tested separately because a sum
    // would let +5 and -5 cancel out.
    return AnySelectedFrame(frames, format, selected, [](const core::CFilmFrame& frame) {
        const core::CExposureAdjust e = frame.GetExposure();
        return e.red != 0 || e.green != 0 || e.blue != 0 || e.master != 0;
    });
}

bool AnySelectedFrameCorrected(core::CFrameStore& frames, core::FilmFormatCode format,
                               std::span<const std::int32_t> selected) {
    return AnySelectedFrame(frames, format, selected,
                            [](const core::CFilmFrame& frame) { return !IsDefaultCorrection(frame.working); });
}

} // namespace pexora::mainui
