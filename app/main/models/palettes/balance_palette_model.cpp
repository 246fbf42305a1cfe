/*
 * Keeps five sliders, a display curve and an output ramp in step with a correction record. Load
 * puts the record's values on the sliders and Store writes their positions back, while
 * ValuesChanged turns the same positions into the curve's table and the ramp picture. Reset and
 * AutoSetup both finish by marking the edit and calling Shown. AdaptToFilm sets the flag that
 * makes Load show a zero balance on monochrome film.
 */
#include "app/main/models/palettes/balance_palette_model.h"

#include <array>

#include "app/core/correction/preview_correction.h"
#include "app/core/correction/tone_table.h"
#include "app/core/frames/frame_store.h"

namespace pexora::mainui {

namespace {

// These values index kFields and name the slider in ShowValue and PositionOf, so both lists must
// keep the same order.
enum Field : std::size_t { kBrightness, kContrast, kRed, kGreen, kBlue };

constexpr std::array<SliderField, 5> kFields{{
    {kBalanceBrightnessEdit, kBalanceBrightnessSlider, -100, 100, 20, 1, -100, 100},
    {kBalanceContrastEdit, kBalanceContrastSlider, -100, 100, 20, 1, -100, 100},
    {kBalanceRedEdit, kBalanceRedSlider, -100, 100, 20, 1, -100, 100},
    {kBalanceGreenEdit, kBalanceGreenSlider, -100, 100, 20, 1, -100, 100},
    {kBalanceBlueEdit, kBalanceBlueSlider, -100, 100, 20, 1, -100, 100},
}};

constexpr std::array<qt::Rgb, 4> kStrongColours{qt::MakeRgb(192, 0, 0), qt::MakeRgb(0, 192, 0), qt::MakeRgb(0, 0, 192),
                                                qt::MakeRgb(0, 0, 0)};

} // namespace

// Both strips are 12 pixels thick. A curve at 40, 10, 140, 110 gives the output strip 23, 10, 35,
// 110 and the input strip 40, 115, 140, 127.
BalanceRamps BalanceRampStrips(const core::Rect& curve) {
    return {{curve.left - 17, curve.top, curve.left - 5, curve.bottom},
            {curve.left, curve.bottom + 5, curve.right, curve.bottom + 17}};
}

BalancePaletteModel::BalancePaletteModel(PaletteOwner& owner) : PaletteModel(kBalanceTemplate, kFields, owner) {
    // A display of the red, green and blue results in their strong colours.
    curve_.SetMode(qt::kCurveDisplayOnly);
    curve_.SetOverlay(false);
    curve_.SetComposeForDisplay(true);
    curve_.SetShown(core::kMaster, false);
    inputRamp_.LoadResourceBitmap(kInputRampBitmap);
    outputRampSource_.LoadResourceBitmap(kOutputRampBitmap);
    outputRamp_ = outputRampSource_;
    for (std::size_t i = 0; i < FieldCount(); ++i) ShowValue(i, 0);
    // Comes last because it reads the slider positions and the ramp bitmap set up above.
    ValuesChanged();
}

void BalancePaletteModel::Store(core::CCorrectParam& working) const {
    working.balanceRed = PositionOf(kRed);
    working.balanceGreen = PositionOf(kGreen);
    working.balanceBlue = PositionOf(kBlue);
    working.contrast = PositionOf(kContrast);
    working.brightness = PositionOf(kBrightness);
}

void BalancePaletteModel::Load(const core::CCorrectParam& working) {
    ShowValue(kContrast, working.contrast);
    ShowValue(kBrightness, working.brightness);
    // Store writes whatever positions the sliders hold, so on monochrome film a later Store puts 0
    // in place of the record's balance.
    ShowValue(kRed, colourFilm_ ? working.balanceRed : 0);
    ShowValue(kGreen, colourFilm_ ? working.balanceGreen : 0);
    ShowValue(kBlue, colourFilm_ ? working.balanceBlue : 0);
}

void BalancePaletteModel::ValuesChanged() {
    const std::int32_t r = PositionOf(kRed), g = PositionOf(kGreen), b = PositionOf(kBlue);
    const std::int32_t c = PositionOf(kContrast), l = PositionOf(kBrightness);
    core::ToneTable table;
    core::SetIdentityToneTable(table);
    core::BuildBalanceTable(table, r, g, b, c, l, Pivot());
    core::ClampToneTable(table);
    curve_.SetInputTable(table);
    // Starts from the kept source bitmap each time, not from the last result, so successive slider
    // moves do not pile up in the ramp.
    if (outputRampSource_.IsValid()) core::ApplyBalanceToDib(&outputRampSource_, &outputRamp_, r, g, b, c, l, Pivot(), false);
}

void BalancePaletteModel::Reset() {
    bool allZero = true;
    for (std::size_t i = 0; i < FieldCount(); ++i) allZero = allZero && ValueOf(i) == 0;
    // Leaves before MarkEdited, so a reset that changes nothing records no edit.
    if (allZero) return;
    for (std::size_t i = 0; i < FieldCount(); ++i) ShowValue(i, 0);
    MarkEdited(true);
    Shown();
}

void BalancePaletteModel::AutoSetup() {
    if (!Images().before) return;
    // Runs before the record is checked out, so that an edit still waiting does not land on top of
    // the engine's result.
    WritePending();
    core::CFrameStore& frames = Frames();
    core::CCorrectParam* working = frames.CheckOutCorrection();
    if (!working) return;
    core::AutoBrightnessContrast(Images().before, Pivot(), *working);
    // The engine has changed the record, not the sliders. They must follow, or the next Store
    // would write the old contrast and brightness back.
    ShowValue(kContrast, working->contrast);
    ShowValue(kBrightness, working->brightness);
    for (const Field f : {kRed, kGreen, kBlue}) ShowValue(f, 0);
    frames.MarkCorrectionChanged(DialogId(), false);
    Owner().CorrectionEdited(DialogId());
    // The poll writes the zeroed balance and closes the step.
    MarkEdited(true);
    Shown();
}

void BalancePaletteModel::AdaptToFilm(bool colourFilm) {
    // Set before Reload, because Load looks at this flag to choose between the stored balance and
    // 0.
    colourFilm_ = colourFilm;
    for (int c = 0; c < 4; ++c)
        curve_.SetStrongColor(c, colourFilm ? kStrongColours[static_cast<std::size_t>(c)] : qt::MakeRgb(0, 0, 0));
    if (!colourFilm)
        for (const Field f : {kRed, kGreen, kBlue}) ShowValue(f, 0);
    Reload();
}

} // namespace pexora::mainui
