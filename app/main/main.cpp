// pexora-scan: the film scanning program.
#include <QApplication>

#include <fstream>

#include "app/main/scan_app.h"
#include "app/qt/program_start.h"
#include "app/qt/termination.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    pexora::qt::SetUpApplication("Pexora Scan");

    pexora::app::ScanAppSetup setup;
    std::ofstream trace;
    setup.trace = pexora::qt::TraceFromEnvironment(trace);
    pexora::app::CScanApp app(std::move(setup));
    pexora::qt::TerminationRequests termination([&app] { app.RequestClose(); });
    return app.Run();
}
