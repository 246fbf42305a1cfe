// A model-6 library scanner over the scripted library, ready with a strip holder and the image
// sizes of a 35mm frame (full 2688 x 4032 at 2820 dpi, preview 336 x 504 at 352 dpi).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "tests/support/host_services.h"

namespace pexora::core::fixtures {

class ScriptedScannerTest : public ::testing::Test {
protected:
    ScriptedScannerLibrary library;
    CoreContext context;
    ScriptedMessages messages;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    std::unique_ptr<CLibraryScanner> scanner;

    void SetUp() override {
        context.setMessageService(&messages);
        library.scanners = {MakeScannerInfo(6, "S6", "1.00")};
        library.ability.fullSize = {2688, 4032, 2820, {}};
        library.ability.prescanSize = {336, 504, 352, {}};
        library.ability.indexSize = {84, 126, 88, {}};
        ScannerState state{};
        state.deviceState = DEVICE_STATE_READY;
        state.holderKind = HOLDER_STRIP;
        library.setState(state);
        scanner = std::make_unique<CLibraryScanner>(context, ScriptedScannerLibrary::api(), 0, library.scanners[0],
                                                    pexora::test::hostCallbacks());
        ASSERT_TRUE(SetupModelTables(context, 6));
    }
};

} // namespace pexora::core::fixtures
