// The hue/saturation/lightness, selective-colour and unsharp-mask palettes as the correction page
// holds them: their models, their windows over the page's main window, hidden until the page shows
// them, and the group that refreshes them after a render and writes their pending edits. The page
// attaches its images, refreshes after each render, and stops them when it closes.
#pragma once

#include <QPointer>

#include <cstdint>
#include <memory>

#include "app/main/models/palettes/hsl_palette_model.h"
#include "app/main/models/palettes/palette_group.h"
#include "app/main/models/palettes/selective_colour_palette_model.h"
#include "app/main/models/palettes/unsharp_palette_model.h"
#include "app/main/palettes/hsl_palette.h"
#include "app/main/palettes/selective_colour_palette.h"
#include "app/main/palettes/unsharp_palette.h"

namespace pexora::app {

class CorrectionPalettes {
public:
    CorrectionPalettes(core::CoreContext& context, mainui::PaletteOwner& owner, QWidget* window);
    ~CorrectionPalettes();
    CorrectionPalettes(const CorrectionPalettes&) = delete;
    CorrectionPalettes& operator=(const CorrectionPalettes&) = delete;

    mainui::PaletteGroup& Group() { return group_; }
    CHSLPalette& Hsl() { return *hslWindow_; }
    CColorChangePalette& SelectiveColour() { return *selectiveWindow_; }
    CSharpenPalette& Unsharp() { return *unsharpWindow_; }

    // The page's images (nulls before it replaces them): each palette keeps what it works from.
    void SetImages(const mainui::PaletteImages& images);
    // The page closes: every pending edit is written and the polls end. Nothing is waited for.
    void Stop() { group_.Stop(); }

    // The palette window of a dialog id; null for one the page does not hold.
    CPaletteWindow* Window(int dialogId);
    // The automatic set-ups the custom wizard's run asks for.
    void AutoToneCurve();
    void AutoColorBalance();
    // An eyedropper click of the page: the uncorrected pixel (red in bits 0-7) for the palette
    // that armed it.
    void ApplyEyedropper(int requester, int command, std::uint32_t colour);

private:
    mainui::HslPaletteModel hsl_;
    mainui::SelectiveColourPaletteModel selective_;
    mainui::UnsharpPaletteModel unsharp_;
    mainui::PaletteGroup group_;
    // The windows belong to the main window; the group goes before the models it refers to.
    QPointer<CHSLPalette> hslWindow_;
    QPointer<CColorChangePalette> selectiveWindow_;
    QPointer<CSharpenPalette> unsharpWindow_;
};

} // namespace pexora::app
