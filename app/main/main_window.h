// The main window of the scanning program (template 3038, caption "Pexora Scan"), run modally for
// the whole life of the program: the film, device and option controls above a lockable tab
// control with the index, preview, exposure, correction and Digital GEM pages (main_window_page.h).
// A 198 ms timer keeps the buttons' and tabs' enabling and the tabs' colours current and the help
// line under the mouse. The window's place, its maximised state and the film chosen per format
// are kept in the preferences from one start to the next. Its internal commands arrive as
// CommandEvents, posted or sent through Commands(). Enter and Escape never close it; its window
// menu (a right click on the window, or the Menu key) opens the about box.
#pragma once

#include <QDialog>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/model/model_tables.h"
#include "app/core/util/geometry.h"
#include "app/main/models/main_window_controls.h"
#include "app/qt/window_commands.h"

class QMenu;

namespace pexora::mainui {
class CWizardSetting;
}

namespace pexora::core {
class CoreContext;
class CPreferences;
class CScanner;
class CFrameStore;
class CFilmFrame;
class CBatchQueue;
class ProgressRunner;
class CIndexScanProgress;
class FrameStoreFrames;
} // namespace pexora::core

namespace pexora::qt {
class CAccelHelper;
class CHelpTextTracker;
class CLockTabCtrl;
class QtProgressRunner;
} // namespace pexora::qt

namespace pexora::app {

class MainWindowPage;
class FrameSelection;
class WizardCorrectionSteps;
class WizardTrimStep;
enum class PageNotice;

inline constexpr int kMainWindowTemplate = 3038;
inline constexpr int kTabControl = 2350;
inline constexpr int kHelpText = 2141;
// The film, option and device controls.
using namespace mainui::control;
inline constexpr int kAboutItem = 16;               // the window menu's about item
inline constexpr int kAboutItemText = 200;          // "Pexora Scan について…"
inline constexpr int kControlTimerMilliseconds = 198;
inline constexpr int kDefaultWidth = 620;           // without a stored place that fits the screen
inline constexpr int kDefaultHeight = 460;

class CPQDlog final : public QDialog {
    Q_OBJECT
public:
    // Sets up the window as it opens: the settings folders, the frame store for the scanner, the
    // pages, the help line, the timer, the film formats, and the layout of the last run.
    CPQDlog(core::CoreContext& context, core::CScanner& scanner, QWidget* parent = nullptr);
    ~CPQDlog() override;

    // The one main window while it exists (its pages and panels call back through it).
    static CPQDlog* Instance();

    core::MainWindowCommands& Commands() { return commands_; }
    core::CoreContext& Context() const { return context_; }
    core::CScanner& Scanner() const { return scanner_; }
    qt::CLockTabCtrl* Tabs() const;
    // The window menu: the about item when its string is not empty.
    QMenu* WindowMenu() const { return windowMenu_; }
    // The about box, modal over this window, for its minimum time unless clicked.
    void ShowAboutBox();

    // ---- tabs and pages (main_window_page.h) ----
    // Selects the tab (0-4) when it is not the current one, and shows its page.
    void SelectTab(int tab);
    int CurrentTab() const;
    MainWindowPage* Page(int tab) const;
    // Reloads the index, preview, correction and exposure pages.
    void ReloadPages();
    // The current format's frames rebuilt for the loaded holder, keeping their jobs; the index
    // page reloaded and, unless the tabs are being built, the preview, correction and exposure
    // pages.
    void RebuildFramesForHolder();

    // ---- the timer's work ----
    // 0 during every device operation: the timer then leaves the controls alone.
    bool ControlsReady() const { return controlsReady_; }
    void SetControlsReady(bool ready) { controlsReady_ = ready; }
    QTimer& ControlTimer() { return controlTimer_; }
    // One tick: the enabling and tab colours (while the controls are ready and the window shows),
    // then the help line.
    void Tick();
    void UpdateControlStates();
    qt::CHelpTextTracker* HelpTracker() const { return helpTracker_.get(); }

