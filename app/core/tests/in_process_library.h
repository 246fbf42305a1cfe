// The scanner library built into the test behind the program's table of entry points, over the
// real device layer built in on its manual clock, the real transport and the simulated scanners:
// model 9's lamp, settling and set-up waits pass at once instead of on the real clock. The
// colour library the test links does the colour matching, as the loaded library does. One at a
// time.
#pragma once

#include <cstdint>

#include "app/core/scanner/scanner_library_api.h"
#include "built_in_device_layer.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"

namespace pexora::core::fixtures {

class InProcessLibrary {
public:
    InProcessLibrary() : library_(scanlib::fixtures::BuiltInDeviceLayer::apiWithLinkedColour()) {
        scanlib::ScanJobController::install(library_);
        live_ = this;
    }
    ~InProcessLibrary() { live_ = nullptr; }
    InProcessLibrary(const InProcessLibrary&) = delete;
    InProcessLibrary& operator=(const InProcessLibrary&) = delete;

    platform::ManualClock& deviceClock() { return deviceLayer_.clock(); }

    static ScannerLibraryApi api() {
        ScannerLibraryApi a;
        a.QFSLibInit = [] { return lib().libInit(); };
        a.QFSLibEnd = [] {
            lib().libEnd();
            return std::int32_t{0};
        };
        a.QFSNewScanner = [](std::int32_t i, const HostCallbacks* h) { return static_cast<std::int32_t>(lib().newScanner(i, h)); };
        a.QFSDeleteScanner = [](std::int32_t i) { return lib().deleteScanner(i); };
        a.QFSGetAvailableScanFunction = [](std::int32_t i, std::int32_t* m) { return lib().getAvailableScanFunction(i, m); };
        a.QFSAction = [](std::int32_t i, ActionRequest* r) { return static_cast<std::int32_t>(lib().action(i, r)); };
        a.QFSGetTotalScanner = [] { return lib().getTotalScanner(); };
        a.QFSGetScannerInfo = [](std::int32_t i, ScannerInfo* o) { return lib().getScannerInfo(i, o); };
        a.QFSGetAvailableFilmFormat = [](std::int32_t i, std::int32_t* o) { return lib().getAvailableFilmFormat(i, o); };
        a.QFSGetImageAbility = [](std::int32_t i, std::int32_t bit, HostImageAbility* o) {
            return lib().getImageAbility(i, bit, o);
        };
        a.QFSGetState = [](std::int32_t i, ScannerState* s) { return static_cast<std::int32_t>(lib().getState(i, s)); };
        return a;
    }

private:
    static scanlib::ScannerLibrary& lib() { return live_->library_; }
    static inline InProcessLibrary* live_ = nullptr;
    scanlib::fixtures::BuiltInDeviceLayer deviceLayer_;   // before the library, which opens its scanners on it
    scanlib::ScannerLibrary library_;
};

} // namespace pexora::core::fixtures
