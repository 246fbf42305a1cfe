// The index page (CPQIndexPage, template 3013): the first tab of the main window. A toolbar over a
// thumbnail gallery of every frame of the current film format, with the size and resolution panel
// in the left column. The gallery's items hold labels only: their pictures and sizes come from
// the frame store's index thumbnails through the gallery's callbacks. The selection is the
// gallery's; the frame store's current frame follows its first selected item, and the panel
// shows that frame. The page saves the index images as an index file or an index sheet, loads an
// index file, turns and flips the selected frames, reverses the strip and applies a correction job.
//
// What the page needs of the main window arrives through two hooks, set by the window: an index
// scan with this page as receiver (before a save when thumbnails are missing) and the preview tab
// (a double click on a thumbnail). The main window routes the commands 32782, 32789 and 32795 to
// DeleteKey, IndexScanProgress and SelectAll.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/main/pages/main_window_page.h"
#include "app/qt/accel_helper.h"

namespace pexora::core {
class CoreContext;
class CFrameStore;
class ProgressRunner;
} // namespace pexora::core

namespace pexora::qt {
class CGalleryCtrl;
}

namespace pexora::app {

class CSizePanel;

namespace index_page {
inline constexpr int kTemplate = 3013;
inline constexpr int kToolbarFrame = 2055;
inline constexpr int kFlipH = 2161, kFlipV = 2162, kRotateLeft = 2163, kRotateRight = 2164;
inline constexpr int kShowAll = 2417, kReverse = 2416;
inline constexpr int kSaveIndexFile = 2275, kSaveIndexSheet = 2276;
inline constexpr int kLoadIndexFile = 2176, kCorrectionJob = 2177;
inline constexpr int kGalleryFrame = 2152, kGallery = 2160;
inline constexpr int kIndexFileFilter = 9143;     // the save dialog of the index file
inline constexpr int kIndexSheetFilter = 9144;    // the save dialog of the index sheet
inline constexpr int kIndexOpenFilter = 9112;     // the open dialog of the index file
inline constexpr int kReadFailed = 9095;
inline constexpr int kWriteFailed = 9096;
inline constexpr int kCellSize = 120;
inline constexpr int kPanelGap = 5;               // pixels between the toolbar, the panel and the gallery
} // namespace index_page

class CPQIndexPage final : public MainWindowPage, public FrameSelection {
    Q_OBJECT
public:
    CPQIndexPage(core::CoreContext& context, QWidget* parent = nullptr);
    ~CPQIndexPage() override;

    // ---- hooks the main window sets ----
    // One index scan of the holder whose progress notices (32789) reach this page.
    std::function<void()> runIndexScan;
    // A thumbnail was double clicked: the preview tab, its page marked for reload.
    std::function<void()> openPreview;
    // The frame the running index scan delivered last (-1 when none runs), for its notices 32789.
    std::function<std::int32_t()> lastScannedFrame;
    // Where the index-save dialog runs (the page's own window runner unless one is given).
    void SetProgressRunner(core::ProgressRunner* runner) { runner_ = runner; }

    // ---- the page steps (main_window_page.h) ----
    // The gallery rebuilt from the current format's frames, the first frame selected.
    void Reload() override;
    // Stores the show-all state (preference word 182).
    bool CloseStep() override;
    bool Wheel(QWheelEvent& event) override;
    // The commands routed here: select all 32795, Delete 32782 and the index scan's 32789.
    bool HandleCommand(int command) override;
    // A new film format or index scan reloads the gallery; a current frame chosen elsewhere is
    // selected; new preferences show the panel again.
    void Notify(PageNotice notice) override;
    std::vector<std::int32_t> SelectedFrames() const override;

    // ---- selection ----
    // Selects item k only (item 0 when k is out of range); frame k becomes current.
    void SelectFrame(std::int32_t k);
    // Selects exactly these items (the first becomes current).
    void SelectFrames(const std::vector<std::int32_t>& frames);
    // Ctrl+A (32795): every item.
    void SelectAll();
    void UpdateButtons();
    qt::CGalleryCtrl& Gallery() const { return *gallery_; }
    CSizePanel& SizePanel() const { return *panel_; }

    // ---- the toolbar ----
    void RotateSelected(std::int32_t degrees);
    void FlipSelected(bool horizontal, bool vertical);
    void ReverseOrder();
    void SetShowAll(bool on);
    bool ShowAll() const;
    // 2275 (index file) or 2276 (index sheet).
    void SaveIndexImage(int button);
    void LoadIndexImage();
    void ApplyCorrectionJob();

    // ---- commands the main window routes here ----
    // 32789: the thumbnail of the frame scanned last is drawn again.
    void IndexScanProgress(std::int32_t k);
    // 32782: a Delete key press for the focused edit box; false when none has the focus.
    bool DeleteKey();
    // The natural frame order again (the strip read from its start).
    void RestoreNaturalOrder();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    core::CFrameStore& Frames() const;
    void SetUpGallery();
    void ConnectButtons();
    void Layout();
    // The first selected item becomes the current frame; the panel shows it.
    void FollowSelection();
    void ShowCurrentFrame();
    void RedrawGallery();
    // The size panel's notices, for every selected frame.
    void OnPanelNotice(int code);
    bool IndexCachesComplete(std::int32_t count);

    core::CoreContext& context_;
    CSizePanel* panel_ = nullptr;
    qt::CGalleryCtrl* gallery_ = nullptr;
    qt::CAccelHelper accelerators_;
    std::unique_ptr<core::ProgressRunner> ownRunner_;
    core::ProgressRunner* runner_ = nullptr;
};

} // namespace pexora::app
