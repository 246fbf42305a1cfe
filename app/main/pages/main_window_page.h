// What the main window asks of each of its five tab pages. A page is a widget that the main
// window creates as a child of its tab control, in tab order; the tab control shows the current
// one. The main window calls:
//   Activate   when the user picks the page's tab, before the page is shown;
//   Reload     when the frames behind the page changed (start-up, rebuilt frames);
//   CloseStep  when the main window closes, for the index, preview, correction and exposure
//              pages in that order: the page stops its timers and threads and stores its
//              settings; false keeps the window open;
//   Wheel      for a mouse wheel over the window while the page is shown (index, preview,
//              correction and exposure pages); true when the page took it.
// The index page also tells which frames are selected (FrameSelection); the main window's
// enabling and tab colours follow that selection.
#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class QWheelEvent;

namespace pexora::app {

class MainWindowPage : public QWidget {
    Q_OBJECT
public:
    explicit MainWindowPage(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual void Activate() {}
    virtual void Reload() {}
    virtual bool CloseStep() { return true; }
    virtual bool Wheel(QWheelEvent& /*event*/) { return false; }
};

// The frames the user has chosen, as list indexes of the current film format in the order shown.
class FrameSelection {
public:
    virtual ~FrameSelection() = default;
    virtual std::vector<std::int32_t> SelectedFrames() const = 0;
};

} // namespace pexora::app
