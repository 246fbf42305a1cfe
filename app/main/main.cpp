// pexora-scan: the film scanning program.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <cstdlib>
#include <fstream>

#include "app/main/scan_app.h"
#include "app/qt/termination.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Pexora Scan");
    QApplication::setQuitOnLastWindowClosed(false);   // the splash goes before the main window comes
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));

    pexora::app::ScanAppSetup setup;
    // PEXORA_TRACE names a file that receives each start-up and exit step, one a line.
    std::ofstream trace;
    if (const char* path = std::getenv("PEXORA_TRACE"); path && *path) {
        trace.open(path, std::ios::app);
        setup.trace = [&trace](std::string_view step) { trace << step << std::endl; };
    }
    pexora::app::CScanApp app(std::move(setup));
    pexora::qt::TerminationRequests termination([&app] { app.RequestClose(); });
    return app.Run();
}
