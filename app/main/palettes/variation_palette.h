// The variation palette (CVarPalette, template 3046, "バリエーション補正", resizable): the mode, the
// limits check box and the step above a thumbnail area of 7, 9 or 3 image views with their
// captions, laid out again whenever the window is resized. The thumbnails are rendered on the
// image-job runner and shown when they arrive; a press on one applies it and flashes its frame
// for 200 ms, taken away by a timer. Enter applies the step field; Escape does nothing.
#pragma once

#include <QLabel>
#include <QTimer>

#include <array>
#include <vector>

#include "app/main/models/palettes/variation_palette_model.h"
#include "app/main/palettes/palette_window.h"
#include "app/qt/image_job_runner.h"

namespace pexora::qt {
class CImageCtrl;
}

namespace pexora::app {

class CVarPalette final : public CPaletteWindow {
    Q_OBJECT
public:
    CVarPalette(core::CoreContext& context, mainui::VariationPaletteModel& model, QWidget* owner);
    ~CVarPalette() override;
    mainui::VariationPaletteModel& Model() { return model_; }
    qt::CImageCtrl& View(int index) { return *views_[static_cast<std::size_t>(index)]; }
    QLabel& Caption(int index) { return *captions_[static_cast<std::size_t>(index)]; }
    // The cell of a thumbnail in the window's client pixels, as laid out now.
    QRect Cell(int index) const;
    // The thumbnail whose frame flashes now, or -1.
    int Flashing() const { return flashing_; }
    // Renders that have been asked for and not yet shown.
    bool Rendering() const { return rendering_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void ShowMore() override;

private:
    void LayOut();
    void Render();
    void ShowThumbnails(std::vector<core::CDibBitmap>& images);
    void Flash(int index);

    mainui::VariationPaletteModel& model_;
    std::array<qt::CImageCtrl*, mainui::kVariationMaxThumbnails> views_{};
    std::array<QLabel*, mainui::kVariationMaxThumbnails> captions_{};
    int groupTop_ = 0;
    int captionHeight_ = 0;
    int flashing_ = -1;
    bool rendering_ = false;
    QTimer flashTimer_;
    qt::ImageJobRunner<std::vector<core::CDibBitmap>> renderer_;
};

} // namespace pexora::app
