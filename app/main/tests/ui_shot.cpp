// pexora-ui-shot: shows one window of the main program in a chosen state and saves it as a PNG,
// for people to look at (run under Xvfb by the tests; never compared pixel for pixel).
//   pexora-ui-shot --scene SCENE --out FILE.png
// Scenes: splash, about, shell, and the tone controls' scenes of tone_shots.h.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/core/core_context.h"
#include "app/main/main_window.h"
#include "app/main/tests/tone_shots.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/screenshot.h"

namespace {

using namespace pexora;

int Usage() {
    std::fprintf(stderr, "usage: pexora-ui-shot --scene SCENE --out FILE.png\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string scene, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--scene")) scene = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out")) out = argv[i + 1];
        else return Usage();
    }
    if (scene.empty() || out.empty()) return Usage();

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    core::CoreContext context;
    platform::ManualClock clock;   // the windows stay as long as the picture takes

    std::unique_ptr<QWidget> window;
    if (scene == "splash") {
        auto splash = std::make_unique<qt::CSplashDialog>(clock, qt::kStartupSplashMilliseconds,
                                                          QString::fromStdString(context.LoadString(qt::kStartupSplashMessage)));
        splash->ShowNow();
        window = std::move(splash);
    } else if (scene == "about") {
        window = std::make_unique<qt::CSplashDialog>(clock, qt::kAboutBoxMilliseconds, QString());
    } else if (scene == "shell") {
        window = std::make_unique<app::CPQDlog>(context);
    } else if (!(window = app::shots::MakeToneScene(scene, context))) {
        return Usage();
    }
    if (!qt::harness::SaveScreenshot(*window, QString::fromStdString(out))) {
        std::fprintf(stderr, "pexora-ui-shot: could not save %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %dx%d\n", out.c_str(), window->width(), window->height());
    return 0;
}
