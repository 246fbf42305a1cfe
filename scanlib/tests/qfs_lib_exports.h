// lib/libQFSLib.so loaded by name, as the programs load it, with the exports the end-to-end tests
// call bound by name.
#pragma once

#include <cstdint>

#include "pexora/scanlib_records.h"
#include "platform/module.h"

namespace pexora::scanlib::fixtures {

struct QfsLib {
    std::int32_t (*libInit)() = nullptr;
    std::int32_t (*libEnd)() = nullptr;
    std::int32_t (*newScanner)(std::int32_t, const HostCallbacks*) = nullptr;
    std::int32_t (*deleteScanner)(std::int32_t) = nullptr;
    std::int32_t (*action)(std::int32_t, ActionRequest*) = nullptr;
    std::int32_t (*getImageAbility)(std::int32_t, std::int32_t, HostImageAbility*) = nullptr;
    std::int32_t (*getTotalScanner)() = nullptr;
};

// The library stays loaded for the life of the process; false when it or an export is missing.
inline bool bindQfsLib(QfsLib& lib) {
    static const platform::Module module = platform::Module::load("QFSLib.dll");
    if (!module) return false;
    lib.libInit = module.bind<decltype(lib.libInit)>("QFSLibInit");
    lib.libEnd = module.bind<decltype(lib.libEnd)>("QFSLibEnd");
    lib.newScanner = module.bind<decltype(lib.newScanner)>("QFSNewScanner");
    lib.deleteScanner = module.bind<decltype(lib.deleteScanner)>("QFSDeleteScanner");
    lib.action = module.bind<decltype(lib.action)>("QFSAction");
    lib.getImageAbility = module.bind<decltype(lib.getImageAbility)>("QFSGetImageAbility");
    lib.getTotalScanner = module.bind<decltype(lib.getTotalScanner)>("QFSGetTotalScanner");
    return lib.libInit && lib.libEnd && lib.newScanner && lib.deleteScanner && lib.action && lib.getImageAbility &&
           lib.getTotalScanner;
}

} // namespace pexora::scanlib::fixtures
