// The connection of the program to its scanner: the scanner library loaded by file name from
// the program's own lib folder and bound by name, the enumeration with the "no scanner" question,
// the choice among several scanners, and the one scanner object the program uses. One object per
// program; tests make their own, also over an in-process stand-in of the library's table.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/scanner/host_memory.h"
#include "app/core/scanner/scanner.h"
#include "app/core/scanner/scanner_library_api.h"
#include "app/core/scanner/scanner_select.h"
#include "platform/module.h"

namespace pexora::core {

class CoreContext;

inline constexpr const char* kScannerLibraryModule = "QFSLib.dll";
inline constexpr int kLibraryNotFound = 9007;
inline constexpr int kLibraryNotInitialised = 9006;

class ScannerConnection {
public:
    ScannerConnection(CoreContext& context, ScannerChooser& chooser, std::string moduleName = kScannerLibraryModule);
    // The library's table comes from the caller (an in-process stand-in); nothing is loaded.
    ScannerConnection(CoreContext& context, ScannerChooser& chooser, const ScannerLibraryApi& library);
    ~ScannerConnection();   // disconnects
    ScannerConnection(const ScannerConnection&) = delete;
    ScannerConnection& operator=(const ScannerConnection&) = delete;

    // Loads and binds the library and initialises it; a failure has been shown.
    bool LoadScannerLibrary();
    bool UnloadScannerLibrary();
    // Loads the library, finds the scanners, lets the user choose one when there are several and
    // opens it. False ends the start-up; every message has been shown.
    bool ConnectScanners();
    // The variant of a program that serves one model: a session for every connected scanner of
    // that model, without a choice, the first one found being the current scanner. While there
    // is none, the "no scanner" question asks again (OK) or gives up (Cancel). When it gives up
    // after the library was loaded, sessions already opened are deleted and the library ended.
    using ScannerFactory = std::function<std::unique_ptr<CScanner>(
        CoreContext&, const ScannerLibraryApi&, std::int16_t index, const ScannerInfo&, const HostCallbacks&)>;
    bool ConnectScannersOfModel(std::int32_t modelType, const ScannerFactory& make);
    // The scanner objects in the order they were found.
    std::size_t ScannerCount() const { return scanners_.size(); }

    // Closes the scanner's session and unloads the library: DeleteScanners, then
    // UnloadScannerLibrary.
    bool DisconnectScanners();
    // Deletes the scanner objects, each closing its library session.
    void DeleteScanners();

    // The scanner in use; only after ConnectScanners succeeded.
    CScanner* GetCurrentScanner() const { return scanners_.empty() ? nullptr : scanners_.front().get(); }
    const ScannerLibraryApi& library() const { return library_; }

    // The memory services handed to the library with the session.
    HostCallbacks hostCallbacks = ProgramHostCallbacks();

private:
    CoreContext& context_;
    ScannerChooser& chooser_;
    std::string moduleName_;
    bool inProcess_ = false;
    ScannerLibraryApi standIn_{};
    platform::Module module_;
    ScannerLibraryApi library_{};   // empty while the library is not loaded
    std::vector<std::unique_ptr<CScanner>> scanners_;
};

} // namespace pexora::core
