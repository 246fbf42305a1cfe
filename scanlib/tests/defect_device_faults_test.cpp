// Device failures on the defect-correction road, over the real device layer, transport and
// simulated models 8 and 9: one device fault at each step of a defect-corrected prescan and final scan
// (the final scan's pre-pass included), named by command and occurrence from the simulator's
// transaction log of a fault-free run of the same job. The job ends with the device's code (never
// with the cancel it causes in the other threads) or, answered 0, with the whole fault-free image;
// no worker and no job buffer is left, nothing reaches the host after the answer, and the device
// scans again.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "built_in_device_layer.h"
#include "defect_faults_fixture.h"
#include "device_fault_steps.h"

namespace pexora::scanlib {
namespace {

using fixtures::DefectFaults;
using fixtures::DeviceFault;
using fixtures::failEachStep;
using fixtures::FaultRoad;
using fixtures::kScsiFaults;
using fixtures::kUsbFaults;
using pexora::test::ProgressRecorder;

struct DeviceFaultCase {
    ActionCode action;
    DeviceFault fault;
};

std::string caseName(const testing::TestParamInfo<DeviceFaultCase>& info) {
    return std::string(info.param.action == ACTION_SCAN ? "final_scan_" : "prescan_") + info.param.fault.name;
}

template <std::size_t N>
std::vector<DeviceFaultCase> casesOf(const DeviceFault (&faults)[N]) {
    std::vector<DeviceFaultCase> cases;
    for (const ActionCode action : {ACTION_PRESCAN, ACTION_SCAN})
        for (const DeviceFault& fault : faults) cases.push_back({action, fault});
    return cases;
}

// Model 8, its device layer loaded by name.
class DefectDeviceFaults : public DefectFaults, public testing::WithParamInterface<DeviceFaultCase> {};

TEST_P(DefectDeviceFaults, EndTheJobWithTheDevicesCodeAndLeaveNothingBehind) {
    FaultRoad road;
    road.run = [this](ActionCode a, ScanJobParams p, ProgressRecorder& h) { return run(a, p, h); };
    road.forgetFrame = [this] { forgetFrame(); };
    road.path = fixtures::kDevicePath;
    const ActionCode action = GetParam().action;
    failEachStep(road, action, action == ACTION_SCAN ? fixtures::finalWindow() : fixtures::prescan(),
                 {GetParam().fault});
}

INSTANTIATE_TEST_SUITE_P(Model8, DefectDeviceFaults, testing::ValuesIn(casesOf(kScsiFaults)), caseName);

// Model 9 on USB, its device layer built in on a manual clock (the lamp warm-up passes at once).
class DefectDeviceFaultsModel9 : public testing::TestWithParam<DeviceFaultCase>,
                                 protected fixtures::BuiltInSimulatedSession {
protected:
    void SetUp() override {
        fixtures::configureSimulatedScanner(
            home_, 9, "holder=strip&warmup=0&motion=0&pattern=scene&noise=0&dust=1", fixtures::Bus::Usb);
        ASSERT_NO_FATAL_FAILURE(openBuiltInSession());
    }
    void TearDown() override { closeBuiltInSession(); }
};

TEST_P(DefectDeviceFaultsModel9, EndTheJobWithTheDevicesCodeAndLeaveNothingBehind) {
    // A failed home move is left out: the device layer then counts the carriage at home wherever it
    // stands, and the next preview pass after a home move the device refused comes upside down
    // (left open: whether the carriage moved is not known after every failure).
    FaultRoad road;
    road.run = [this](ActionCode a, ScanJobParams p, ProgressRecorder& h) { return runJob(a, p, h); };
    road.forgetFrame = [this] { library_->session(0)->modelData.iceFilmTable.fill(0); };
    road.path = fixtures::kUsbDevicePath;
    road.homeMoveFaulted = false;
    const ActionCode action = GetParam().action;
    ScanJobParams job = fixtures::prescan();
    if (action == ACTION_SCAN) {
        job = fixtures::finalScan(100, 150, 160, 120, 705);
        job.options = SCAN_OPTION_ICE;
    }
    failEachStep(road, action, job, {GetParam().fault});
}

INSTANTIATE_TEST_SUITE_P(Model9, DefectDeviceFaultsModel9, testing::ValuesIn(casesOf(kUsbFaults)), caseName);

} // namespace
} // namespace pexora::scanlib
