// The help line: on each call of Update (from its owner's timer) the text for the control under
// the mouse goes into the target label. Only controls of the main window count, those of windows
// it owns included (a dialog opened over it); over any other window, or nowhere, the line is
// empty. The label is set only when its text changes, so that it does not flicker.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/qt/controls/help_text_table.h"

namespace pexora::qt {

class CHelpTextTracker : public HelpTextTable {
public:
    CHelpTextTracker(QLabel& target, QWidget& mainWindow, const core::StringTable& strings);
    virtual ~CHelpTextTracker() = default;

    void Update();

    // The control of the main window at a point of the screen; none when the point is over
    // another window or over no window.
    static std::optional<HoveredControl> ControlAt(const QWidget& mainWindow, const QPoint& global);

private:
    QPointer<QLabel> target_;
    QPointer<QWidget> mainWindow_;
};

} // namespace pexora::qt
