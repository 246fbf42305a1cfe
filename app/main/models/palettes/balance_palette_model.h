// The brightness, contrast and colour-balance palette without its window: five sliders of
// -100..100 written from their positions, the resulting tone curves shown by a display-only
// curve (the balance table clamped, the master hidden), the output ramp (the ramp bitmap
// through the balance) beside it and the input ramp below it, reset to 0, the automatic set-up
// (the engine's contrast and brightness, the balance back to 0) and the monochrome state, where
// the balance is 0 and cannot be edited and the curves are drawn black.
#pragma once

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/util/geometry.h"
#include "app/main/models/palettes/palette_model.h"
#include "app/qt/curve/curve_model.h"

namespace pexora::mainui {

enum BalanceControl : int {
    kBalanceAutoButton = 2007,
    kBalanceBlueSlider = 2015,
    kBalanceBlueEdit = 2016,
    kBalanceBrightnessSlider = 2022,
    kBalanceBrightnessEdit = 2023,
    kBalanceContrastSlider = 2062,
    kBalanceContrastEdit = 2064,
    kBalanceGreenSlider = 2132,
    kBalanceGreenEdit = 2133,
    kBalanceCurvePlace = 2188,
    kBalanceRedSlider = 2258,
    kBalanceRedEdit = 2259,
    kBalanceBlueLabel = 2343,
    kBalanceGreenLabel = 2344,
    kBalanceRedLabel = 2345,
};

// What monochrome film disables.
inline constexpr int kBalanceColourControls[] = {kBalanceRedSlider,  kBalanceGreenSlider, kBalanceBlueSlider,
                                                 kBalanceRedEdit,    kBalanceGreenEdit,   kBalanceBlueEdit,
                                                 kBalanceRedLabel,   kBalanceGreenLabel,  kBalanceBlueLabel};

inline constexpr int kBalanceTemplate = 3029;
inline constexpr int kBalanceWindowSlot = 5;
inline constexpr int kInputRampBitmap = 1013;
inline constexpr int kOutputRampBitmap = 1025;

// The ramps' strips beside the curve control's rectangle: the output ramp from 17 to 5 pixels
// left of it, as high as it; the input ramp from 5 to 17 pixels below it, as wide as it. Each
// strip is framed in black and its bitmap drawn inside the frame.
struct BalanceRamps {
    core::Rect output, input;
};
BalanceRamps BalanceRampStrips(const core::Rect& curve);

class BalancePaletteModel final : public PaletteModel {
public:
    explicit BalancePaletteModel(PaletteOwner& owner);
    PaletteKeys Keys() const override { return PaletteKeys::ApplyOnEnterSlidersOnEscape; }

    // Nothing when all five are 0; otherwise all 0, one step.
    void Reset() override;
    // From the before image (nothing without it): the engine's contrast and brightness, the
    // balance 0, written at once and closed as one step.
    void AutoSetup();
    void AdaptToFilm(bool colourFilm);
    bool ColourFilm() const { return colourFilm_; }

    const qt::CurveModel& Curve() const { return curve_; }
    qt::CurveModel& Curve() { return curve_; }
    const core::CDibBitmap& InputRamp() const { return inputRamp_; }
    const core::CDibBitmap& OutputRamp() const { return outputRamp_; }

protected:
    void Store(core::CCorrectParam& working) const override;
    void Load(const core::CCorrectParam& working) override;
    void ValuesChanged() override;

private:
    std::int32_t Pivot() const { return Images().pivot; }

    bool colourFilm_ = true;
    qt::CurveModel curve_;
    core::CDibBitmap inputRamp_, outputRampSource_, outputRamp_;
};

} // namespace pexora::mainui
