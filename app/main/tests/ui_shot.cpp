// pexora-ui-shot: shows one window of the main program in a chosen state and saves it as a PNG,
// for people to look at (run under Xvfb by the tests; never compared pixel for pixel).
//   pexora-ui-shot --scene SCENE --out FILE.png
// Scenes: splash, about, main (the main window at its default size), maximised, locktabs (the
// main window's tab row with disabled, coloured and locked tabs, a strip of three states), and the
// tone controls' scenes of tone_shots.h.
#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/core/core_context.h"
#include "app/main/main_window.h"
#include "app/main/tests/tone_shots.h"
#include "app/main/models/main_window_states.h"
#include "app/main/tests/scripted_main_window.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/screenshot.h"

namespace {

using namespace pexora;

int Usage() {
    std::fprintf(stderr, "usage: pexora-ui-shot --scene splash|about|main|maximised|locktabs|TONE-SCENE --out FILE.png\n");
    return 2;
}

bool Saved(QWidget& window, const std::string& out) {
    if (!qt::harness::SaveScreenshot(window, QString::fromStdString(out))) {
        std::fprintf(stderr, "pexora-ui-shot: could not save %s\n", out.c_str());
        return false;
    }
    std::printf("%s: %dx%d\n", out.c_str(), window.width(), window.height());
    return true;
}

// Three pictures of the window's tab row one below the other: GEM off with an adjusted exposure
// and a correction (red labels); ROC on over the adjusted exposure (dark red, disabled); locked.
bool SaveTabStates(app::CPQDlog& window, const std::string& out) {
    window.show();
    qt::CLockTabCtrl& tabs = *window.Tabs();
    const auto shoot = [&] {
        QApplication::processEvents();
        return tabs.grab(QRect(0, 0, tabs.width(), tabs.tabBar()->height() + 8));
    };
    const auto apply = [&](const mainui::ControlStates& states) {
        for (int tab = 0; tab < mainui::kMainTabCount; ++tab)
            tabs.EnableTabWithColour(tab, states.tabs[tab].enabled, states.tabs[tab].colour);
    };
    mainui::ControlStateInputs inputs;
    inputs.holderCarriesSeveralFrames = true;
    inputs.selectedFrames = 1;
    inputs.exposureAdjusted = true;
    inputs.corrected = true;
    apply(mainui::ComputeControlStates(inputs));
    const QPixmap coloured = shoot();
    inputs.rocOn = true;
    apply(mainui::ComputeControlStates(inputs));
    const QPixmap roc = shoot();
    tabs.SetLocked(true);
    const QPixmap locked = shoot();

    QImage strip(coloured.width(), coloured.height() * 3, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.drawPixmap(0, 0, coloured);
    painter.drawPixmap(0, coloured.height(), roc);
    painter.drawPixmap(0, coloured.height() * 2, locked);
    painter.end();
    if (!strip.save(QString::fromStdString(out))) return false;
    std::printf("%s: %dx%d\n", out.c_str(), strip.width(), strip.height());
    return true;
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
    platform::ManualClock clock;   // the windows stay as long as the picture takes

    if (scene == "splash" || scene == "about") {
        core::CoreContext context;
        const bool splash = scene == "splash";
        qt::CSplashDialog window(clock, splash ? qt::kStartupSplashMilliseconds : qt::kAboutBoxMilliseconds,
                                 splash ? QString::fromStdString(context.LoadString(qt::kStartupSplashMessage)) : QString());
        if (splash) window.ShowNow();
        return Saved(window, out) ? 0 : 1;
    }
    if (scene != "main" && scene != "maximised" && scene != "locktabs") {
        core::CoreContext context;
        const std::unique_ptr<QWidget> tone = app::shots::MakeToneScene(scene, context);
        if (!tone) return Usage();
        return Saved(*tone, out) ? 0 : 1;
    }

    // The main window over a scripted model-8 scanner, its settings in a folder of its own.
    QTemporaryDir folder;
    app::testing::ScriptedMainWindowSetup setup(folder.path().toStdString());
    setup.context.clock.put(clock);
    app::CPQDlog window(setup.context, *setup.scanner);
    if (scene == "locktabs") return SaveTabStates(window, out) ? 0 : 1;
    if (scene == "maximised") {
        window.showMaximized();
        // Without a window manager (a bare X server) nobody else makes it as large as the screen.
        if (const QScreen* screen = window.screen(); screen && window.size() != screen->availableGeometry().size())
            window.setGeometry(screen->availableGeometry());
    } else {
        window.show();
    }
    // The help line under the mouse: over the help line itself (the scanner and the versions) at
    // the default size, over the index-scan button maximised.
    QTest::qWaitForWindowExposed(&window);
    const QWidget* hovered = qt::FindControl(window, scene == "main" ? app::kHelpText : 2165);
    QCursor::setPos(hovered->mapToGlobal(hovered->rect().center()));
    window.Tick();
    return Saved(window, out) ? 0 : 1;
}
