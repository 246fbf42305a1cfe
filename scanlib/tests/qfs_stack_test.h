// A fixture base for end-to-end tests of one library session on one simulated scanner in a test
// home of its own, loaded by name as the programs load it (model 9: built in). Base: testing::Test or a
// testing::TestWithParam.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "in_process_qfs_lib.h"
#include "pexora/scanlib_records.h"
#include "pexora/sim_control.h"
#include "qfs_lib_exports.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib::fixtures {

template <class Base>
class QfsStackTest : public Base {
protected:
    // Configures the scanner with the scenario, then opens and warms up its session. Model 9 waits
    // out a lamp check and settling pauses whenever a session opens: its library and driver are
    // built in, so that those pass on a manual clock (the loaded library opens model 9 on the real
    // clock in the scan demo).
    void openOn(std::int32_t model, const std::string& scenario) {
        configureSimulatedScanner(home_, model, scenario);
        if (model != 9) {
            ASSERT_NO_FATAL_FAILURE(openQfsSession(lib_, sizes_, opened_));
            return;
        }
        if (!inProcess_) inProcess_.emplace();
        InProcessQfsLib::bind(lib_);
        ASSERT_NO_FATAL_FAILURE(openBoundQfsSession(lib_, sizes_, opened_));
    }
    void close() {
        closeQfsSession(lib_, opened_, ledger_);
        sim_.reset();
    }
    void TearDown() override { close(); }

    StatusCode act(ActionCode action, void* params, pexora::test::ProgressRecorder& host) {
        ActionRequest request{action, params, nullptr, 0};
        host.attachTo(request);
        return lib_.action(0, &request);
    }
    // Runs a scan job and returns the image the host received: every row delivered once, in
    // records that match the job.
    pexora::test::ProgressRecorder::Image scanImage(ActionCode action, ScanJobParams params, StatusCode expected = STATUS_OK) {
        pexora::test::ProgressRecorder host;
        EXPECT_EQ(act(action, &params, host), expected) << "job " << action << ", options " << params.options;
        auto image = host.image();
        EXPECT_EQ(image.mismatchedRecords, 0u);
        for (const std::uint32_t d : image.deliveries) EXPECT_EQ(d, 1u);
        return image;
    }

    TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    sim::SimControl sim_;
    std::optional<InProcessQfsLib> inProcess_;
    QfsLib lib_{};
    HostImageAbility sizes_{};
    bool opened_ = false;
};

} // namespace pexora::scanlib::fixtures
