// The correction tab (CPQCorrectPage, template 3004): the current frame's cropped preview before
// and after its correction in two views that scroll together, a gallery of correction snapshots,
// undo, redo and reset over the frame's correction history, correction jobs, frame stepping, the
// colour under the mouse (ink percentages with Shift), and the floating correction palettes,
// which it owns. Every change of the working correction (a palette's edit, a command) is drawn
// again on the image worker from the page's own copies; a newer change supersedes a render not
// yet shown, and the palettes that did not make the change are refreshed on this thread after
// each render. A 120 ms timer reloads the image after the tab was picked, keeps the buttons'
// enabling and follows the Shift key for the read-out.
#pragma once

#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/imaging/dib_bitmap.h"
#include "app/main/models/correct_page_model.h"
#include "app/main/models/palettes/palette_model.h"
#include "app/main/pages/main_window_page.h"
#include "app/qt/image_job_runner.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::qt {
class CImageCtrl;
class CGalleryCtrl;
class CAccelHelper;
} // namespace pexora::qt

namespace pexora::app {

class CorrectionPalettes;

class CPQCorrectPage final : public MainWindowPage, public mainui::PaletteOwner, public WizardCorrectionSteps {
    Q_OBJECT
public:
    // paletteParent: the window the palettes float over (the main window).
    CPQCorrectPage(core::CoreContext& context, QWidget* parent, QWidget* paletteParent);
    ~CPQCorrectPage() override;

    // What the page asks of the main window: the prescan of the current frame, the frames
    // rebuilt after a holder swap, the index page's selection of a frame.
    std::function<void()> previewCurrentFrame;
    std::function<void()> rebuildFramesForHolder;
    std::function<void(std::int32_t)> selectIndexFrame;
    // The main window is enabled (the read-out then follows Shift only when it changed).
    std::function<bool()> mainWindowEnabled;

    // ---- MainWindowPage ----
    void Activate() override { reloadPending_ = true; }
    void Reload() override { ReloadFrameImage(false); }
    bool CloseStep() override;
    bool Wheel(QWheelEvent& event) override;
    bool HandleCommand(int command) override;
    void Notify(PageNotice notice) override;

    // ---- the main window's calls ----
    void ReloadFrameImage(bool prescanIfMissing);
    void OnFilmFormatChanged();
    void OnFilmTypeChanged();
    void OnFrameChanged(bool prescanIfMissing);
    // The tone-curve, hue/saturation/lightness, balance and variation palettes enabled or not.
    void EnablePalettes(bool enable);
    bool StartNavigation();
    void EndNavigation();
    bool Navigating() const { return navigating_; }
    // -1 previous, +1 next; nothing at either end.
    void StepFrame(int direction);
    void DeleteSelectedSnapshot();

    // ---- the palettes' calls ----
    core::CFrameStore& Frames() override;
    void CorrectionEdited(int changer) override;
    void SetEyedropperMode(int command, int requester);
    // Draws the after image on this thread at once, then refreshes the palettes.
    void RenderNow();

    // ---- the custom wizard's run ----
    void ResetCorrection() override;
    void ApplyCorrectionJob(const std::string& name, bool quiet) override;
    void AutoColorBalance() override;
    void AutoToneCurve() override;
    void AutoHsl() override;

    // ---- what tests and screenshots look at ----
    CorrectionPalettes& Palettes() { return *palettes_; }
    qt::CImageCtrl& BeforeView() const { return *beforeView_; }
    qt::CImageCtrl& AfterView() const { return *afterView_; }
    qt::CGalleryCtrl& Gallery() const { return *gallery_; }
    const core::CDibBitmap* BeforeImage() const { return before_.get(); }
    const core::CDibBitmap* AfterImage() const { return after_.get(); }
    // A render is under way on the image worker.
    bool Rendering() const { return rendering_; }
    std::uint64_t RendersShown() const { return rendersShown_; }
    // How often each palette (by dialog id) was refreshed after a render.
    int RefreshCount(int palette) const;
    const mainui::CorrectPageFlags& Flags() const { return flags_; }
    void OnTimer();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetUpControls();
    void ShowFrameImage(bool prescanIfMissing);
    void SetSourceImage(const core::CDibBitmap* source);
    void RenderIfChanged();
    void RefreshPalettes();
    void FillSnapshotGallery();
    void AddThumbnail(const core::CCorrectParam& correction, const std::string& name);
    void SquareGalleryCells();
    void OnGalleryNotice(int code, std::int32_t item);
    void LayoutViews();
    void UpdateControlStates();
    void UpdateStepping();
    void ShowCheckedPalettes();
    void HidePalettes();
    void ReadChecks();
    void ShowChecks();
    void UpdatePixelReadout(const qt::CImageCtrl* view);
    void TakeSnapshot();
    void RegisterJob();
    void LoadJob();
    void Undo();
    void Redo();
    void Reset();
    void ShowAllClicked();
    void ShowOriginalClicked();
    void PaletteButtonClicked(int button);
    bool ColourFilm() const;
    mainui::CorrectPageInputs Inputs() const;
    // The current frame's image when the page holds another frame's (the wizard's run).
    void EnsureFrameImage();

    core::CoreContext& context_;
    std::unique_ptr<CorrectionPalettes> palettes_;
    std::unique_ptr<qt::CAccelHelper> accelerators_;
    qt::CImageCtrl* beforeView_ = nullptr;
    qt::CImageCtrl* afterView_ = nullptr;
    qt::CGalleryCtrl* gallery_ = nullptr;
    // The before image is shared read-only with the render in flight; the after image is the
    // page's and only written on this thread when a render comes back.
    std::shared_ptr<const core::CDibBitmap> before_;
    std::unique_ptr<core::CDibBitmap> after_;
    // The after view holds the uncorrected copy a new image starts with, until its first render.
    bool afterStale_ = false;
    const core::CFilmFrame* imageFrame_ = nullptr;   // the frame the images are of
    std::int32_t pivot_ = 0;
    mainui::CorrectPageFlags flags_;
    mainui::ShiftReadoutRule shiftRule_;
    const qt::CImageCtrl* hoverView_ = nullptr;
    std::optional<QPoint> hoverPoint_;   // the mouse in the hover view's client area
    int eyedropperCommand_ = mainui::correct_page::kNoEyedropper;
    int eyedropperRequester_ = 0;
    bool navigating_ = false;
    bool reloadPending_ = false;
    bool stopped_ = false;
    bool rendering_ = false;
    bool palettesEnabled_ = true;
    std::uint64_t rendersShown_ = 0;
    std::map<int, int> refreshCounts_;
    qt::ImageJobRunner<std::unique_ptr<core::CDibBitmap>> renderer_;
    QTimer timer_;
};

} // namespace pexora::app
