// The tone-curve and levels palette (CLUTPalette, template 3015, "トーンカーブ・ヒストグラム補正"):
// the curve control over the model's curve, the first levels panel for the combo's channel and,
// widened, the red, green and blue panels, the mode, eyedropper and after-histogram buttons, the
// automatic set-up and reset. Ctrl+0..3 (and on the keypad) choose the channel while it has the
// focus; Enter and Escape do nothing here. Narrowed, the window ends at the red panel's place.
#pragma once

#include <QRect>

#include <array>

#include "app/main/models/palettes/tone_palette_model.h"
#include "app/main/palettes/palette_window.h"
#include "app/qt/image_job_runner.h"
#include "app/qt/accel_helper.h"

namespace pexora::qt {
class CCurveCtrl;
}

namespace pexora::app {

class CLevelPanel;

class CLUTPalette final : public CPaletteWindow {
    Q_OBJECT
public:
    CLUTPalette(core::CoreContext& context, mainui::TonePaletteModel& model, QWidget* owner);
    ~CLUTPalette() override;
    mainui::TonePaletteModel& Model() { return model_; }
    qt::CCurveCtrl& Curve() { return *curve_; }
    CLevelPanel& Panel(int index) { return *panels_[static_cast<std::size_t>(index)]; }
    // The width of the widened palette and of the narrowed one.
    int FullWidth() const { return fullWidth_; }
    int NarrowWidth() const;

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The close box: the eyedroppers are put down, and the palette stays while a field of a
    // levels panel does not read.
    void closeEvent(QCloseEvent* event) override;
    void ShowMore() override;

private:
    void RefreshPanels();
    void ApplyWidth();

    mainui::TonePaletteModel& model_;
    qt::CCurveCtrl* curve_ = nullptr;
    std::array<CLevelPanel*, 4> panels_{};
    qt::CAccelHelper accelerators_;
    int fullWidth_ = 0;
    bool widened_ = true;
    int shownEntry_ = 0;
    qt::ImageJobRunner<mainui::ToneHistograms> histogramCounter_;
};

} // namespace pexora::app
