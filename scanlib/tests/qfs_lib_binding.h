// lib/libQFSLib.so as the programs load it: the eleven entry points bound by name.
#pragma once

#include "pexora/scanlib_records.h"
#include "platform/module.h"

namespace pexora::scanlib::fixtures {

struct QfsLib {
    std::int32_t (*libInit)();
    std::int32_t (*libEnd)();
    std::int32_t (*newScanner)(std::int32_t, const HostCallbacks*);
    std::int32_t (*deleteScanner)(std::int32_t);
    std::int32_t (*getAvailableScanFunction)(std::int32_t, std::int32_t*);
    std::int32_t (*action)(std::int32_t, ActionRequest*);
    std::int32_t (*getAvailableFilmFormat)(std::int32_t, std::int32_t*);
    std::int32_t (*getImageAbility)(std::int32_t, std::int32_t, HostImageAbility*);
    std::int32_t (*getState)(std::int32_t, ScannerState*);
    std::int32_t (*getTotalScanner)();
    std::int32_t (*getScannerInfo)(std::int32_t, ScannerInfo*);
};

// The library stays loaded for the life of the process, as under the programs.
inline const platform::Module& qfsLibModule() {
    static const platform::Module module = platform::Module::load("QFSLib.dll");
    return module;
}

// Binds every entry point; false when the library or one of them is missing.
inline bool bindQfsLib(QfsLib& lib) {
    const platform::Module& module = qfsLibModule();
    const auto bind = [&](const char* name, auto& out) {
        out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(module.symbol(name));
        return out != nullptr;
    };
    return module && bind("QFSLibInit", lib.libInit) && bind("QFSLibEnd", lib.libEnd) &&
           bind("QFSNewScanner", lib.newScanner) && bind("QFSDeleteScanner", lib.deleteScanner) &&
           bind("QFSGetAvailableScanFunction", lib.getAvailableScanFunction) && bind("QFSAction", lib.action) &&
           bind("QFSGetAvailableFilmFormat", lib.getAvailableFilmFormat) &&
           bind("QFSGetImageAbility", lib.getImageAbility) && bind("QFSGetState", lib.getState) &&
           bind("QFSGetTotalScanner", lib.getTotalScanner) && bind("QFSGetScannerInfo", lib.getScannerInfo);
}

} // namespace pexora::scanlib::fixtures
