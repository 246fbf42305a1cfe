/*
 * Supplies the hue, saturation and lightness fields to PaletteModel, whose slider and edit
 * handling changes the values and whose writes come back here through Store. Load goes the other
 * way when the record is reread, and the bar is redrawn from the slider positions afterwards.
 * Reset only marks a change for a later write, while AutoSetup writes the record itself.
 */
#include "app/main/models/palettes/hsl_palette_model.h"

#include <array>

#include "app/core/correction/preview_correction.h"
#include "app/core/frames/frame_store.h"

namespace pexora::mainui {

namespace {

enum Field : std::size_t { kHue, kSaturation, kLightness };

constexpr std::array<SliderField, 3> kFields{{
    {kHslHueEdit, kHslHueSlider, -180, 180, 90, 1, -180, 180},
    {kHslSaturationEdit, kHslSaturationSlider, -100, 100, 20, 1, -100, 100},
    {kHslLightnessEdit, kHslLightnessSlider, -100, 100, 20, 1, -100, 100},
}};

} // namespace

HslPaletteModel::HslPaletteModel(PaletteOwner& owner) : PaletteModel(kHslTemplate, kFields, owner) {
    sourceBar_.LoadResourceBitmap(kHslSpectrumBitmap);
    previewBar_ = sourceBar_;
    // The base leaves the sliders at their minimum, -180 for hue, so the fields go to 0 before the
    // first bar is drawn.
    for (std::size_t i = 0; i < FieldCount(); ++i) ShowValue(i, 0);
    ValuesChanged();
}

void HslPaletteModel::Store(core::CCorrectParam& working) const {
    working.hue = PositionOf(kHue);
    working.saturation = PositionOf(kSaturation);
    working.lightness = PositionOf(kLightness);
}

void HslPaletteModel::Load(const core::CCorrectParam& working) {
    ShowValue(kHue, working.hue);
    ShowValue(kSaturation, working.saturation);
    ShowValue(kLightness, working.lightness);
}

void HslPaletteModel::ValuesChanged() {
    // The preview is made from the unchanged source bar each time, so corrections do not pile up.
    if (sourceBar_.IsValid())
        core::ApplyHslToDib(&sourceBar_, &previewBar_, PositionOf(kHue), PositionOf(kSaturation), PositionOf(kLightness), false);
}

void HslPaletteModel::Reset() {
    if (ValueOf(kHue) == 0 && ValueOf(kSaturation) == 0 && ValueOf(kLightness) == 0) return;
    for (std::size_t i = 0; i < FieldCount(); ++i) ShowValue(i, 0);
    MarkEdited(true);
    Shown();
}

void HslPaletteModel::AutoSetup() {
    if (!Images().before) return;
    // A change still pending goes in first, as its own edit.
    WritePending();
    core::CFrameStore& frames = Frames();
    core::CCorrectParam* working = frames.CheckOutCorrection();
    if (!working) return;
    core::AutoSaturation(Images().before, Images().pivot, *working);
    Load(*working);
    // Commit is false here; MarkEdited(true) below leaves a pending change whose later write
    // passes true and closes the step.
    frames.MarkCorrectionChanged(DialogId(), false);
    Owner().CorrectionEdited(DialogId());
    MarkEdited(true);
    Shown();
}

} // namespace pexora::mainui
