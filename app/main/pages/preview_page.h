// The preview and crop page: the current frame's preview in the image view beside the size
// panel, with the toolbar of orientation, view tools, AE locks, focus tools, auto crop and APS
// print sizes, and the frame stepping of strip holders. Its decisions are the preview page
// model's (app/main/models/preview_page_model.h); device work goes through the host, the main
// window.
#pragma once

#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/imaging/dib_bitmap.h"
#include "app/main/models/preview_page_model.h"
#include "app/qt/image_job_runner.h"
#include "app/main/pages/main_window_page.h"

class QLabel;

namespace pexora::core {
class CoreContext;
class CFilmFrame;
class CFrameSetting;
} // namespace pexora::core

namespace pexora::qt {
class CImageCtrl;
}

namespace pexora::app {

class CSizePanel;

// What the page asks of the main window.
class PreviewPageHost {
public:
    virtual ~PreviewPageHost() = default;
    virtual bool PreviewCurrentFrame(bool selectPreviewTab) = 0;
    // One frame's preview, focused at the AF point (x, y) or at the manual focus.
    virtual bool PreviewFrames(std::int32_t frameIndex, bool afPoint, bool manualFocus, std::int32_t x,
                               std::int32_t y) = 0;
    // The trimming area of the current frame previewed as its cropped preview (the zoom preview).
    virtual bool PreviewFrameArea(bool afPoint, bool manualFocus, std::int32_t x, std::int32_t y) = 0;
    // The manual-focus dialog at (x, y) of the frame's preview; true when it ended with OK.
    virtual bool ManualFocus(core::CFrameSetting& setting, std::int32_t x, std::int32_t y) = 0;
    virtual void RebuildFramesForHolder() = 0;
    // The index gallery follows a frame stepped to on this page.
    virtual void SelectIndexFrame(std::int32_t index) = 0;
};

class CPQTrimPage final : public MainWindowPage, public WizardTrimStep {
    Q_OBJECT
public:
    // Shift is read through the context's modifier-key service.
    CPQTrimPage(core::CoreContext& context, PreviewPageHost& host, QWidget* parent);
    ~CPQTrimPage() override;

    void Activate() override { reloadPending_ = true; }
    // The custom wizard's run: the auto crop of the variant, done before the run goes on.
    void AutoCrop(std::int32_t variant) override;
    // The main window's reload never scans: only the page's own activation does.
    void Reload() override { ReloadNow(false); }
    bool CloseStep() override;
    void Notify(PageNotice notice) override;
    // Select all (32795) and select all as the AE rectangle (32796).
    bool HandleCommand(int command) override;

    qt::CImageCtrl& View() const { return *view_; }
    // Image work for the view is still running on the worker: the corrected preview, a border
    // detection.
    bool Busy() const { return rendering_ || cropping_; }
    std::int32_t ApsPrintSize() const { return apsPrintSize_; }
    bool AeAreaMode() const { return aeAreaMode_; }
    mainui::PreviewTool Tool() const { return tool_; }
    // One run of the page's 150 ms timer, for tests that do not wait for it.
    void Tick() { OnTimer(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    core::CFilmFrame* Frame() const;
    bool HasImage() const;
    bool Cropped() const;
    void OnTimer();
    void UpdateEnabling();
    void UpdateShift();
    void ShowSelection();
    void ToolClicked(mainui::PreviewTool tool, bool on);
    void ApplyTool(const mainui::PreviewToolState& state);
    void WholeViewClicked(bool on);
    void SelectionDragged(std::int32_t hitCode, const core::Rect& selection);
    void UpdateSelectionRights();
    // The frame's trimming rectangle set from the view as a whole-rectangle drag; the size panel
    // and the selection follow.
    void SetTrimArea(const core::Rect& view, bool autoTrim);
    void ClickInView();
    void ZoomPreviewClicked();
    void Orientation(int control);
    void AutoCropClicked();
    void AutoCropInBackground(std::int32_t variant);
    void ApsPrintSizeClicked();
    void SwitchSizeLocksOff(bool outputToo);
    void SelectAll(bool asAeRectangle);
    void SizePanelReset();
    void UpdateReadout(bool overView);
    void ReloadNow(bool scanWhenMissing);
    bool LoadSourceBitmap();
    void LoadPreview(bool scanWhenMissing);
    void UpdateFrameCounter();
    void StepFrame(int direction);
    void Layout();

    core::CoreContext& context_;
    PreviewPageHost& host_;
    CSizePanel* sizePanel_ = nullptr;
    qt::CImageCtrl* view_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* readout_ = nullptr;
    QTimer timer_;
    // The frame's preview as loaded, shared read-only with the correction on the worker.
    std::shared_ptr<const core::CDibBitmap> source_;
    mainui::PreviewTool tool_ = mainui::PreviewTool::Selection;
    bool wholeView_ = false;
    bool aeAreaMode_ = false;
    bool reloadPending_ = false;
    std::string readoutText_;
    std::int32_t apsPrintSize_ = 0;
    bool stripHolder_ = true;   // the counter and the arrows are shown
    std::optional<core::Point> pressPoint_;   // where the last click in the view went
    bool rendering_ = false;
    bool cropping_ = false;
    qt::ImageJobRunner<std::unique_ptr<core::CDibBitmap>> renderer_;
    qt::ImageJobRunner<std::optional<core::Rect>> cropper_;
};

} // namespace pexora::app
