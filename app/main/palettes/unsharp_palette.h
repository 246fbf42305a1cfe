// The unsharp-mask palette (CSharpenPalette, template 3047, "アンシャープマスク"): amount, radius,
// threshold and shadow protection on sliders with edits, and reset. The page's after view does not
// show sharpening; the palette only edits the values. Enter applies the fields and Escape does
// nothing; neither closes it.
#pragma once

#include "app/main/models/palettes/unsharp_palette_model.h"
#include "app/main/palettes/palette_window.h"

namespace pexora::app {

class CSharpenPalette final : public CPaletteWindow {
    Q_OBJECT
public:
    CSharpenPalette(core::CoreContext& context, mainui::UnsharpPaletteModel& model, QWidget* owner)
        : CPaletteWindow(context, model, mainui::kUnsharpTemplate, mainui::kUnsharpWindowSlot, owner), model_(model) {}
    mainui::UnsharpPaletteModel& Model() { return model_; }

private:
    mainui::UnsharpPaletteModel& model_;
};

} // namespace pexora::app
