// pexora-scan-easy: the easy film scanning program, one wizard from the film to the files.
#include <QApplication>

#include <fstream>

#include "app/easy/easy_app.h"
#include "app/qt/program_start.h"
#include "app/qt/termination.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    pexora::qt::SetUpApplication("Pexora Scan Easy");

    pexora::easy::EasyAppSetup setup;
    std::ofstream trace;
    setup.trace = pexora::qt::TraceFromEnvironment(trace);
    pexora::easy::CEasyApp app(std::move(setup));
    pexora::qt::TerminationRequests termination([&app] { app.RequestClose(); });
    return app.Run();
}
