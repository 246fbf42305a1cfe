// The application object of the scanning program: one running copy per user, the identity
// record, the registry's key, the splash while the scanner is connected on a worker thread, the
// batch queue, the preferences and the per-model tables, then the main window run modally for the
// whole life of the program. The exit step runs in every case and exactly once: it disconnects
// the scanner (its session deleted, the library ended), destroys the batch queue and lets go of
// the single-instance lock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/core_context.h"
#include "app/core/scanner/scanner_library_api.h"
#include "app/main/app_identity.h"

namespace pexora::core {
class CBatchQueue;
class MessageService;
class OutputFileDialog;
class ScannerChooser;
class ScannerConnection;
} // namespace pexora::core

namespace pexora::qt {
class SingleInstance;
}

namespace pexora::app {

class CPQDlog;

inline constexpr const char* kInstanceName = "Tavenor Pexora Scan 1.0.0";

// What the program uses from outside; tests put in their own.
struct ScanAppSetup {
    std::string instanceName = kInstanceName;
    std::optional<std::filesystem::path> instanceFolder;   // default: the user's runtime folder
    std::string libraryModule = "QFSLib.dll";
    const core::ScannerLibraryApi* libraryStandIn = nullptr;   // an in-process library: nothing loaded
    core::MessageService* messages = nullptr;                  // default: message boxes
    core::OutputFileDialog* outputDialog = nullptr;            // default: the save dialog
    core::ScannerChooser* chooser = nullptr;                   // default: the selection dialog
    platform::Clock* clock = nullptr;                          // default: the real clock, waiting in an event loop on the UI thread
    // Each start-up and exit step as it happens ("splash shown", "connected", ...).
    std::function<void(std::string_view)> trace;
    // Called once the main window is shown, inside its modal loop.
    std::function<void(CPQDlog&)> mainWindowShown;
};

class CScanApp {
public:
    explicit CScanApp(ScanAppSetup setup = {});
    ~CScanApp();
    CScanApp(const CScanApp&) = delete;
    CScanApp& operator=(const CScanApp&) = delete;

    // Start-up and the main window's modal loop, then the exit step; the program's exit status.
    int Run();

    // false: this is the only copy (the lock is held until the exit step); true: another runs.
    bool CheckSingleInstance();
    // Always false: the whole program has run inside the main window's modal loop.
    bool InitInstance();
    int ExitInstance();

    // Closes the main window as its close box does, now or as soon as it exists.
    void RequestClose();

    core::CoreContext& Context() { return context_; }
    const AppIdentity& Identity() const { return identity_; }
    // The main window while its modal loop runs, else null.
    CPQDlog* MainWindow() const { return mainWindow_; }
    core::CBatchQueue* BatchQueue() const { return batch_.get(); }

private:
    struct Services;
    void Trace(std::string_view step) const;
    void Raise();

    ScanAppSetup setup_;
    core::CoreContext context_;
    AppIdentity identity_;
    std::unique_ptr<qt::SingleInstance> instance_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<core::ScannerConnection> connection_;
    std::unique_ptr<core::CBatchQueue> batch_;
    CPQDlog* mainWindow_ = nullptr;
    bool closeRequested_ = false;
    bool exited_ = false;
};

} // namespace pexora::app
