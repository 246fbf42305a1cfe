// A session of the real scanner library on one simulated scanner, opened the way the scan demo
// host opens it: a test home whose registry names the scanner, the library loaded and bound by
// name, initialised, the scanner found and its session opened with the host's memory services
// (counted by a ledger) and the scanner initialised. The session is closed and the library ended
// when the fixture goes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scanlib/host/scan_host.h"
#include "scanlib/tests/simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::core::fixtures {

class LibrarySession {
public:
    // model 3 or 8; options as a scenario names them ("holder=strip&frames=6&warmup=0").
    LibrarySession(std::int32_t model, const std::string& options) {
        scanlib::fixtures::configureSimulatedScanner(home, model, options);
        if (!lib.bind()) {
            ADD_FAILURE() << lib.module.error();
            return;
        }
        EXPECT_EQ(lib.init(), 0);
        initialised_ = true;
        EXPECT_EQ(lib.total() & 0xFFFF, 1);
        if (lib.newScanner(0, &host) != STATUS_OK) {
            ADD_FAILURE() << "the scanner's session does not open";
            return;
        }
        ActionRequest initialise{ACTION_INITIALIZE, nullptr, nullptr, 0};
        EXPECT_EQ(lib.action(0, &initialise), STATUS_OK);
        open_ = true;
    }
    ~LibrarySession() {
        if (open_) lib.deleteScanner(0);
        if (initialised_) lib.end();
    }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    bool open() const { return open_; }
    // Runs one action on the session's scanner; the recorder receives its reports.
    std::int32_t run(ActionCode action, ScanJobParams& job, test::ProgressRecorder& recorder) {
        ActionRequest request{action, &job, nullptr, 0};
        recorder.attachTo(request);
        return lib.action(0, &request);
    }

    scanlib::fixtures::TestHome home;
    test::MemoryLedger ledger;
    test::LedgerScope ledgerScope{ledger};
    const HostCallbacks host = test::hostCallbacks();
    scanhost::QfsLib lib;

private:
    bool initialised_ = false;
    bool open_ = false;
};

} // namespace pexora::core::fixtures
