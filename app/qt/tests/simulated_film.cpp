/*
 * Builds a working scanner stack around a simulated device, so that window tests can scan and
 * preview frames without hardware or dialogs. The constructor writes a registry file into a
 * temporary folder, connects the scanner it names, sets up the model tables and preferences, and
 * then prepares the frame store; it stops at the first failure, leaving the reason in error_ and
 * scanner_ null. One Stack owns the parts, and its context is shared by the scans and the gallery
 * callbacks. The scans dereference scanner_, so they need a connected film.
 */
#include "app/qt/tests/simulated_film.h"

#include <filesystem>

#include "app/core/home/home_folder.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/text/message_service.h"
#include "app/core/text/string_table.h"
#include "app/core/util/registry_reader.h"
#include "pexora/sim_control.h"
#include "platform/clock.h"
#include "tests/support/host_services.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

namespace pexora::qt::testing {

namespace {

constexpr const char* kDevicePath = "\\\\.\\Scanner0";

// The only scanner is taken.
class FirstScanner final : public core::ScannerChooser {
public:
    int DoModal(core::ScannerSelectModel& model) override {
        model.Initialise();
        return model.Ok();
    }
};

// A home folder and the registry that names it and the simulated scanner.
std::filesystem::path WriteRegistry(const std::filesystem::path& root, int frames) {
    std::filesystem::create_directories(root / "home");
    platform::KeyStore registry;
    registry.set(platform::kProductKey, "HomePath", (root / "home").string());
    pexora::testing::addStillImageDevice(registry, 0, kDevicePath,
                                         "sim:model3?holder=strip&warmup=0&frames=" + std::to_string(frames),
                                         pexora::testing::scsiDeviceId(3));
    // Written to disk because the stack passes the settings on as a file path in PEXORA_REGISTRY.
    registry.save(root / "registry.ini");
    return root / "registry.ini";
}

} // namespace

struct SimulatedFilm::Stack {
    // Members are initialised in declaration order, so root exists before its path is used here;
    // registryEnv must stay declared after it.
    explicit Stack(int frames) : registryEnv("PEXORA_REGISTRY", WriteRegistry(root.path(), frames).c_str()) {
        sim.reset();
    }
    ~Stack() { sim.reset(); }

    pexora::testing::TempDir root;
    pexora::testing::ScopedEnv registryEnv;
    sim::SimControl sim;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    core::CoreContext context;
    core::ScriptedMessages messages;
    platform::ManualClock clock;
    FirstScanner chooser;
    // Declared after the context and the chooser passed to it, so it is destroyed before them.
    std::unique_ptr<core::ScannerConnection> connection;
    core::HeadlessProgressRunner runner;
    std::unique_ptr<core::FrameStoreFrames> frames;
};

SimulatedFilm::SimulatedFilm(int frames) : stack_(std::make_unique<Stack>(frames)) {
    Stack& s = *stack_;
    if (!s.sim) {
        error_ = "no simulator: " + s.sim.error();
        return;
    }
    s.context.setMessageService(&s.messages);
    s.context.clock.put(s.clock);
    s.connection = std::make_unique<core::ScannerConnection>(s.context, s.chooser);
    s.connection->hostCallbacks = pexora::test::hostCallbacks();
    if (!s.connection->ConnectScanners()) {
        error_ = "the simulated scanner did not connect";
        return;
    }
    // The cast gives null both for no scanner and for a scanner of another class, so one test
    // covers both.
    auto* scanner = dynamic_cast<core::CLibraryScanner*>(s.connection->GetCurrentScanner());
    if (!scanner || !core::SetupModelTables(s.context, scanner->GetModelType())) {
        error_ = "no library scanner of a known model";
        return;
    }
    // The installer's model folder, where the frame store keeps its caches.
    core::SetRegistryRoot(s.context, core::kLocalMachineRoot);
    core::SetRegistryBaseKey(s.context, core::text::kRegistryBaseKey);
    std::filesystem::create_directories(core::ConfiguredHomePath(s.context) / core::ModelNameString(s.context));
    core::MakePrefsFolder(s.context);
    core::LoadPreferences(s.context);
    if (!scanner->Initialize()) {
        error_ = "the simulated scanner did not initialise";
        return;
    }
    core::InstallSetupDialog(*scanner, s.context, s.runner);
    s.context.SetCurrentFilm(kFormat, core::film::kWithoutGlass, core::film::kColourPositive);
    s.context.frames().Init(*scanner, nullptr);
    s.frames = std::make_unique<core::FrameStoreFrames>(s.context);
    s.frames->RebuildFramesKeepJobs(kFormat);
    // Set only after the steps above have succeeded, so a non-null pointer means the frame store
    // was initialised; the destructor relies on that.
    scanner_ = scanner;
}

SimulatedFilm::~SimulatedFilm() {
    Stack& s = *stack_;
    // Free() pairs with the Init() of a completed construction and runs before the scanner is
    // disconnected. The connection is still null when the constructor stopped for want of a
    // simulator.
    if (scanner_) s.context.frames().Free();
    if (s.connection) s.connection->DisconnectScanners();
}

core::CoreContext& SimulatedFilm::Context() { return stack_->context; }
core::CFrameStore& SimulatedFilm::Store() { return stack_->context.frames(); }

// The callbacks keep a reference to the store and the frame count as it is now, so the gallery
// must not call them once this film is gone, and the count must be above zero for the modulo. With
// 6 frames, item 8 shows frame 2.
void SimulatedFilm::SupplyThumbnails(ui::GalleryModel& gallery, std::function<void(std::int32_t)> onLoad) {
    core::CFrameStore& store = Store();
    const int frames = store.GetFrameCount(kFormat);
    gallery.SetCallbacks(
        [&store, frames, onLoad](std::int32_t index, core::CDibBitmap& bitmap) {
            // The hook gets the gallery's own index, before the modulo: 8 in that example, not 2.
            if (onLoad) onLoad(index);
            return store.LoadIndexThumbnail(kFormat, index % frames, bitmap);
        },
        [&store, frames](std::int32_t index) {
            const core::Size size = store.GetThumbnailSize(kFormat, index % frames);
            return core::BitmapSize{size.cx, size.cy};
        });
}

bool SimulatedFilm::IndexScan() {
    Stack& s = *stack_;
    core::CIndexScanProgress scan({s.context, *scanner_, s.runner, *s.frames});
    // A run that ends with kIdOk but has put up a message still counts as failed.
    return s.runner.RunModal(scan) == core::kIdOk && s.messages.shown().empty();
}

bool SimulatedFilm::Preview(std::int32_t index) {
    Stack& s = *stack_;
    core::CFrameScanProgress preview({s.context, *scanner_, s.runner, *s.frames}, std::vector<std::int32_t>{index});
    return s.runner.RunModal(preview) == core::kIdOk && s.messages.shown().empty();
}

} // namespace pexora::qt::testing
