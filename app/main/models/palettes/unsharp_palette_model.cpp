/*
 * Moves four unsharp-mask settings between the palette's fields and the working correction: Load
 * shows them and Store reads them back. The radius is a decimal number in its field but whole
 * tenths in the correction, so both directions convert it.
 */
#include "app/main/models/palettes/unsharp_palette_model.h"

#include <array>
#include <cmath>

namespace pexora::mainui {

namespace {

// These values index kFields as well as ValueOf and ShowValue, so their order must match the rows
// below.
enum Field : std::size_t { kAmount, kRadius, kThreshold, kShadow };

constexpr std::int32_t kRadiusSteps = 10;  // the radius slider counts tenths

constexpr std::array<SliderField, 4> kFields{{
    {kUnsharpAmountEdit, kUnsharpAmountSlider, 0, 500, 100, 1, 0, 500},
    {kUnsharpRadiusEdit, kUnsharpRadiusSlider, 1, 50, 10, kRadiusSteps, 0.1, 5.0},
    {kUnsharpThresholdEdit, kUnsharpThresholdSlider, 0, 255, 51, 1, 0, 255},
    {kUnsharpShadowEdit, kUnsharpShadowSlider, 0, 255, 51, 1, 0, 255},
}};

} // namespace

UnsharpPaletteModel::UnsharpPaletteModel(PaletteOwner& owner) : PaletteModel(kUnsharpTemplate, kFields, owner) {}

void UnsharpPaletteModel::Store(core::CCorrectParam& working) const {
    working.usmAmount = static_cast<std::int32_t>(ValueOf(kAmount));
    // Anything finer than a tenth is cut off, not rounded: 1.5 is stored as 15, and 1.25 as 12.
    working.usmRadius = static_cast<std::int32_t>(std::trunc(ValueOf(kRadius) * kRadiusSteps));
    working.usmThreshold = static_cast<std::int32_t>(ValueOf(kThreshold));
    working.usmShadow = static_cast<std::int32_t>(ValueOf(kShadow));
}

void UnsharpPaletteModel::Load(const core::CCorrectParam& working) {
    ShowValue(kAmount, working.usmAmount);
    ShowValue(kRadius, kFields[kRadius].ValueAt(working.usmRadius));
    ShowValue(kThreshold, working.usmThreshold);
    ShowValue(kShadow, working.usmShadow);
}

void UnsharpPaletteModel::Reset() {
    // With all four values at their defaults, nothing is marked as edited.
    if (ValueOf(kAmount) == kUnsharpDefaultAmount && ValueOf(kRadius) == kUnsharpDefaultRadius &&
        ValueOf(kThreshold) == kUnsharpDefaultThreshold && ValueOf(kShadow) == kUnsharpDefaultShadow)
        return;
    ShowValue(kAmount, kUnsharpDefaultAmount);
    ShowValue(kRadius, kUnsharpDefaultRadius);
    ShowValue(kThreshold, kUnsharpDefaultThreshold);
    ShowValue(kShadow, kUnsharpDefaultShadow);
    // Marked only after all four fields are set, because Store reads its values from them.
    MarkEdited(true);
    Shown();
}

} // namespace pexora::mainui
