// Windows on the screen: the primary display, a widget as a placement for the stored window
// rectangles, and small helpers over child windows and scroll bars.
#pragma once

#include <QRect>
#include <QScrollBar>
#include <QWidget>

#include "app/core/prefs/preferences.h"
#include "app/core/util/geometry.h"

namespace pexora::qt {

core::Rect ToRect(const QRect& r);
QRect ToQRect(const core::Rect& r);

// The primary screen's geometry.
class PrimaryDisplay final : public core::DisplayRectProvider {
public:
    core::Rect PrimaryDisplayRect() const override;
};

// Intersects the rectangle with the primary screen; false when nothing of it is on the screen.
bool ClipRectToDisplay(core::Rect& rect);

// A top-level widget's place on the screen: its position with its frame and its size.
class WidgetPlacement final : public core::WindowPlacement {
public:
    explicit WidgetPlacement(QWidget& widget) : widget_(widget) {}
    core::Rect GetWindowRect() const override;
    void MoveWindow(const core::Rect& rect) override;

private:
    QWidget& widget_;
};

// The slot helpers for widgets, on the primary display.
void SaveWindowRect(QWidget& widget, core::CPreferences& prefs, int slot);
bool RestoreWindowRect(QWidget& widget, const core::CPreferences& prefs, int slot);

// Enables or disables every descendant of window.
void EnableAllChildren(QWidget& window, bool enable);
// The child's rectangle in the parent's coordinates.
core::Rect GetChildRect(const QWidget& parent, const QWidget& child);

// minimum … maximum includes the last page, as a window's scroll range does.
void SetScrollRangePage(QScrollBar& bar, int minimum, int maximum, int page);
void SetScrollPosition(QScrollBar& bar, int position);

} // namespace pexora::qt
