// A home folder and a registry naming it, with a simulated model-3 scanner behind \\.\Scanner0
// and a model-8 scanner behind \\.\Scanner1; the simulator is reset before and after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/scanner/scanner_select.h"

#include "app/core/scanner/scanner_select.h"
#include "pexora/sim_control.h"
#include "platform/registry.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

namespace pexora::core::fixtures {

inline constexpr const char* kModel3Path = "\\\\.\\Scanner0";
inline constexpr const char* kModel8Path = "\\\\.\\Scanner1";

class SimulatedScanners {
public:
    SimulatedScanners() {
        EXPECT_TRUE(sim) << sim.error();
        sim.reset();
        configure("holder=strip&warmup=0", "holder=slide&warmup=0");
    }
    ~SimulatedScanners() { sim.reset(); }
    SimulatedScanners(const SimulatedScanners&) = delete;
    SimulatedScanners& operator=(const SimulatedScanners&) = delete;

    // Scenario options of each scanner ("holder=strip&warmup=9").
    void configure(const std::string& model3, const std::string& model8) {
        std::filesystem::create_directories(root / "home");
        platform::KeyStore registry;
        registry.set(platform::kProductKey, "HomePath", (root / "home").string());
        testing::addStillImageDevice(registry, 0, kModel3Path, "sim:model3?" + model3, testing::scsiDeviceId(3));
        testing::addStillImageDevice(registry, 1, kModel8Path, "sim:model8?" + model8, testing::scsiDeviceId(8));
        EXPECT_TRUE(registry.save(root / "registry.ini"));
    }

    testing::TempDir root;
    testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (root / "registry.ini").c_str()};
    sim::SimControl sim;
};

// Chooses a line of the scanner selection (and keeps the names offered).
class LineChooser final : public ScannerChooser {
public:
    int line = 0;
    std::vector<std::string> names;
    int DoModal(ScannerSelectModel& model) override {
        model.Initialise();
        names = model.names();
        model.Select(line);
        return model.Ok();
    }
};

} // namespace pexora::core::fixtures
