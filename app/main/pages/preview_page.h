// The preview and crop page: the current frame's preview in the image view beside the size
// panel, with the toolbar of orientation, view tools, AE locks, focus tools, auto crop and APS
// print sizes, and the frame stepping of strip holders. Its decisions are the preview page
// model's (app/main/models/preview_page_model.h); device work goes through the host, the main
// window.
#pragma once

#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/imaging/dib_bitmap.h"
#include "app/main/models/preview_page_model.h"
#include "app/main/pages/main_window_page.h"

class QLabel;

namespace pexora::core {
class CoreContext;
class CFilmFrame;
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
    virtual void RebuildFramesForHolder() = 0;
    // The index gallery follows a frame stepped to on this page.
    virtual void SelectIndexFrame(std::int32_t index) = 0;
};

class CPQTrimPage final : public MainWindowPage {
    Q_OBJECT
public:
    // Shift is read through the context's modifier-key service.
    CPQTrimPage(core::CoreContext& context, PreviewPageHost& host, QWidget* parent);
    ~CPQTrimPage() override;

    void Activate() override { reloadPending_ = true; }
    // The main window's reload never scans: only the page's own activation does.
    void Reload() override { ReloadNow(false); }
    bool CloseStep() override;
    void Notify(PageNotice notice) override;

    qt::CImageCtrl& View() const { return *view_; }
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
    std::unique_ptr<core::CDibBitmap> source_;
    mainui::PreviewTool tool_ = mainui::PreviewTool::Selection;
    bool wholeView_ = false;
    bool aeAreaMode_ = false;
    bool reloadPending_ = false;
    std::string readoutText_;
};

} // namespace pexora::app
