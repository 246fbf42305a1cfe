/*
 * Decides for each scan option whether its button can be used and whether an option left on has to
 * be switched off; all three need their kit and colour film, and ROC is also ruled out by one
 * capture mode.
 */
#include "app/main/models/option_buttons.h"

#include <algorithm>
#include <array>

namespace pexora::mainui {
namespace {

constexpr std::int32_t kCaptureLinear16 = 2;
// The scanner types whose sessions bind the restoration kit (model 3 runs as type 4).
constexpr std::array<std::int32_t, 3> kRocGemScannerTypes = {4, 8, 9};

// On but not allowed gives {false, true}; an allowed option, or one already off, gives no
// switch-off.
OptionButtonState Allowed(bool allowed, bool on) { return {allowed, !allowed && on}; }

} // namespace

OptionButtonStates ComputeOptionButtons(const OptionButtonInputs& in) {
    OptionButtonStates states;
    states.roc = Allowed(in.rocGemKit && in.colourFilm && in.captureMode != kCaptureLinear16, in.rocOn);
    states.gem = Allowed(in.rocGemKit && in.colourFilm, in.gemOn);
    states.ice = Allowed(in.iceKit && in.colourFilm, in.iceOn);
    return states;
}

bool HasRocGemKit(std::int32_t scannerType) {
    return std::find(kRocGemScannerTypes.begin(), kRocGemScannerTypes.end(), scannerType) != kRocGemScannerTypes.end();
}

} // namespace pexora::mainui
