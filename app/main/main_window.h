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
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "app/core/model/model_tables.h"
#include "app/core/util/geometry.h"
#include "app/qt/window_commands.h"

class QMenu;

namespace pexora::core {
class CoreContext;
class CScanner;
class CFrameStore;
} // namespace pexora::core

namespace pexora::qt {
class CHelpTextTracker;
class CLockTabCtrl;
} // namespace pexora::qt

namespace pexora::app {

class MainWindowPage;
class FrameSelection;

inline constexpr int kMainWindowTemplate = 3038;
inline constexpr int kTabControl = 2350;
inline constexpr int kHelpText = 2141;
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
    // The place of the last run (or 620 x 460 where it was), maximised when it was, the film
    // chosen per format, the frames of every format from their caches and the scan options.
    void RestoreLayoutFromPreferences();
    // The window's normal place and maximised state, and the film chosen per format.
    void SaveLayoutToPreferences();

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
    void BuildTabs();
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
    std::map<int, std::function<void()>> commandHandlers_;
    QMenu* windowMenu_ = nullptr;
    std::array<MainWindowPage*, 5> pages_{};     // owned by the tab control
    std::unique_ptr<qt::CHelpTextTracker> helpTracker_;
    QTimer controlTimer_;
    std::function<void(std::string_view)> trace_;

    std::int32_t formatPosition_ = 0;
    std::array<std::int32_t, core::kFormatSlots> holderIndex_{};
    std::array<std::int32_t, core::kFormatSlots> filmTypeIndex_{};
    core::Rect normalPlace_{};                   // the window's place when neither maximised nor minimised
    bool buildingTabs_ = false;
    bool controlsReady_ = false;
    bool selectingTab_ = false;
    bool destroyed_ = false;
};

} // namespace pexora::app
