// pexora-scan: the film scanning program.
#include <QApplication>

#include <fstream>

#include "app/main/main_window.h"
#include "app/main/scan_app.h"
#include "app/qt/program_start.h"
#include "app/qt/termination.h"
#include "app/qt/user_driver/user_driver.h"

int main(int argc, char** argv) {
    // Qt needs the application object before the first widget is made, so it comes before
    // everything else.
    QApplication application(argc, argv);
    pexora::qt::SetUpApplication("Pexora Scan");

    pexora::app::ScanAppSetup setup;
    // setup.trace is made from this stream, so the stream is declared before app and outlives it.
    std::ofstream trace;
    setup.trace = pexora::qt::TraceFromEnvironment(trace);
    pexora::app::CScanApp app(std::move(setup));
    // Declared after app and so destroyed before it: the handler holds a reference to app.
    pexora::qt::TerminationRequests termination([&app] { app.RequestClose(); });
    // PEXORA_USER_SCRIPT names a user's session to play on the windows (see user_driver.h).
    return pexora::qt::user::RunWithUserDriver(
        {
            .controlsReady = [&app] { return app.MainWindow() && app.MainWindow()->ControlsReady(); },
            .requestClose = [&app] { app.RequestClose(); },
        },
        [&app] { return app.Run(); });
}
