// The unsharp-mask palette without its window: amount 0..500 %, radius 0.1..5.0 pixels (the
// slider in tenths, 1..50), threshold and shadow protection 0..255. The fields, not the slider
// positions, are written: the radius as trunc(radius x 10), so a radius of 0.25 puts the slider
// at 2 and stores 2 while the edit keeps showing 0.25. Every edit is range-checked.
#pragma once

#include "app/main/models/palettes/palette_model.h"

namespace pexora::mainui {

enum UnsharpControl : int {
    kUnsharpAmountEdit = 2171,
    kUnsharpAmountSlider = 2378,
    kUnsharpRadiusSlider = 2379,
    kUnsharpRadiusEdit = 2380,
    kUnsharpThresholdSlider = 2381,
    kUnsharpThresholdEdit = 2382,
    kUnsharpShadowSlider = 2383,
    kUnsharpShadowEdit = 2384,
};

inline constexpr int kUnsharpTemplate = 3047;
inline constexpr int kUnsharpWindowSlot = 6;

// The palette's defaults: amount 0, radius 1.0, threshold 2, shadow 16.
inline constexpr std::int32_t kUnsharpDefaultAmount = 0;
inline constexpr double kUnsharpDefaultRadius = 1.0;
inline constexpr std::int32_t kUnsharpDefaultThreshold = 2;
inline constexpr std::int32_t kUnsharpDefaultShadow = 16;

class UnsharpPaletteModel final : public PaletteModel {
public:
    explicit UnsharpPaletteModel(PaletteOwner& owner);

    // Nothing at the defaults (the radius exactly 1.0); otherwise the defaults, one step.
    void Reset() override;

protected:
    bool HasImages() const override { return Images().before && Images().after; }
    void Store(core::CCorrectParam& working) const override;
    void Load(const core::CCorrectParam& working) override;
};

} // namespace pexora::mainui
