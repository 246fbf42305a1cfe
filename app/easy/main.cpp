// pexora-scan-easy: the easy film scanning program, one wizard from the film to the files.
#include <QApplication>

#include <fstream>

#include "app/easy/easy_app.h"
#include "app/easy/wizard/easy_wizard.h"
#include "app/qt/program_start.h"
#include "app/qt/termination.h"
#include "app/qt/user_driver/user_driver.h"
#include "app/qt/wizard/wizard_sheet.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    pexora::qt::SetUpApplication("Pexora Scan Easy");

    pexora::easy::EasyAppSetup setup;
    std::ofstream trace;
    setup.trace = pexora::qt::TraceFromEnvironment(trace);
    pexora::easy::CEasyApp app(std::move(setup));
    pexora::qt::TerminationRequests termination([&app] { app.RequestClose(); });
    // PEXORA_USER_SCRIPT names a user's session to play on the windows (see user_driver.h).
    return pexora::qt::user::RunWithUserDriver(
        {
            .controlsReady = [&app] { return app.Sheet() && app.Sheet()->Window().isEnabled(); },
            .requestClose = [&app] { app.RequestClose(); },
        },
        [&app] { return app.Run(); });
}
