// What the main window asks of each of its five tab pages. A page is a widget that the main
// window creates as a child of its tab control, in tab order; the tab control shows the current
// one. The main window calls:
//   Activate   when the user picks the page's tab, before the page is shown;
//   Reload     when the frames behind the page changed (start-up, rebuilt frames);
//   CloseStep  when the main window closes, for the index, preview, correction and exposure
//              pages in that order: the page stops its timers and threads and stores its
//              settings; false keeps the window open;
//   Wheel      for a mouse wheel over the window while the page is shown (index, preview,
//              correction and exposure pages); true when the page took it;
//   HandleCommand  for a command routed to the page while it is shown (Delete 32782, select
//              all 32795 and 32796, and rebuild 32777 for the index page), and for the commands
//              that reach the page itself (the index scan's progress notices); true when the page
//              handled it, which ends the routing;
//   Notify     for what changed around the page (PageNotice).
// The index page also tells which frames are selected (FrameSelection); the main window's
// enabling and tab colours follow that selection.
#pragma once

#include <QEvent>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "app/qt/window_commands.h"

class QWheelEvent;

namespace pexora::app {

// What the main window tells its pages.
enum class PageNotice {
    FilmFormatChanged,   // the film format changed (combo 2114)
    FilmChanged,         // the film type, the holder or a scan option changed
    FrameChanged,        // the current frame changed (the index page selects it, the others show it)
    SelectFirstFrame,    // after an index scan (index page)
    ReloadGallery,       // the index scan's thumbnails are all new (index page)
    ReloadImage,         // the current frame's preview is new (preview page)
    PreviewEnded,        // a preview of frames ended
    AreaPreviewEnded,    // a preview of the trimming area ended
    Refresh,             // the previews were dropped (Digital GEM page)
    PreferencesChanged,  // the preferences dialog closed; the page shows the preferences again
    CheckOut,            // the working correction was checked out (correction page)
    StartNavigation,     // correction page
    EndNavigation,       // correction page
};

class MainWindowPage : public QWidget {
    Q_OBJECT
public:
    explicit MainWindowPage(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual void Activate() {}
    virtual void Reload() {}
    virtual bool CloseStep() { return true; }
    virtual bool Wheel(QWheelEvent& /*event*/) { return false; }
    virtual bool HandleCommand(int /*command*/) { return false; }
    virtual void Notify(PageNotice /*notice*/) {}

    // Posts and sends commands to the page (the index scan's progress notices).
    core::MainWindowCommands& Commands() { return commands_; }

protected:
    bool event(QEvent* event) override {
        if (event->type() == qt::CommandEvent::type()) {
            HandleCommand(static_cast<qt::CommandEvent*>(event)->command());
            return true;
        }
        return QWidget::event(event);
    }

private:
    qt::WindowCommands commands_{*this};
};

// The frames the user has chosen, as list indexes of the current film format in the order shown.
class FrameSelection {
public:
    virtual ~FrameSelection() = default;
    virtual std::vector<std::int32_t> SelectedFrames() const = 0;
};

// What the custom wizard's run asks of the correction page before each frame's scan: the
// correction mode's steps, each automatic set-up running only when its switch is on.
class WizardCorrectionSteps {
public:
    virtual ~WizardCorrectionSteps() = default;
    virtual void ResetCorrection() = 0;
    virtual void ApplyCorrectionJob(const std::string& name, bool quiet) = 0;
    virtual void AutoColorBalance() = 0;   // the balance palette's automatic set-up
    virtual void AutoToneCurve() = 0;      // the tone-curve palette's, stored at once
    virtual void AutoHsl() = 0;            // the hue/saturation/lightness palette's
    virtual void AutoReserved() {}         // the unsharp-mask palette has none
};

// What the custom wizard's run asks of the preview page after a frame's prescan: the auto crop
// with that variant (0 finds the frame outside its border, 1 inside, 2 takes the whole image).
class WizardTrimStep {
public:
    virtual ~WizardTrimStep() = default;
    virtual void AutoCrop(std::int32_t variant) = 0;
};

} // namespace pexora::app