    // ---- film and layout memory ----
    // Format position (in the model's format table) and the holder and film-type index chosen
    // for each position.
    std::int32_t FormatPosition() const { return formatPosition_; }
    std::int32_t HolderIndex(std::int32_t position) const;
    std::int32_t FilmTypeIndex(std::int32_t position) const;
    // The film of the current format position: the combo boxes, the current film and the
    // film of every frame of the format.
    void ApplyFilmFormat();
    // The film type and holder chosen in their combo boxes for the current format: the current
    // film and every frame of the format, the format's previews and corrections dropped.
    void ApplyFilmTypeAndHolder();
    // Tab 0 selected for a holder of several frames, else tab 1.
    void UpdateIndexTab();
    void UpdateHolderCombo();
    // The ROC, GEM and ICE buttons for the model, the film and the capture mode; a button that
    // may no longer be on is switched off as its click would.
    void UpdateOptionButtons();
    // Every preview and cropped preview of every format dropped, the frames' geometry reset and
    // their measurements cleared; the pages that show previews reloaded.
    void InvalidateAllPreviews();

    // ---- device operations (the controls-ready flag is 0 while each runs) ----
    // The batch of final scans (the application's); none: the scan button does nothing.
    void SetBatchQueue(core::CBatchQueue* batch) { batch_ = batch; }
    core::ProgressRunner& Progress();
    // Index scan of the holder; true when its dialog ended with OK.
    bool IndexScan();
    // The preview button: the current frame, or on the index tab the selected frames.
    void PreviewButton();
    // Preview of the current frame, the preview tab selected first when asked; false without a
    // current frame.
    bool PreviewCurrentFrame(bool selectPreviewTab);
    bool PreviewSelectedFrames(const std::vector<std::int32_t>& frames);
    // One frame's preview, focused at (x, y) with the AF-point flag or at the manual focus.
    bool PreviewFrames(std::int32_t frameIndex, bool afPoint, bool manualFocus, std::int32_t x, std::int32_t y);
    // The trimming area of the current frame previewed into its cropped-preview cache.
    bool PreviewFrameArea(bool afPoint, bool manualFocus, std::int32_t x, std::int32_t y);
    // The scan button: the current frame, or on the index tab the selected frames, through the batch.
    void ScanButton();
    // The eject button: on an APS cartridge the film rewound first when the preferences ask.
    void OnEject();
    void OpenPreferences();

    // ---- the custom scan wizard (main_window_wizard.cpp) ----
    // Button 2209: the wizard's setting from the film chosen and the frames selected, then the sheet.
    void OpenCustomWizard();
    // The sheet on the window's setting; during a run it opens on its last page. OK starts a run
    // (32802); anything else ends the run and gives the pages back.
    void RunWizardSheet();
    mainui::CWizardSetting& WizardSetting();
    bool WizardRunActive() const { return wizardRunActive_; }
    // The correction page's steps for the run; null while the page offers none.
    WizardCorrectionSteps* WizardCorrection();
    // The preview page's auto crop for the run; null while the page offers none.
    WizardTrimStep* WizardTrim();
    // Steps that take the place of the pages' (tests); null: the pages'.
    void SetWizardSteps(WizardCorrectionSteps* correction, WizardTrimStep* trim) {
        wizardCorrectionOverride_ = correction;
        wizardTrimOverride_ = trim;
    }

    // ---- commands and keyboard ----
    // A command as the main window's message routing takes it: offered to the shown pages for
    // the routed ones, else the window's own; then the quit check.
    void OnCommand(int command);
    bool QuitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }

    // The place of the last run (or 620 x 460 where it was), maximised when it was, the film
    // chosen per format, the frames of every format from their caches and the scan options.
    void RestoreLayoutFromPreferences();
    // The window's normal place and maximised state, and the film chosen per format.
    void SaveLayoutToPreferences();

    // ---- preferences ----
    // After the preferences dialog closed with OK (OpenPreferences): rebuilds, turns or rescales
    // the frames and drops the previews that the change made stale, comparing the record from
    // before with the one in force.
    void ApplyPreferenceChanges(const core::CPreferences& before);

