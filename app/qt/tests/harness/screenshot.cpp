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

bool SaveScene(QWidget& window, const std::string& folder, const char* scene, const char* tool) {
    const std::string path = folder + "/" + scene + ".png";
    if (!SaveScreenshot(window, QString::fromStdString(path))) {
        std::fprintf(stderr, "%s: could not save %s\n", tool, path.c_str());
        return false;
    }
    std::printf("%s: %dx%d\n", path.c_str(), window.width(), window.height());
    return true;
}

} // namespace pexora::qt::harness
