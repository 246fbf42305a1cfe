/*
 * Sets the application-wide defaults and builds an optional step logger from the environment.
 */
#include "app/qt/program_start.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <chrono>
#include <cstdlib>

namespace pexora::qt {

void SetUpApplication(const char* name) {
    QApplication::setApplicationName(name);
    QApplication::setQuitOnLastWindowClosed(false);   // the splash goes before the program's window comes
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
}

std::function<void(std::string_view)> TraceFromEnvironment(std::ofstream& file) {
    const char* path = std::getenv("PEXORA_TRACE");
    // Unset and empty both mean no trace; the caller gets an empty function, which throws if
    // called untested.
    if (!path || !*path) return {};
    file.open(path, std::ios::app);
    // Time counts from this call, and std::endl flushes each line, so steps already written
    // survive a crash.
    return [&file, start = std::chrono::steady_clock::now()](std::string_view step) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        file << since.count() << ' ' << step << std::endl;
    };
}

} // namespace pexora::qt
