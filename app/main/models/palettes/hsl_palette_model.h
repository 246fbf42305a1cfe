// The hue/saturation/lightness palette without its window: hue -180..180, saturation and
// lightness -100..100 on sliders with edits, written from the slider positions; a preview bar,
// the spectrum of bitmap 1002 corrected with the slider values; reset to 0 and the automatic
// set-up from the page's before image.
#pragma once

#include "app/core/imaging/dib_bitmap.h"
#include "app/main/models/palettes/palette_model.h"

namespace pexora::mainui {

enum HslControl : int {
    kHslAutoButton = 2007,
    kHslSourceBarPlace = 2057,
    kHslPreviewBarPlace = 2058,
    kHslBarArrowPlace = 2095,
    kHslHueSlider = 2146,
    kHslHueEdit = 2147,
    kHslLightnessSlider = 2173,
    kHslLightnessEdit = 2174,
    kHslSaturationSlider = 2273,
    kHslSaturationEdit = 2274,
};

inline constexpr int kHslTemplate = 3012;
inline constexpr int kHslWindowSlot = 1;
inline constexpr int kHslSpectrumBitmap = 1002;
inline constexpr int kHslBarArrowIcon = 4013;

class HslPaletteModel final : public PaletteModel {
public:
    explicit HslPaletteModel(PaletteOwner& owner);

    // Nothing when all three are 0; otherwise all three 0, one history step.
    void Reset() override;
    // From the before image (nothing without it): hue, saturation and lightness of the working
    // correction set by the engine's automatic saturation, shown, and closed as one step.
    void AutoSetup();

    const core::CDibBitmap& SourceBar() const { return sourceBar_; }
    const core::CDibBitmap& PreviewBar() const { return previewBar_; }

protected:
    void Store(core::CCorrectParam& working) const override;
    void Load(const core::CCorrectParam& working) override;
    void ValuesChanged() override;

private:
    core::CDibBitmap sourceBar_;
    core::CDibBitmap previewBar_;
};

} // namespace pexora::mainui
