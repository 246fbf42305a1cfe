// The Digital GEM tab (CGemPage, template 3008): the grain-reduction level, 0-100, in slider 2127
// and box 2124 and in the preferences' GEM level word, which every scan passes on. Every slider
// move (dragging, arrows, page steps) is taken at once, and a typed level outside 0-100 brings
// the framework's range message and is held to the range, so the slider, the box and the word
// always agree. The "Showall" state is kept in preference word 195 while the page is hidden.
// On the left the frame's corrected preview with the check area as its selection (fitted to the
// frame's limits while it is dragged); on the right the last check scan, dropped when the film or
// the frame changed since.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/core/film/film_codes.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/scan/scan_progress.h"
#include "app/qt/image_job_runner.h"

#include <QTimer>

#include "app/main/models/gem_page_model.h"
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

class CGemPage final : public MainWindowPage {
    Q_OBJECT
public:
    CGemPage(core::CoreContext& context, QWidget* parent);

    // The tab was picked: the views are loaded at the next tick.
    void Activate() override;
    // The frames or the preferences changed: the level is shown again, the check image dropped
    // and the area view loaded again.
    void Reload() override;
    bool CloseStep() override;

    // How the main window previews the current frame without changing the tab, and what the
    // check scan runs with (its progress dialogs, the scanner and the frames); the check button
    // does nothing until the services are there.
    using Previewer = std::function<void()>;
    using ScanServices = std::function<std::optional<core::ProgressServices>()>;
    void SetPreviewer(Previewer previewer) { previewer_ = std::move(previewer); }
    void SetScanServices(ScanServices services) { services_ = std::move(services); }

    // The check scan over the selection (the whole preview when it is empty).
    void CheckScan();
    void ClearCheckImage();

    const mainui::GemLevelModel& Model() const { return *model_; }
    qt::CImageCtrl* AreaView() const { return areaView_; }
    qt::CImageCtrl* CheckView() const { return checkView_; }
    // Work is under way on the image worker.
    bool Rendering() const { return renderingArea_ || renderingCheck_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BoxEdited(const QString& text);
    void ShowLevel();
    void LoadView(bool previewIfMissing);
    void ShowGemArea();
    bool CheckedFrameChanged() const;

    struct CheckedFrame {
        core::FilmFormatCode format = core::FourCC("N/A ");
        core::FilmTypeCode type = core::FourCC("N/A ");
        std::int32_t frame = -1;
    };

    core::CoreContext& context_;
    std::unique_ptr<mainui::GemLevelModel> model_;
    QSlider* slider_ = nullptr;
    QLineEdit* box_ = nullptr;
    bool showing_ = false;   // the controls are being set from the model
    qt::CImageCtrl* areaView_ = nullptr;
    qt::CImageCtrl* checkView_ = nullptr;
    Previewer previewer_;
    ScanServices services_;
    CheckedFrame lastCheck_;
    bool reloadPending_ = false;
    bool renderingArea_ = false, renderingCheck_ = false;
    qt::ImageJobRunner<std::unique_ptr<core::CDibBitmap>> areaRenderer_;
    qt::ImageJobRunner<std::unique_ptr<core::CDibBitmap>> checkRenderer_;
    QTimer timer_;
};

} // namespace pexora::app
