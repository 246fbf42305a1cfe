// The application object of the easy program: one running copy per user (a second start brings
// the running wizard to the front), the folders and preferences, the splash while the scanner
// library finds every connected model-9 scanner and opens a session for each, the job folders,
// then the six-page wizard run modally. Whatever the wizard's end, its settings go into the
// preferences and are saved, the frame store writes its caches, the sessions are deleted and
// the library is ended, in this order.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/core_context.h"
#include "app/core/scanner/scanner_library_api.h"

namespace pexora::core {
class MessageService;
class OutputFileDialog;
class ScannerConnection;
} // namespace pexora::core

namespace pexora::qt {
class SingleInstance;
}

namespace pexora::easy {

class C7146EasySheet;

inline constexpr const char* kEasyInstanceName = "Tavenor PQ Kestrel2 1.0.0";
inline constexpr std::int32_t kEasyModelType = 9;

// What the program uses from outside; tests put in their own.
struct EasyAppSetup {
    std::string instanceName = kEasyInstanceName;
    std::optional<std::filesystem::path> instanceFolder;   // default: the user's runtime folder
    std::string libraryModule = "QFSLib.dll";
    const core::ScannerLibraryApi* libraryStandIn = nullptr;   // an in-process library: nothing loaded
    core::MessageService* messages = nullptr;                  // default: message boxes
    core::OutputFileDialog* outputDialog = nullptr;            // default: the save dialog
    platform::Clock* clock = nullptr;                          // default: the real clock
    std::optional<std::filesystem::path> programFolder;        // default: the executable's folder
    // Each start-up and exit step as it happens ("splash shown", "connected", ...).
    std::function<void(std::string_view)> trace;
    // Called once the wizard is shown, inside its modal loop.
    std::function<void(C7146EasySheet&)> wizardShown;
};

class CEasyApp {
public:
    explicit CEasyApp(EasyAppSetup setup = {});
    ~CEasyApp();
    CEasyApp(const CEasyApp&) = delete;
    CEasyApp& operator=(const CEasyApp&) = delete;

    // The whole life of the program; its exit status.
    int Run();
    // false: this is the only copy (the lock is held until the end); true: another runs.
    bool CheckSingleInstance();
    // Always false: the program has run inside the wizard's modal loop.
    bool InitInstance();

    // Cancels the wizard as its close box does, now or as soon as it runs.
    void RequestClose();

    core::CoreContext& Context() { return context_; }
    core::ScannerConnection* Connection() const { return connection_.get(); }
    // The wizard while it runs, else null.
    C7146EasySheet* Sheet() const { return sheet_; }

private:
    struct Services;
    void Trace(std::string_view step) const;
    void Raise();
    void ShutDown();

    EasyAppSetup setup_;
    core::CoreContext context_;
    std::unique_ptr<qt::SingleInstance> instance_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<core::ScannerConnection> connection_;
    C7146EasySheet* sheet_ = nullptr;
    bool closeRequested_ = false;
};

} // namespace pexora::easy
