// The scanner library as lib/libQFSLib.so makes it, built into the test over the device layer built
// in on its manual clock, behind the same entry points as the loaded library. The device's waits
// (lamp checks, settling pauses, the pauses between retries after a fault, busy polls) then pass
// at once instead of on the real clock. The loaded library itself is driven by qfs_lib_test.cpp
// and the other end-to-end tests whose scanners never make them wait, and by the scan demo.
// One at a time.
#pragma once

#include <cstdint>

#include "built_in_device_layer.h"
#include "pexora/scanlib_records.h"
#include "platform/guarded_call.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"

namespace pexora::scanlib::fixtures {

class InProcessQfsLib {
public:
    // deviceLayer: the built-in layer's entry points, to which a test may add the colour library's.
    explicit InProcessQfsLib(const DeviceLayerApi& deviceLayer = BuiltInDeviceLayer::api()) : library_(deviceLayer) {
        ScanJobController::install(library_);
        current() = this;
    }
    ~InProcessQfsLib() { current() = nullptr; }
    InProcessQfsLib(const InProcessQfsLib&) = delete;
    InProcessQfsLib& operator=(const InProcessQfsLib&) = delete;

    platform::ManualClock& deviceClock() { return deviceLayer_.clock(); }

    // Fills a table of the library's entry points (either of the tests' QfsLib records) with this
    // library's, each guarded as the export is.
    template <class Table>
    static void bind(Table& lib) {
        using platform::guarded;
        lib.libInit = []() -> std::int32_t { return guarded(-1, [] { return library().libInit(); }); };
        lib.libEnd = []() -> std::int32_t {
            return guarded(0, [] {
                library().libEnd();
                return 0;
            });
        };
        lib.newScanner = [](std::int32_t i, const HostCallbacks* h) -> std::int32_t {
            return guarded(STATUS_FAILED, [&] { return library().newScanner(i, h); });
        };
        lib.deleteScanner = [](std::int32_t i) -> std::int32_t { return guarded(STATUS_FAILED, [&] { return library().deleteScanner(i); }); };
        lib.action = [](std::int32_t i, ActionRequest* r) -> std::int32_t {
            return guarded(STATUS_FAILED, [&] { return library().action(i, r); });
        };
        lib.getImageAbility = [](std::int32_t i, std::int32_t f, HostImageAbility* o) -> std::int32_t {
            return guarded(-1, [&] { return library().getImageAbility(i, f, o); });
        };
        lib.getTotalScanner = []() -> std::int32_t { return guarded(0, [] { return library().getTotalScanner(); }); };
        if constexpr (requires { lib.getScannerInfo; }) {
            lib.getAvailableScanFunction = [](std::int32_t i, std::int32_t* m) -> std::int32_t {
                return guarded(-1, [&] { return library().getAvailableScanFunction(i, m); });
            };
            lib.getAvailableFilmFormat = [](std::int32_t i, std::int32_t* m) -> std::int32_t {
                return guarded(-1, [&] { return library().getAvailableFilmFormat(i, m); });
            };
            lib.getState = [](std::int32_t i, ScannerState* s) -> std::int32_t {
                return guarded(STATUS_FAILED, [&] { return library().getState(i, s); });
            };
            lib.getScannerInfo = [](std::int32_t i, ScannerInfo* o) -> std::int32_t {
                return guarded(-1, [&] { return library().getScannerInfo(i, o); });
            };
        }
    }

private:
    static InProcessQfsLib*& current() {
        static InProcessQfsLib* instance = nullptr;
        return instance;
    }
    static ScannerLibrary& library() { return current()->library_; }

    BuiltInDeviceLayer deviceLayer_;   // before the library, which opens its scanners on it
    ScannerLibrary library_;
};

} // namespace pexora::scanlib::fixtures
