// A test connected to one of the simulated scanners through lib/libQFSLib.so and the real stack:
// the core context with scripted messages and a manual clock, the host's memory ledger, and the
// connection opened on a chosen line of the scanner selection.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/tests/simulated_scanners.h"
#include "platform/clock.h"
#include "tests/support/host_services.h"

namespace pexora::core::fixtures {

class ConnectedScannerTest : public ::testing::Test {
protected:
    SimulatedScanners scanners;
    CoreContext context;
    ScriptedMessages messages;
    platform::ManualClock clock;
    LineChooser chooser;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    std::unique_ptr<ScannerConnection> connection;

    void SetUp() override {
        context.setMessageService(&messages);
        context.clock.put(clock);
    }
    // Connects the scanner on that line, sets up its model tables and initialises it.
    CLibraryScanner& open(int line) {
        chooser.line = line;
        connection = std::make_unique<ScannerConnection>(context, chooser);
        connection->hostCallbacks = pexora::test::hostCallbacks();
        EXPECT_TRUE(connection->ConnectScanners());
        auto& scanner = dynamic_cast<CLibraryScanner&>(*connection->GetCurrentScanner());
        EXPECT_TRUE(SetupModelTables(context, scanner.GetModelType()));
        EXPECT_TRUE(scanner.Initialize());
        return scanner;
    }
};

} // namespace pexora::core::fixtures
