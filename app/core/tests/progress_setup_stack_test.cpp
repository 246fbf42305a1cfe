// The set-up dialog end to end: a simulated model 9 on USB answers 45 while it sets itself up
// after a holder swap, through the scanner library, the real device layer and transport. The
// library and its device layer are built into the test behind the program's table, so that the
// device's waits pass on a manual clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/tests/in_process_library.h"
#include "app/core/tests/simulated_scanners.h"
#include "pexora/sim_control.h"
#include "platform/clock.h"
#include "platform/devices/device_port.h"
#include "platform/registry.h"
#include "tests/support/host_services.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

// The set-up dialog runs over the operation until the scanner is ready.
TEST(ProgressSetUpStack, Status45RunsTheSetUpDialogUntilTheScannerIsReady) {
    sim::SimControl sim;
    ASSERT_TRUE(sim) << sim.error();
    sim.reset();
    pexora::testing::TempDir root;
    std::filesystem::create_directories(root / "home");
    platform::KeyStore registry;
    const std::string path = "\\\\.\\UsbScan0";
    registry.set(platform::kProductKey, "HomePath", (root / "home").string());
    registry.set(platform::kProductKey, platform::devices::kPlatformVersionValue, std::string("5.1"));
    registry.set(platform::kDevicesKey, path, std::string("sim:model9?holder=strip&warmup=0"));
    ASSERT_TRUE(registry.save(root / "registry.ini"));
    pexora::testing::ScopedEnv env("PEXORA_REGISTRY", (root / "registry.ini").c_str());

    CoreContext context;
    ScriptedMessages messages;
    context.setMessageService(&messages);
    platform::ManualClock clock;
    context.clock.put(clock);
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    fixtures::InProcessLibrary library;
    fixtures::LineChooser chooser;
    ScannerConnection connection(context, chooser, fixtures::InProcessLibrary::api());
    connection.hostCallbacks = pexora::test::hostCallbacks();
    ASSERT_TRUE(connection.ConnectScanners());
    auto& scanner = dynamic_cast<CLibraryScanner&>(*connection.GetCurrentScanner());
    ASSERT_EQ(scanner.GetModelType(), 9);
    ASSERT_TRUE(SetupModelTables(context, 9));
    ASSERT_TRUE(scanner.Initialize());
    HeadlessProgressRunner runner;
    InstallSetupDialog(scanner, context, runner);

    ASSERT_TRUE(sim.worldEvent(path, "holder=strip"));   // swapped: the scanner sets itself up
    CRewindProgress rewind(context, runner, scanner);
    EXPECT_EQ(runner.RunModal(rewind), kIdCancel) << "the action is not repeated";
    const auto dialogs = runner.dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1]->DialogId(), progress::kLockDialog);
    EXPECT_TRUE(dialogs[0]->hidden());
    EXPECT_EQ(dialogs[1]->events().back(), "ended 1");
    // Ready again: the next rewind goes through.
    CRewindProgress again(context, runner, scanner);
    EXPECT_EQ(runner.RunModal(again), kIdOk);
    EXPECT_EQ(runner.dialogs().size(), 3u);
    connection.DisconnectScanners();
    sim.reset();
}

} // namespace
} // namespace pexora::core
