// The brightness, contrast and colour-balance palette (CRGBPalette, template 3029,
// "明るさ・コントラスト・カラーバランス補正"): five sliders with their edits, the display-only curve of
// the resulting tone curves with the output ramp beside it and the input ramp below it, the
// automatic set-up and reset. Monochrome film disables the balance. Enter applies the fields;
// Escape only moves the sliders to them.
#pragma once

#include "app/main/models/palettes/balance_palette_model.h"
#include "app/main/palettes/palette_window.h"

namespace pexora::qt {
class CCurveCtrl;
}

namespace pexora::app {

class CRGBPalette final : public CPaletteWindow {
    Q_OBJECT
public:
    CRGBPalette(core::CoreContext& context, mainui::BalancePaletteModel& model, QWidget* owner);
    mainui::BalancePaletteModel& Model() { return model_; }
    qt::CCurveCtrl& Curve() { return *curve_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void ShowMore() override;

private:
    mainui::BalancePaletteModel& model_;
    qt::CCurveCtrl* curve_ = nullptr;
};

} // namespace pexora::app
