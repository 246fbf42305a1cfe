// A frame store of six 35 mm frames over a model-6 scanner of the scripted library, in a model
// folder of its own: what the scan-info fuzzer loads its caches into and the seeds are saved from.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/fuzz/fuzz_check.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/scripted_scanner_library.h"

namespace pexora::core::fuzz {

struct Store {
    fixtures::ScriptedScannerLibrary library;
    CoreContext context;
    std::unique_ptr<CLibraryScanner> scanner;

    Store() {
        // In memory where the machine has it: every load and save syncs its file.
        std::string pattern = std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
                              "/pexora-scan-info-fuzz-XXXXXX";
        const std::filesystem::path folder = ::mkdtemp(pattern.data());
        ::setenv("PEXORA_REGISTRY", (folder / "registry.ini").c_str(), 1);
        fixtures::prepareContext(context, folder, 6);
        library.scanners = {fixtures::MakeScannerInfo(6, "S6", "1.00")};
        library.ability.prescanSize = {336, 504, 352, {}};
        ScannerState state{};
        state.deviceState = DEVICE_STATE_READY;
        state.holderKind = HOLDER_STRIP;
        state.frameCount = 6;
        library.setState(state);
        scanner = std::make_unique<CLibraryScanner>(context, fixtures::ScriptedScannerLibrary::api(), 0,
                                                    library.scanners[0]);
        FUZZ_EXPECT(SetupModelTables(context, 6));
        context.frames().Init(*scanner, nullptr);
        folder_ = folder;
    }
    ~Store() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

private:
    std::filesystem::path folder_;
};

} // namespace pexora::core::fuzz
