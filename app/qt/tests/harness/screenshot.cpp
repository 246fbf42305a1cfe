#include "app/qt/tests/harness/screenshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace pexora::qt::harness {

bool SaveScreenshot(QWidget& window, const QString& path) {
    if (!window.isVisible()) window.show();
    window.raise();
    if (!QTest::qWaitForWindowExposed(&window, 5000)) return false;
    QTest::qWait(200);   // the server shows what was painted
    QPixmap shot;
    if (QGuiApplication::platformName() == "xcb" && window.screen())
        shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull()) shot = window.grab();
    return !shot.isNull() && shot.save(path, "PNG");
}

bool SaveScene(QWidget& window, const QString& folder, const char* scene) {
    const QString path = folder + "/" + scene + ".png";
    if (!SaveScreenshot(window, path)) {
        std::fprintf(stderr, "%s: could not save %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(path));
        return false;
    }
    std::printf("%s: %dx%d\n", qPrintable(path), window.width(), window.height());
    return true;
}

} // namespace pexora::qt::harness
