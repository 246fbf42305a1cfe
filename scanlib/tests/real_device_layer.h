// The real stack under the scanner library: the simulated scanners, and the real device layer
// loaded by name (which drives them through the real transport) with its entry points bound into
// a DeviceLayerApi; and a library session with its job controller over it, as a fixture holds it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "live_workers.h"
#include "platform/module.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/device_layer_api.h"
#include "scanlib/core/session/scanner_library.h"
#include "scanlib_test_home.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib::fixtures {

template <typename Function>
bool bindTo(const platform::Module& module, const char* name, Function& out) {
    out = reinterpret_cast<Function>(module.symbol(name));
    return out != nullptr;
}

// The device layer stays loaded for the life of the process, as it does under the scanner
// library that links it.
inline const platform::Module& realDeviceLayer() {
    static const platform::Module module = platform::Module::load("QFSBaseLib.dll");
    return module;
}

// Binds every entry point of the device layer; false when one is missing. The colour version
// stands in for the colour library's export.
inline bool bindDeviceLayer(const platform::Module& deviceLayer, DeviceLayerApi& api) {
    api.colourVersion = []() noexcept { return 0x01030101; };
    return bindTo(deviceLayer, "QFSBaseLibInit", api.libInit) && bindTo(deviceLayer, "QFSBaseLibEnd", api.libEnd) &&
           bindTo(deviceLayer, "QFSBaseNewScanner", api.newScanner) &&
           bindTo(deviceLayer, "QFSBaseDeleteScanner", api.deleteScanner) &&
           bindTo(deviceLayer, "QFSBaseAction", api.action) &&
           bindTo(deviceLayer, "QFSBaseGetAvailableFilmFormat", api.getAvailableFilmFormat) &&
           bindTo(deviceLayer, "QFSBaseGetImageAbility", api.getImageAbility) &&
           bindTo(deviceLayer, "QFSBaseGetState", api.getState) &&
           bindTo(deviceLayer, "QFSBaseGetTotalScanner", api.getTotalScanner) &&
           bindTo(deviceLayer, "QFSBaseGetScannerInfo", api.getScannerInfo) &&
           bindTo(deviceLayer, "QFSGetScannerExtInfo", api.getScannerExtInfo);
}

// Puts every simulated scanner back to its first state.
inline void resetSimulator(const platform::Module& sim) {
    if (auto reset = sim.bind<void (*)()>("pexsim_reset")) reset();
}

// Loads the simulator with its scanners reset and binds the device layer over it.
inline void loadRealStack(platform::Module& sim, DeviceLayerApi& api) {
    sim = platform::Module::load("pexorasim");
    ASSERT_TRUE(sim) << sim.error();
    resetSimulator(sim);
    const platform::Module& deviceLayer = realDeviceLayer();
    ASSERT_TRUE(deviceLayer) << deviceLayer.error();
    ASSERT_TRUE(bindDeviceLayer(deviceLayer, api));
}

// A library with its job controller over api, scanner 0 opened and warmed up; kits, when given,
// replace the kit files the library would load.
inline void openSession(const DeviceLayerApi& api, std::unique_ptr<ScannerLibrary>& library,
                        const std::optional<KitFiles>& kits = std::nullopt) {
    library = std::make_unique<ScannerLibrary>(api);
    if (kits) library->setKitFiles(*kits);
    ScanJobController::install(*library);
    ASSERT_EQ(library->libInit(), 0);
    ASSERT_EQ(library->getTotalScanner() & 0xFFFF, 1);
    const HostCallbacks host = pexora::test::hostCallbacks();
    ASSERT_EQ(library->newScanner(0, &host), STATUS_OK);
    pexora::test::ProgressRecorder warmUp;
    ActionRequest request{ACTION_INITIALIZE, nullptr, nullptr, 0};
    warmUp.attachTo(request);
    ASSERT_EQ(library->action(0, &request), STATUS_OK);
}

// Runs a job on scanner 0; after it every job buffer is back with the host and no worker is left.
inline StatusCode runLeavingNothing(ScannerLibrary& library, const pexora::test::MemoryLedger& ledger, ActionCode action,
                                    ScanJobParams p, pexora::test::ProgressRecorder& host) {
    const std::size_t held = ledger.outstanding().size();
    ActionRequest request{action, &p, nullptr, 0};
    host.attachTo(request);
    const StatusCode status = library.action(0, &request);
    EXPECT_EQ(library.workers().size(), 0u);
    EXPECT_EQ(ledger.outstanding().size(), held) << "blocks of the job still held";
    return status;
}

// Closes it: no worker outlives its action, every host block is given back, the simulated
// scanners start afresh.
inline void closeSession(std::unique_ptr<ScannerLibrary>& library, const platform::Module& sim,
                         const pexora::test::MemoryLedger& ledger) {
    if (!library) return;
    EXPECT_EQ(library->workers().size(), 0u);
    EXPECT_EQ(workersLeftAfterAction(), 0u) << "no worker outlives its action";
    EXPECT_EQ(library->deleteScanner(0), 0);
    library->libEnd();
    library.reset();
    EXPECT_TRUE(ledger.clean()) << ledger.report();
    resetSimulator(sim);
}

// A fixture's session on scanner 0 of the simulated scanners its home configures, over the
// real device layer; the host's blocks are kept in a ledger.
class SimulatedSession {
protected:
    // Kits, when given, replace the kit files the library would load.
    void openSimulatedSession(const std::optional<KitFiles>& kits = std::nullopt) {
        ASSERT_NO_FATAL_FAILURE(loadRealStack(sim_, api_));
        ASSERT_NO_FATAL_FAILURE(openSession(api_, library_, kits));
    }
    void closeSimulatedSession() { closeSession(library_, sim_, ledger_); }
    // Runs a job on scanner 0; after it every job buffer is back and no worker is left.
    StatusCode runJob(ActionCode action, ScanJobParams p, pexora::test::ProgressRecorder& host) {
        return runLeavingNothing(*library_, ledger_, action, p, host);
    }

    TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    platform::Module sim_;
    DeviceLayerApi api_;
    std::unique_ptr<ScannerLibrary> library_;
};

} // namespace pexora::scanlib::fixtures
