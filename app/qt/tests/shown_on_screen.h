// What a window shows now: the pixels its backing store holds after every pending paint, as the
// screen would show them (not a fresh rendering), so that scrolls and partial repaints are seen
// as they left the window.
#pragma once

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace pexora::qt::testing {

inline QImage ShownOnScreen(QWidget& widget) {
    QTest::qWait(1);   // a window shown just now paints at its next update
    QApplication::processEvents();
    QWidget& window = *widget.window();
    const QPoint at = widget.mapTo(&window, QPoint(0, 0));
    const QPixmap shot = window.screen()->grabWindow(window.winId(), at.x(), at.y(), widget.width(), widget.height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace pexora::qt::testing
