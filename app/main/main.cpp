// pexora-scan: the film scanning program.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "app/main/main_window.h"
#include "app/main/scan_app.h"
#include "app/qt/termination.h"
#include "app/qt/user_driver/user_driver.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Pexora Scan");
    QApplication::setQuitOnLastWindowClosed(false);   // the splash goes before the main window comes
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));

    pexora::app::ScanAppSetup setup;
    // PEXORA_TRACE names a file that receives each start-up and exit step, one a line after the
    // milliseconds since the program started.
    std::ofstream trace;
    if (const char* path = std::getenv("PEXORA_TRACE"); path && *path) {
        trace.open(path, std::ios::app);
        setup.trace = [&trace, start = std::chrono::steady_clock::now()](std::string_view step) {
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            trace << since.count() << ' ' << step << std::endl;
        };
    }
    pexora::app::CScanApp app(std::move(setup));
    pexora::qt::TerminationRequests termination([&app] { app.RequestClose(); });
    // PEXORA_USER_SCRIPT names a user's session to play on the windows (see user_driver.h).
    const auto driver = pexora::qt::user::UserDriver::FromEnvironment({
        .controlsReady = [&app] { return app.MainWindow() && app.MainWindow()->ControlsReady(); },
        .requestClose = [&app] { app.RequestClose(); },
    });
    if (driver && driver->Failed()) return driver->ExitCode(0);
    const int status = app.Run();
    return driver ? driver->ExitCode(status) : status;
}
