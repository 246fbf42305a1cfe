// The eleven exports of QFSLib over the one scanner library of the process, which calls the
// linked device layer and colour library. No exception leaves the library: an unexpected one
// answers as a failed call.
#include <cstdint>

#include "colour/qcmlpq.h"
#include "devicelayer/qfs_base_lib.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"
#include "platform/guarded_call.h"

namespace {

using pexora::scanlib::DeviceLayerApi;
using pexora::scanlib::ScannerLibrary;

// Fills the table of function pointers through which ScannerLibrary reaches the device layer and
// colour library. Because the calls go through the table, a test can swap an entry, as the auto
// focus test does with action.
DeviceLayerApi linkedDeviceLayer() {
    DeviceLayerApi api;
    api.libInit = QFSBaseLibInit;
    api.libEnd = QFSBaseLibEnd;
    api.newScanner = QFSBaseNewScanner;
    api.deleteScanner = QFSBaseDeleteScanner;
    // Without captures, the lambda converts to a plain function pointer. Being noexcept, it ends
    // the process if an exception escapes it, before any outer guard could answer.
    api.action = [](std::int32_t index, const ActionRequest* request) noexcept {
        return QFSBaseAction(index, request);
    };
    api.getAvailableFilmFormat = QFSBaseGetAvailableFilmFormat;
    api.getImageAbility = QFSBaseGetImageAbility;
    api.getState = QFSBaseGetState;
    api.getTotalScanner = QFSBaseGetTotalScanner;
    api.getScannerInfo = QFSBaseGetScannerInfo;
    api.getScannerExtInfo = QFSGetScannerExtInfo;
    api.colourVersion = QCMVersion;
    api.colourInit = QCMInit;
    api.colourExec = QCMExec;
    api.colourEnd = QCMEnd;
    api.colourInputChannels = QCMInputChannels;
    api.colourOutputChannels = QCMOutputChannels;
    return api;
}

// Built on the first call of any export, not at load time. Concurrent first callers wait until the
// initialisation is done.
ScannerLibrary& library() {
    // The outer static makes install run once and finish before anyone gets the reference. If it
    // throws, the next call runs the initialiser again, while an already constructed inner library
    // is kept.
    static ScannerLibrary& instance = [] () -> ScannerLibrary& {
        static ScannerLibrary library(linkedDeviceLayer());
        pexora::scanlib::ScanJobController::install(library);
        return library;
    }();
    return instance;
}

using pexora::platform::guarded;

} // namespace

extern "C" {

// The first argument of guarded is the answer when something throws. Since library() is called
// inside the lambda, a failure while building the instance also becomes -1.
__attribute__((visibility("default"))) std::int32_t QFSLibInit() noexcept {
    return guarded(-1, [] { return library().libInit(); });
}

// Answers 0 whether or not libEnd throws. The static instance itself is not destroyed here, so a
// later QFSLibInit works on the same object.
__attribute__((visibility("default"))) std::int32_t QFSLibEnd() noexcept {
    return guarded(0, [] {
        library().libEnd();
        return 0;
    });
}

__attribute__((visibility("default"))) std::int32_t QFSNewScanner(std::int32_t index, const HostCallbacks* host) noexcept {
    return guarded(STATUS_FAILED, [&] { return library().newScanner(index, host); });
}

__attribute__((visibility("default"))) std::int32_t QFSDeleteScanner(std::int32_t index) noexcept {
    return guarded(STATUS_FAILED, [&] { return library().deleteScanner(index); });
}

__attribute__((visibility("default"))) std::int32_t QFSGetAvailableScanFunction(std::int32_t index, std::int32_t* mask) noexcept {
    return guarded(-1, [&] { return library().getAvailableScanFunction(index, mask); });
}

// The library's status passes through unchanged. STATUS_SETTING_UP has to reach the host as it is,
// since a host repeats the same request on that answer.
__attribute__((visibility("default"))) std::int32_t QFSAction(std::int32_t index, ActionRequest* request) noexcept {
    return guarded(STATUS_FAILED, [&] { return library().action(index, request); });
}

__attribute__((visibility("default"))) std::int32_t QFSGetAvailableFilmFormat(std::int32_t index, std::int32_t* mask) noexcept {
    return guarded(-1, [&] { return library().getAvailableFilmFormat(index, mask); });
}

// The lambda hands back the library's own result, where 0 means success; -1 also stands for an
// exception.
__attribute__((visibility("default"))) std::int32_t QFSGetImageAbility(std::int32_t index, std::int32_t filmFormat,
                                                                   HostImageAbility* out) noexcept {
    return guarded(-1, [&] { return library().getImageAbility(index, filmFormat, out); });
}

__attribute__((visibility("default"))) std::int32_t QFSGetState(std::int32_t index, ScannerState* state) noexcept {
    return guarded(STATUS_FAILED, [&] { return library().getState(index, state); });
}

// The fallback is 0 because the result is a count: a host looping over the scanners then does
// nothing, though it cannot tell this from having none connected.
__attribute__((visibility("default"))) std::int32_t QFSGetTotalScanner() noexcept {
    return guarded(0, [] { return library().getTotalScanner(); });
}

__attribute__((visibility("default"))) std::int32_t QFSGetScannerInfo(std::int32_t index, ScannerInfo* out) noexcept {
    return guarded(-1, [&] { return library().getScannerInfo(index, out); });
}

}  // extern "C"
