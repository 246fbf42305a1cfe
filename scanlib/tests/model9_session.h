// One scanner library over the device layer built in on a manual clock and a simulated model 9,
// on USB or IEEE-1394, in a home of its own: the lamp warm-up and the settling pauses of the
// opening pass at once. The session checks on its way out that no worker outlived its action and
// that every host block came back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "built_in_device_layer.h"
#include "live_workers.h"
#include "pexora/sim_control.h"
#include "platform/module.h"
#include "real_device_layer.h"
#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/scanner_library.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib::fixtures {

inline std::string busName(const ::testing::TestParamInfo<Bus>& info) { return info.param == Bus::Usb ? "Usb" : "Ieee1394"; }

struct Model9Session {
    TestHome home;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope scope{ledger};
    sim::SimControl control;
    platform::Module sim;
    std::optional<BuiltInDeviceLayer> builtIn;
    std::unique_ptr<ScannerLibrary> library;
    std::string path;
    bool opened = false;

    // Lists the scanner on the bus and starts the library; the session is not opened.
    void start(const std::string& scenario, Bus bus) {
        configureSimulatedScanner(home, 9, scenario, bus);
        path = devicePath(bus);
        sim = platform::Module::load("pexorasim");
        ASSERT_TRUE(sim) << sim.error();
        resetSimulator(sim);
        builtIn.emplace();
        library = std::make_unique<ScannerLibrary>(BuiltInDeviceLayer::api());
        ScanJobController::install(*library);
        ASSERT_EQ(library->libInit(), 0);
        ASSERT_EQ(library->getTotalScanner() & 0xFFFF, 1);
    }
    StatusCode open() {
        const HostCallbacks host = pexora::test::hostCallbacks();
        const StatusCode r = library->newScanner(0, &host);
        opened = r == STATUS_OK;
        return r;
    }
    // Opened and initialised, as a program starts a scanner.
    void openAndInitialise() {
        ASSERT_EQ(open(), STATUS_OK);
        pexora::test::ProgressRecorder host;
        ASSERT_EQ(act(ACTION_INITIALIZE, nullptr, host), STATUS_OK);
    }
    StatusCode close() {
        opened = false;
        return library->deleteScanner(0);
    }
    StatusCode act(ActionCode action, void* params, pexora::test::ProgressRecorder& host) {
        ActionRequest request{action, params, nullptr, 0};
        host.attachTo(request);
        return library->action(0, &request);
    }
    bool world(const std::string& event) const { return control.worldEvent(path, event); }
    // Commands of the device's log since `from` characters into it whose line holds `part`.
    long commands(const std::string& part, std::size_t from = 0) const {
        std::istringstream log(control.log(path).substr(from));
        long n = 0;
        for (std::string line; std::getline(log, line);) n += line.find(part) != std::string::npos;
        return n;
    }
    std::size_t logMark() const { return control.log(path).size(); }

    ~Model9Session() {
        if (!library) return;
        if (opened) {
            EXPECT_EQ(close(), STATUS_OK);
        }
        EXPECT_EQ(library->workers().size(), 0u);
        EXPECT_EQ(workersLeftAfterAction(), 0u) << "no worker outlives its action";
        library->libEnd();
        library.reset();
        builtIn.reset();
        EXPECT_TRUE(ledger.clean()) << ledger.report();
        resetSimulator(sim);
    }
};

} // namespace pexora::scanlib::fixtures
