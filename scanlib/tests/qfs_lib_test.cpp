// lib/libQFSLib.so as the programs use it: loaded by name, its eleven entry points bound by
// name, a session opened on a simulated scanner and device actions run through it (the
// warm-up and busy paths, which take real seconds here, are covered over a manual clock).
#include <gtest/gtest.h>

#include "pexora/scanlib_records.h"
#include "qfs_lib_binding.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::LedgerScope;
using pexora::test::MemoryLedger;

using fixtures::QfsLib;

TEST(QfsLib, AHostOpensASessionAndRunsDeviceActionsThroughTheExports) {
    fixtures::TestHome home;
    fixtures::configureSimulatedScanner(home, 8, "holder=strip&warmup=0");
    QfsLib lib{};
    ASSERT_TRUE(fixtures::bindQfsLib(lib)) << fixtures::qfsLibModule().error();

    MemoryLedger ledger;
    LedgerScope scope(ledger);
    ASSERT_EQ(lib.libInit(), 0);
    ASSERT_EQ(lib.getTotalScanner() & 0xFFFF, 1);
    ScannerInfo info{};
    ASSERT_EQ(lib.getScannerInfo(0, &info), 0);
    EXPECT_EQ(info.modelType, 8);
    const HostCallbacks host = pexora::test::hostCallbacks();
    ASSERT_EQ(lib.newScanner(0x10000, &host), STATUS_OK) << "the high half of the index carries nothing";
    std::int32_t mask = 0;
    EXPECT_EQ(lib.getAvailableScanFunction(0, &mask), 0);
    EXPECT_EQ(mask, 0xFF);
    EXPECT_EQ(lib.newScanner(8, &host), STATUS_BAD_PARAMETER);

    ActionRequest request{ACTION_INITIALIZE, nullptr, nullptr, 0};
    EXPECT_EQ(lib.action(0, &request), STATUS_OK);
    ActionRequest home1{ACTION_HOME, nullptr, nullptr, 0};
    EXPECT_EQ(lib.action(0, &home1), STATUS_OK);
    ScannerState state{};
    EXPECT_EQ(lib.getState(0, &state), STATUS_OK);
    EXPECT_EQ(state.holderKind, HOLDER_STRIP);

    EXPECT_EQ(lib.deleteScanner(0), 0);
    lib.libEnd();
    EXPECT_TRUE(ledger.clean()) << ledger.report();
    EXPECT_TRUE(std::filesystem::exists(home.home() / "PQ_BrindlePRO" / "Prefs" / "PQ_BrindlePRO.dat"));
}

} // namespace
} // namespace pexora::scanlib