    // Reports each step of closing and of the window's end ("layout saved", "index page closed",
    // ..., "scan info written", "preferences saved").
    void SetTrace(std::function<void(std::string_view)> trace) { trace_ = std::move(trace); }

    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void InitDialog();
    void ConnectFilmAndDevices();
    void OnFormatChosen(int position);
    void OnRocClicked();
    void OnGemClicked();
    void OnIceClicked();
    void RunDeviceButton(int control, const std::function<void()>& operation);
    void Rewind();
    // The current frame when it is one of the current format's frames, else null.
    core::CFilmFrame* CurrentFrame() const;
    void NotifyPages(std::initializer_list<int> tabs, PageNotice notice);
    void ReloadPage(int tab);
    void HandleOwnCommand(int command);
    void OnWizStart();
    void OnWizNextScan();
    void OnWizDone();
    void OnWizStartFail();
    // The run's film: the format, holder and film type chosen as their combo boxes would.
    void SetWizardFilm(core::FilmFormatCode format, std::int32_t glassFlag, core::FilmTypeCode type);
    // The frame at the run position prescanned, trimmed and corrected as the setting asks, then
    // scanned and saved through the batch; false when a step failed or was cancelled.
    bool WizardScanFrame();
    bool WizardPrescan(const mainui::CWizardSetting& setting);
    void ApplyWizardCorrection(const mainui::CWizardSetting& setting);
    // Whether the run scans frame index of the setting's format.
    bool WizardScansFrame(const mainui::CWizardSetting& setting, std::int32_t index);
    void UiEnable(bool enable);
    void ScannerSetup();
    void OpticsLock();
    void RewindAtQuit();
    // After every command and every batch: with the quit flag set and the batch empty, the
    // window closes (after the rewind when the model asks for one).
    void CheckQuit();
    // The keyboard of the window and its pages: table 5000, Enter and Escape swallowed.
    bool FilterKey(QWidget& receiver, QKeyEvent& key);
    void BuildTabs();
    // The index page with what it asks of the window: its index scan, the preview tab.
    MainWindowPage* MakeIndexPage(QWidget& tabs);
    // The exposure and Digital GEM pages with the window's preview of the current frame and, for
    // the check scan, its progress dialogs and scanner.
    MainWindowPage* MakeExposurePage(QWidget& tabs);
    MainWindowPage* MakeGemPage(QWidget& tabs);
    // The correction page with the window's prescan, holder rebuild and index selection.
    MainWindowPage* MakeCorrectionPage(QWidget& tabs);
    void SetButtonIcons();
    void SetupHelpTexts();
    void FillFilmFormats();
    void ShowCurrentPage();
    void OnTabChanged();
    void LayoutControls();
    void RememberNormalPlace();
    // The close step: the layout saved, then the pages' close steps in order; false when a page
    // keeps the window open.
    bool CanClose();
    // The window's end: the frames' caches written and freed, the preferences saved. Once.
    void Destroy();
    void OpenHelp();
    void Trace(std::string_view step) const;
    core::CFrameStore& Frames() const;
    const FrameSelection* Selection() const;

    core::CoreContext& context_;
    core::CScanner& scanner_;
    qt::WindowCommands commands_{*this};
    QMenu* windowMenu_ = nullptr;
    std::array<MainWindowPage*, 5> pages_{};     // owned by the tab control
    class PreviewHost;
    std::unique_ptr<PreviewHost> previewHost_;   // what the preview page calls back
    std::unique_ptr<qt::CHelpTextTracker> helpTracker_;
    QTimer controlTimer_;
    std::function<void(std::string_view)> trace_;
    std::unique_ptr<qt::CAccelHelper> accelerators_;
    std::unique_ptr<qt::QtProgressRunner> progress_;
    // The index scan running now, whose progress notices tell the index page the frame scanned last.
    const core::CIndexScanProgress* runningIndexScan_ = nullptr;
    // The frames the pages' own scans (the Digital GEM check scan) place their images in.
    std::unique_ptr<core::FrameStoreFrames> pageFrames_;
    core::CBatchQueue* batch_ = nullptr;

    std::int32_t formatPosition_ = 0;
    std::array<std::int32_t, core::kFormatSlots> holderIndex_{};
    std::array<std::int32_t, core::kFormatSlots> filmTypeIndex_{};
    core::Rect normalPlace_{};                   // the window's place when neither maximised nor minimised
    bool buildingTabs_ = false;
    bool controlsReady_ = false;
    bool selectingTab_ = false;
    bool destroyed_ = false;
    bool quitRequested_ = false;
    bool closePosted_ = false;
    bool rewindAtQuitPosted_ = false;
    bool rewindAtQuitDone_ = false;
    // The custom wizard's setting and run.
    std::unique_ptr<mainui::CWizardSetting> wizardSetting_;
    bool wizardRunActive_ = false;      // from the run's start until the sheet is left without "実行"
    bool wizardStartFailed_ = false;    // the last start was given up (output file or overwrite refused)
    bool wizardStopRequested_ = false;  // a frame failed or none could be scanned: the chain ends
    std::int32_t wizardRunPosition_ = 0;
    std::vector<std::string> wizardApproved_;   // output names the user agreed to replace
    WizardCorrectionSteps* wizardCorrectionOverride_ = nullptr;
    WizardTrimStep* wizardTrimOverride_ = nullptr;
    bool updatingOptions_ = false;
};

} // namespace pexora::app
