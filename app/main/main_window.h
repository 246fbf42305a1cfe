// The main window of the scanning program (template 3038, caption "Pexora Scan"), run modally for
// the whole life of the program: the film, device and option controls above a tab control with
// the index, preview, exposure, correction and Digital GEM pages. Its internal commands arrive
// as CommandEvents, posted or sent through Commands(). Enter and Escape never close it; the
// window menu (a right click on the window) opens the about box.
#pragma once

#include <QDialog>

#include <functional>
#include <map>

#include "app/qt/window_commands.h"

class QMenu;
class QTabWidget;

namespace pexora::core {
class CoreContext;
}

namespace pexora::app {

inline constexpr int kMainWindowTemplate = 3038;
inline constexpr int kTabControl = 2350;
inline constexpr int kAboutItem = 16;               // the window menu's about item
inline constexpr int kAboutItemText = 200;          // "Pexora Scan について…"

class CPQDlog final : public QDialog {
    Q_OBJECT
public:
    explicit CPQDlog(core::CoreContext& context, QWidget* parent = nullptr);
    ~CPQDlog() override;

    core::MainWindowCommands& Commands() { return commands_; }
    QTabWidget* Tabs() const;
    // The window menu: the about item when its string is not empty.
    QMenu* WindowMenu() const { return windowMenu_; }
    // The about box, modal over this window, for its minimum time unless clicked.
    void ShowAboutBox();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildTabs();
    void SetButtonIcons();
    void LayoutControls();

    core::CoreContext& context_;
    qt::WindowCommands commands_{*this};
    std::map<int, std::function<void()>> commandHandlers_;
    QMenu* windowMenu_ = nullptr;
};

} // namespace pexora::app
