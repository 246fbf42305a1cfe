// The hue/saturation/lightness palette (CHSLPalette, template 3012, "色相・彩度・明度補正"): three
// sliders with their edits, the spectrum before and after the current values, the automatic
// set-up and reset. Enter applies the fields and Escape does nothing; neither closes it.
#pragma once

#include "app/main/models/palettes/hsl_palette_model.h"
#include "app/main/palettes/palette_window.h"

namespace pexora::app {

class CHSLPalette final : public CPaletteWindow {
    Q_OBJECT
public:
    CHSLPalette(core::CoreContext& context, mainui::HslPaletteModel& model, QWidget* owner);
    mainui::HslPaletteModel& Model() { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void ShowMore() override { update(); }

private:
    mainui::HslPaletteModel& model_;
};

} // namespace pexora::app
