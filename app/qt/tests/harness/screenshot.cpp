/*
 * Gets the window exposed, gives the display time to catch up, then takes its pixels and writes
 * them.
 */
#include "app/qt/tests/harness/screenshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace pexora::qt::harness {

bool SaveScreenshot(QWidget& window, const QString& path) {
    if (!window.isVisible()) window.show();
    window.raise();
    if (!QTest::qWaitForWindowExposed(&window, 5000)) return false;
    QTest::qWait(200);   // the server shows what was painted
    QPixmap shot;
    if (QGuiApplication::platformName() == "xcb" && window.screen())
        shot = window.screen()->grabWindow(window.winId());
    // Used off xcb, and also when the grab from the screen came back empty.
    if (shot.isNull()) shot = window.grab();
    return !shot.isNull() && shot.save(path, "PNG");
}

} // namespace pexora::qt::harness
