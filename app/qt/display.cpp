/*
 * Translates between Qt's geometry and the core's rectangles, so that the core's routines for
 * clipping to the display and for stored window positions can work on widgets.
 */
#include "app/qt/display.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace pexora::qt {

// A core rectangle ends one past its last pixel, while QRect::right() is the last pixel itself, so
// the edges are built from the width and height: left 10 and width 5 give right 15, not 14.
core::Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

QRect ToQRect(const core::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

core::Rect PrimaryDisplay::PrimaryDisplayRect() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? ToRect(screen->geometry()) : core::Rect{};
}

bool ClipRectToDisplay(core::Rect& rect) { return core::ClipRectToDisplay(rect, PrimaryDisplay{}); }

core::Rect WidgetPlacement::GetWindowRect() const { return ToRect(QRect(widget_.pos(), widget_.size())); }

void WidgetPlacement::MoveWindow(const core::Rect& rect) {
    widget_.move(rect.left, rect.top);
    widget_.resize(rect.width(), rect.height());
    widget_.update();
}

void SaveWindowRect(QWidget& widget, core::CPreferences& prefs, int slot) {
    core::SaveWindowRect(WidgetPlacement(widget), prefs, slot);
}

bool RestoreWindowRect(QWidget& widget, const core::CPreferences& prefs, int slot) {
    WidgetPlacement placement(widget);
    return core::RestoreWindowRect(placement, prefs, slot, PrimaryDisplay{});
}

void EnableAllChildren(QWidget& window, bool enable) {
    for (QWidget* child : window.findChildren<QWidget*>()) child->setEnabled(enable);
}

core::Rect GetChildRect(const QWidget& parent, const QWidget& child) {
    // Going through screen coordinates also works for a child nested several levels below the
    // parent.
    const QPoint topLeft = parent.mapFromGlobal(child.mapToGlobal(QPoint(0, 0)));
    return ToRect(QRect(topLeft, child.size()));
}

void SetScrollRangePage(QScrollBar& bar, int minimum, int maximum, int page) {
    // The range counts the page in (the last page starts at maximum - page + 1); a Qt scroll
    // bar's maximum is the last position itself.
    bar.setPageStep(page);
    // With minimum 0, maximum 11 and page 3 the last position is 9; a page longer than the range
    // leaves only the minimum.
    bar.setRange(minimum, std::max(minimum, page > 0 ? maximum - page + 1 : maximum));
}

void SetScrollPosition(QScrollBar& bar, int position) { bar.setValue(position); }

} // namespace pexora::qt
