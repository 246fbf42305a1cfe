// The correction palettes as the correction page holds them (tone curve and levels, hue/
// saturation/lightness, brightness/contrast/balance, variation, selective colour, unsharp mask):
// their models, their windows over the page's main window, hidden until the page shows them, and
// the group that refreshes them after a render and writes their pending edits. The page attaches
// its images, tells them the film's colour, refreshes after each render, and stops them when it
// closes.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/main/models/palettes/balance_palette_model.h"
#include "app/main/models/palettes/hsl_palette_model.h"
#include "app/main/models/palettes/palette_group.h"
#include "app/main/models/palettes/selective_colour_palette_model.h"
#include "app/main/models/palettes/tone_palette_model.h"
#include "app/main/models/palettes/unsharp_palette_model.h"
#include "app/main/models/palettes/variation_palette_model.h"
#include "app/main/palettes/balance_palette.h"
#include "app/main/palettes/hsl_palette.h"
#include "app/main/palettes/selective_colour_palette.h"
#include "app/main/palettes/tone_palette.h"
#include "app/main/palettes/unsharp_palette.h"
#include "app/main/palettes/variation_palette.h"

namespace pexora::app {

class CorrectionPalettes {
public:
    CorrectionPalettes(core::CoreContext& context, mainui::PaletteOwner& owner, QWidget* window);
    ~CorrectionPalettes();
    CorrectionPalettes(const CorrectionPalettes&) = delete;
    CorrectionPalettes& operator=(const CorrectionPalettes&) = delete;

    mainui::PaletteGroup& Group() { return group_; }
    CLUTPalette& Tone() { return *toneWindow_; }
    CHSLPalette& Hsl() { return *hslWindow_; }
    CRGBPalette& Balance() { return *balanceWindow_; }
    CVarPalette& Variation() { return *variationWindow_; }
    CColorChangePalette& SelectiveColour() { return *selectiveWindow_; }
    CSharpenPalette& Unsharp() { return *unsharpWindow_; }

    // The page's images (nulls before it replaces them): each palette keeps what it works from.
    void SetImages(const mainui::PaletteImages& images);
    // The current film's colour: monochrome film has no colour curves, balance or colour modes.
    void AdaptToFilm(bool colourFilm);
    // The custom wizard's automatic steps: the tone curve's automatic levels and the balance
    // palette's automatic set-up, each written and closed as one step at once.
    void AutoToneCurve();
    void AutoColorBalance();
    // The page closes: every pending edit is written and the polls end. Nothing is waited for.
    void Stop() { group_.Stop(); }

    // The palette window of a dialog id; null for one the page does not hold.
    CPaletteWindow* Window(int dialogId);
    // The page's eyedropper cursor follows the palette that arms or disarms it (-1: none).
    void SetOnEyedropperMode(std::function<void(int command, int requester)> mode);
    // An eyedropper click of the page: the uncorrected pixel (red in bits 0-7) for the palette
    // that armed it.
    void ApplyEyedropper(int requester, int command, std::uint32_t colour);

private:
    mainui::TonePaletteModel tone_;
    mainui::HslPaletteModel hsl_;
    mainui::BalancePaletteModel balance_;
    mainui::VariationPaletteModel variation_;
    mainui::SelectiveColourPaletteModel selective_;
    mainui::UnsharpPaletteModel unsharp_;
    mainui::PaletteGroup group_;
    // The windows belong to the main window; the group goes before the models it refers to.
    QPointer<CLUTPalette> toneWindow_;
    QPointer<CHSLPalette> hslWindow_;
    QPointer<CRGBPalette> balanceWindow_;
    QPointer<CVarPalette> variationWindow_;
    QPointer<CColorChangePalette> selectiveWindow_;
    QPointer<CSharpenPalette> unsharpWindow_;
};

} // namespace pexora::app
