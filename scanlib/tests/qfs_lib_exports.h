// lib/libQFSLib.so loaded by name, as the programs load it, with the exports the end-to-end tests
// call bound by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "pexora/scanlib_records.h"
#include "platform/module.h"
#include "tests/support/host_services.h"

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

// Opens scanner 0 of a library whose entry points are bound and warms it up; sizes: its 35 mm
// image sizes. opened is set once the scanner is open, for closeQfsSession.
inline void openBoundQfsSession(QfsLib& lib, HostImageAbility& sizes, bool& opened) {
    ASSERT_EQ(lib.libInit(), 0);
    ASSERT_EQ(lib.getTotalScanner() & 0xFFFF, 1);
    const HostCallbacks host = pexora::test::hostCallbacks();
    ASSERT_EQ(lib.newScanner(0, &host), STATUS_OK);
    opened = true;
    pexora::test::ProgressRecorder warmUp;
    ActionRequest request{ACTION_INITIALIZE, nullptr, nullptr, 0};
    warmUp.attachTo(request);
    ASSERT_EQ(lib.action(0, &request), STATUS_OK);
    ASSERT_EQ(lib.getImageAbility(0, FILM_FORMAT_35MM, &sizes), 0);
}

// The same on the loaded library: binds it first.
inline void openQfsSession(QfsLib& lib, HostImageAbility& sizes, bool& opened) {
    ASSERT_TRUE(bindQfsLib(lib)) << "lib/libQFSLib.so and its exports";
    openBoundQfsSession(lib, sizes, opened);
}

// Closes an opened scanner and the library: every host block is back.
inline void closeQfsSession(QfsLib& lib, bool& opened, const pexora::test::MemoryLedger& ledger) {
    if (opened) {
        EXPECT_EQ(lib.deleteScanner(0), 0);
        lib.libEnd();
        EXPECT_TRUE(ledger.clean()) << ledger.report();
    }
    opened = false;
}

} // namespace pexora::scanlib::fixtures
