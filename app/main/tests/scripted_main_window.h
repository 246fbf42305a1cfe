// What the main window needs without the device stack: a core context in a folder of its own
// (the registry pointed at a file there, which names no home), a scanner over the in-process
// stand-in of the scanner library holding a strip, and the model's tables.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "tests/support/host_services.h"
#include "tests/support/temp_dir.h"

namespace pexora::app::testing {

class ScriptedMainWindowSetup {
public:
    explicit ScriptedMainWindowSetup(const std::filesystem::path& folder, std::int32_t model = 8)
        : registry_("PEXORA_REGISTRY", (folder / "registry.ini").c_str()) {
        core::fixtures::prepareContext(context, folder, model);
        context.setMessageService(&messages);
        library.scanners = {core::fixtures::MakeScannerInfo(model, "BrindlePRO", "2.07")};
        library.ability.fullSize = {2688, 4032, 2820, {}};
        library.ability.prescanSize = {336, 504, 352, {}};
        library.ability.indexSize = {84, 126, 88, {}};
        ScannerState state{};
        state.deviceState = DEVICE_STATE_READY;
        state.holderKind = HOLDER_STRIP;
        state.frameCount = 6;
        library.setState(state);
        scanner = std::make_unique<core::CLibraryScanner>(context, core::fixtures::ScriptedScannerLibrary::api(), 0,
                                                          library.scanners[0], pexora::test::hostCallbacks());
        core::SetupModelTables(context, model);
    }

    // The settings folder of the model (Prefs/Standard in the program folder).
    std::filesystem::path PreferencesFile() const { return core::PreferencesFile(context); }

    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    core::fixtures::ScriptedScannerLibrary library;
    core::CoreContext context;
    core::ScriptedMessages messages;
    std::unique_ptr<core::CLibraryScanner> scanner;

private:
    pexora::testing::ScopedEnv registry_;
};

} // namespace pexora::app::testing
