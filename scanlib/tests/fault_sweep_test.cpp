// A final scan through the library's entry points with one device fault at each command of the
// scan in turn, on the simulated models 3 and 8: the command list comes from the simulator's
// transaction log of a fault-free scan. The library and the device layer are built in, so that the
// device layer's pauses between retries and its busy polls pass on a manual clock. Whatever the fault, the scan answers 0 only with the
// whole image of the fault-free scan; nothing reaches the host after the answer, every host
// block comes back, and the device scans again afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device_fault_steps.h"
#include "final_scan.h"
#include "in_process_qfs_lib.h"
#include "pexora/sim_control.h"
#include "qfs_lib_binding.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::ProgressRecorder;

struct FaultKind {
    const char* name;
    const char* effect;  // the effect of the fault rule
};
constexpr FaultKind kFaultKinds[] = {
    {"check_condition", "sense=lamp-overcurrent"},
    {"srb_error", "srb-error"},
    {"transport_failure", "transport-failure"},
    {"time_out", "srb=timeout"},
    {"re_enumeration", "reenumerate"},
    {"busy", "status=busy"},
    {"short_data", "short=1"},
};

struct SweepCase {
    std::int32_t model;
    FaultKind fault;
};

class FaultSweep : public testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_) << sim_.error();
        sim_.reset();
        fixtures::configureSimulatedScanner(
            home_, GetParam().model,
            "holder=strip&warmup=0&motion=0&calibration=done&busy=status&pattern=ramp&noise=0&dust=0");
        inProcess_.emplace();
        fixtures::InProcessQfsLib::bind(lib_);
        ASSERT_EQ(lib_.libInit(), 0);
        ASSERT_EQ(lib_.getTotalScanner() & 0xFFFF, 1);
        const HostCallbacks host = pexora::test::hostCallbacks();
        ASSERT_EQ(lib_.newScanner(0, &host), STATUS_OK);
        ActionRequest initialise{ACTION_INITIALIZE, nullptr, nullptr, 0};
        ASSERT_EQ(lib_.action(0, &initialise), STATUS_OK);
        opened_ = true;
    }

    void TearDown() override {
        if (opened_) { EXPECT_EQ(lib_.deleteScanner(0), 0); }
        if (lib_.libEnd) lib_.libEnd();
        EXPECT_TRUE(ledger_.clean()) << ledger_.report();
        sim_.reset();
    }

    StatusCode scan(ProgressRecorder& host) {
        ScanJobParams p = fixtures::finalScan(64, 64, 16, 6, 0);
        p.resolution = static_cast<std::int16_t>(GetParam().model == 3 ? 1410 : 2400);
        ActionRequest request{ACTION_SCAN, &p, nullptr, 0};
        host.attachTo(request);
        return lib_.action(0, &request);
    }

    std::string log() const { return sim_.log(fixtures::kDevicePath); }

    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    sim::SimControl sim_;
    std::optional<fixtures::InProcessQfsLib> inProcess_;
    fixtures::QfsLib lib_{};
    bool opened_ = false;
};

TEST_P(FaultSweep, AFinalScanAnswersZeroOnlyWithTheWholeImage) {
    // The first scan after initialisation sets the resolution page up; the commands of the
    // second are those of every scan that follows.
    ProgressRecorder first, reference;
    ASSERT_EQ(scan(first), STATUS_OK);
    const std::size_t logBefore = log().size();
    ASSERT_EQ(scan(reference), STATUS_OK);
    const auto commands = fixtures::commandsSince(log(), logBefore);
    ASSERT_GT(commands.size(), 10u);
    const auto expected = reference.image();
    ASSERT_EQ(expected.lines, 6);

    int failed = 0;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        const std::string rule = fixtures::faultRuleFor(commands, k, GetParam().fault.effect);
        SCOPED_TRACE("command " + std::to_string(k + 1) + " of " + std::to_string(commands.size()) + ": " + rule);
        const std::size_t blocksBefore = ledger_.outstanding().size();
        const std::size_t logAtFault = log().size();
        ASSERT_TRUE(sim_.injectFault(fixtures::kDevicePath, rule));

        ProgressRecorder host;
        const StatusCode result = scan(host);
        const std::uint64_t callsAtAnswer = host.callCount();
        EXPECT_NE(log().find("fault: " + rule, logAtFault), std::string::npos) << "the fault hit this scan";
        if (result == STATUS_OK) {
            const auto image = host.image();
            EXPECT_EQ(image.pixelsPerLine, expected.pixelsPerLine);
            EXPECT_EQ(image.lines, expected.lines);
            EXPECT_TRUE(image.bytes == expected.bytes) << "an image answered 0 must be the fault-free one";
        } else {
            ++failed;
        }
        EXPECT_EQ(ledger_.outstanding().size(), blocksBefore) << ledger_.report();
        EXPECT_TRUE(host.faults().empty());

        // The device scans again, and the faulted scan's host hears nothing more meanwhile.
        ProgressRecorder again;
        ASSERT_EQ(scan(again), STATUS_OK) << "after answer " << result;
        EXPECT_TRUE(again.image().bytes == expected.bytes);
        EXPECT_EQ(host.callCount(), callsAtAnswer) << "no host call after the final status";
    }
    // A fault that cannot change the image (a check condition that decodes as nothing, a short
    // data-out) may leave a scan whole; most faults end it.
    EXPECT_GT(failed, 0);
}

std::vector<SweepCase> sweepCases() {
    std::vector<SweepCase> cases;
    for (const std::int32_t model : {3, 8})
        for (const FaultKind& fault : kFaultKinds) cases.push_back({model, fault});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSweep, testing::ValuesIn(sweepCases()), [](const auto& info) {
    return "model" + std::to_string(info.param.model) + "_" + info.param.fault.name;
});

} // namespace
} // namespace pexora::scanlib
