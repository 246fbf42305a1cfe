// The exposure tab (CExposurePage, template 2422): the master value and, on colour film, the red,
// green and blue values of the current frame, each in a slider and a box. Every change is handed
// to the frame at once; a reload reads the frame's values back. Leaving a box or Enter anywhere in
// the page takes all four boxes; reset, apply to all frames of the format, and the save and load
// dialogs of named settings, and the simulation (the frame previewed again). The decisions are ExposurePageModel's.
#pragma once

#include <QTimer>

#include <array>
#include <functional>
#include <memory>

#include "app/core/imaging/dib_bitmap.h"
#include "app/qt/image_job_runner.h"

#include "app/main/models/exposure_page_model.h"
#include "app/main/pages/main_window_page.h"

class QLineEdit;
class QSlider;

namespace pexora::qt {
class CImageCtrl;
}

namespace pexora::core {
class CoreContext;
}

namespace pexora::app {

class CExposurePage final : public MainWindowPage {
    Q_OBJECT
public:
    CExposurePage(core::CoreContext& context, QWidget* parent);

    // The tab was picked: the values are read from the frame at the next tick.
    void Activate() override;
    void Reload() override;
    bool CloseStep() override;

    // How the main window previews the current frame again without changing the tab (its
    // preview operations). Until one is set the simulation button stays disabled.
    using Previewer = std::function<void()>;
    void SetPreviewer(Previewer previewer);

    const mainui::ExposurePageModel& Model() const { return model_; }
    qt::CImageCtrl* View() const { return view_; }
    // The read-out label's text.
    std::string Readout() const { return readout_; }
    // A corrected preview is being made on the image worker.
    bool Rendering() const { return rendering_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The frame's values, and its preview: the uncorrected one kept for the read-out, the
    // corrected one made on the image worker. Without a preview and when asked, the frame is
    // previewed first.
    void LoadFromFrame(bool previewIfMissing = false);
    void ShowReadout(bool inside, core::Point client);
    void PlaceView();
    void ApplyToFrame(bool keepCache);
    void TakeBoxes();
    void ApplyToAllFrames();
    // The frame's previews are dropped and it is previewed again with the values, the scanner
    // library told to keep its cache for it; the frame then holds the values without that flag.
    void Simulate();
    void SaveSetting();
    void LoadSetting();
    void ShowValues();
    void SetFilmOfContext();

    core::CoreContext& context_;
    mainui::ExposurePageModel model_;
    std::array<QSlider*, 4> sliders_{};   // by ExposurePageModel::Channel
    std::array<QLineEdit*, 4> boxes_{};
    Previewer previewer_;
    qt::CImageCtrl* view_ = nullptr;
    std::shared_ptr<const core::CDibBitmap> rawPreview_;
    std::string readout_;
    bool rendering_ = false;
    qt::ImageJobRunner<std::unique_ptr<core::CDibBitmap>> renderer_;
    QTimer timer_;
    bool reloadPending_ = false;
    bool showing_ = false;                // the controls are being set from the model
};

} // namespace pexora::app
