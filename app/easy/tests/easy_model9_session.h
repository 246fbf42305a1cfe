// The easy program's build over the scanner library, the real device layer and transport and a
// simulated model 9 on USB, with a home folder of the test's own whose Exporter folder holds the
// real plug-ins. The library and the device layer are built into the test behind the same table of
// entry points, so that model 9's lamp and settling waits pass on a manual clock. Every call into
// the library passes a recorder, so the test sees what the library sees.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/area/frame_setting.h"
#include "app/core/area/scan_job_store.h"
#include "app/core/batch/batch_queue.h"
#include "app/core/batch/headless_scan.h"
#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/home/home_folder.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/tests/exporter_folder.h"
#include "app/core/tests/in_process_library.h"
#include "app/core/tests/save_as.h"
#include "app/core/tests/simulated_scanners.h"
#include "app/core/util/registry_reader.h"
#include "app/easy/easy_library_scanner.h"
#include "pexora/sim_control.h"
#include "platform/clock.h"
#include "platform/devices/device_port.h"
#include "platform/registry.h"
#include "tests/support/host_services.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::core::easy_testing {

namespace fs = std::filesystem;

// The name under which SetUp enters the simulated scanner in the devices key; the value stored
// with it carries the scenario.
constexpr const char* kDevicePath = "\\\\.\\UsbScan0";

using fixtures::InProcessLibrary;

// The scanner library's table with every call recorded on its way through.
class RecordingLibrary {
public:
    // action stays -1 and job stays empty for calls other than QFSAction.
    struct Call {
        std::string name;
        ActionCode action = -1;
        std::optional<ScanJobParams> job;
    };

    // Keeps a reference to the table, which must outlive the recorder. The new recorder also
    // becomes the one that api() reports to, so only one may exist at a time.
    explicit RecordingLibrary(const ScannerLibraryApi& real) : real_(real) { live_ = this; }
    // From here on a call through api() has no recorder to reach, so whatever uses the table must
    // be finished before.
    ~RecordingLibrary() { live_ = nullptr; }
    RecordingLibrary(const RecordingLibrary&) = delete;
    RecordingLibrary& operator=(const RecordingLibrary&) = delete;

    // The entries capture nothing and find the recorder through live(), which is why one static
    // table serves each recorder in turn. They are listed by position and must keep the order of
    // the members of ScannerLibraryApi. Each one records first and forwards afterwards, so a call
    // that fails in the library is still on the list.
    static const ScannerLibraryApi& api() {
        static const ScannerLibraryApi table{
            [] { return live().note("QFSLibInit").real_.QFSLibInit(); },
            [] { return live().note("QFSLibEnd").real_.QFSLibEnd(); },
            [](std::int32_t i, const HostCallbacks* c) { return live().note("QFSNewScanner").real_.QFSNewScanner(i, c); },
            [](std::int32_t i) { return live().note("QFSDeleteScanner").real_.QFSDeleteScanner(i); },
            [](std::int32_t i, std::int32_t* m) {
                return live().note("QFSGetAvailableScanFunction").real_.QFSGetAvailableScanFunction(i, m);
            },
            [](std::int32_t i, ActionRequest* r) { return live().action(r).real_.QFSAction(i, r); },
            [] { return live().note("QFSGetTotalScanner").real_.QFSGetTotalScanner(); },
            [](std::int32_t i, ScannerInfo* o) { return live().note("QFSGetScannerInfo").real_.QFSGetScannerInfo(i, o); },
            [](std::int32_t i, std::int32_t* o) {
                return live().note("QFSGetAvailableFilmFormat").real_.QFSGetAvailableFilmFormat(i, o);
            },
            [](std::int32_t i, std::int32_t bit, HostImageAbility* o) {
                return live().note("QFSGetImageAbility").real_.QFSGetImageAbility(i, bit, o);
            },
            [](std::int32_t i, ScannerState* s) { return live().note("QFSGetState").real_.QFSGetState(i, s); },
        };
        return table;
    }

    // A position in the list of calls, to be handed to since() later: with 4 calls recorded it
    // gives 4, and after 3 more since(4) returns just those 3.
    std::size_t mark() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    std::vector<Call> since(std::size_t from) const {
        std::lock_guard lock(mutex_);
        // Returns copies made under the lock, so the result stays valid while further calls are
        // recorded. The limit turns a position past the end into an empty list.
        return {calls_.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls_.size())), calls_.end()};
    }

private:
    static RecordingLibrary& live() { return *live_; }
    // The lock is released when this returns, before the caller goes on to the real entry point,
    // so a long library call, or one that leads to another call of the table, does not hold it.
    // The returned reference lets the entries chain that call.
    RecordingLibrary& note(std::string name, ActionCode action = -1, std::optional<ScanJobParams> job = {}) {
        std::lock_guard lock(mutex_);
        calls_.push_back({std::move(name), action, job});
        return *this;
    }
    // params is untyped and is read as ScanJobParams only for the three scanning actions; for
    // others just the action code is kept. The job is copied as it stands before the call, so
    // later changes to the caller's record do not show in the list.
    RecordingLibrary& action(const ActionRequest* request) {
        const bool jobAction = request->action == ACTION_SCAN || request->action == ACTION_PRESCAN ||
                               request->action == ACTION_INDEX_SCAN;
        std::optional<ScanJobParams> job;
        if (jobAction && request->params) job = *static_cast<const ScanJobParams*>(request->params);
        return note("QFSAction", request->action, job);
    }

    static inline RecordingLibrary* live_ = nullptr;
    const ScannerLibraryApi& real_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

inline std::int32_t TakeEveryBlock(std::int32_t, void*, std::intptr_t) { return 0; }

using fixtures::SaveAs;

// A failing command marks the test as failed but does not stop it; the output is returned either
// way.
inline std::string Tool(const std::string& command) {
    const auto run = pexora::testing::runCommand(command);
    EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.err;
    return run.out;
}

// Builds the whole chain for each test: registry file, preferences, library, recorder, connection,
// scanner and frame store. The order of the members matters, since they are destroyed in reverse:
// the scanner goes before the connection, the connection before the recorder, and the recorder
// before the table it refers to.
class EasyModel9Session : public ::testing::Test {
protected:
    sim::SimControl sim;
    pexora::testing::TempDir root;
    fs::path home = root / "home";
    fs::path modelFolder = home / "PQ_Kestrel2";
    // Set while the members are built, ahead of the context; the file it names is written only in
    // SetUp.
    pexora::testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (root / "registry.ini").c_str()};
    CoreContext context{EasyProgramProfile()};
    ScriptedMessages messages;
    platform::ManualClock clock;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    std::optional<InProcessLibrary> inProcess;
    // The recorder refers to this copy and does not own one, so it is declared ahead of it.
    ScannerLibraryApi real{};
    std::optional<RecordingLibrary> recorder;
    fixtures::LineChooser chooser;
    std::unique_ptr<ScannerConnection> connection;
    std::unique_ptr<CEasyLibraryScanner> scanner;
    HeadlessProgressRunner runner;
    // The runner of the progress dialogs the test opens: the headless one unless a test puts in its own.
    ProgressRunner* activeRunner = &runner;
    RecordedCommands mainWindow, indexPage;
    FrameStoreFrames frames{context};

    // A failed ASSERT leaves the function at once and the test body is skipped, but TearDown still
    // runs, so it must cope with members that were never created.
    void SetUp() override {
        ASSERT_TRUE(sim) << sim.error();
        sim.reset();
        platform::KeyStore registry;
        registry.set(platform::kProductKey, "HomePath", home.string());
        registry.set(platform::kProductKey, platform::devices::kPlatformVersionValue, std::string("5.1"));
        // By default this stores sim:model9?holder=strip&frames=6&warmup=0. scenario() is called
        // here and not in a constructor, so an override in a derived fixture takes effect.
        registry.set(platform::kDevicesKey, kDevicePath, "sim:model9?" + scenario());
        ASSERT_TRUE(registry.save(root / "registry.ini"));
        fixtures::LinkPlugins(home, PEXORA_EXPORTER_DIR, {"JPEG", "TIFF", "BMP"});
        fs::create_directories(modelFolder);   // as the installer lays it out

        context.setMessageService(&messages);
        context.clock.put(clock);
        context.programFolder = root / "program";
        SetRegistryRoot(context, kLocalMachineRoot);
        SetRegistryBaseKey(context, text::kRegistryBaseKey);
        MakePrefsFolder(context);
        LoadPreferences(context);

        inProcess.emplace();
        real = InProcessLibrary::api();
        recorder.emplace(real);
        // Takes the recorder's table, not the real one, so the recorder has to exist before the
        // library is loaded through it.
        connection = std::make_unique<ScannerConnection>(context, chooser, RecordingLibrary::api());
        ASSERT_TRUE(connection->LoadScannerLibrary());
        const ScannerLibraryApi& library = connection->library();
        // Only the low 16 bits are compared; index 0 is used for the scanner from here on.
        ASSERT_EQ(library.QFSGetTotalScanner() & 0xFFFF, 1);
        ScannerInfo info{};
        ASSERT_EQ(library.QFSGetScannerInfo(0, &info), 0);
        ASSERT_EQ(info.modelType, 9);
        scanner = std::make_unique<CEasyLibraryScanner>(context, library, 0, info, pexora::test::hostCallbacks());
        context.currentModelType = scanner->GetModelType();
        context.currentScanner = scanner.get();
        ASSERT_TRUE(SetupModelTables(context, 9));
        InstallSetupDialog(*scanner, context, runner);
        ASSERT_TRUE(scanner->Initialize());
        context.frames().Init(*scanner, &mainWindow);
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        // The scan options the wizard's run fixes, but without colour matching (no scanner
        // profiles in this home) and without focusing.
        CPreferences& prefs = context.GetPreferences();
        prefs.Word(pref::kAutoExposurePositive) = 1;
        // A test that drives WizardScanRun gets focusing and colour matching switched on again, as
        // the run writes its fixed options over these words.
        prefs.Word(pref::kAutoFocus) = 0;
        prefs.Word(pref::kCaptureMode) = 0;
        prefs.Word(pref::kColorMatching) = 0;
    }
    // The simulated scanner's holder and film.
    virtual std::string scenario() const { return "holder=strip&frames=6&warmup=0"; }

    // Works backwards through SetUp: the frames are freed and the preferences saved while the
    // scanner still exists, then the context lets go of its pointer before the scanner is
    // destroyed, and the scanner goes before the connection whose library it calls.
    void TearDown() override {
        context.frames().Free();
        SavePreferences(context);
        context.currentScanner = nullptr;
        scanner.reset();
        // Empty when SetUp stopped before making the connection.
        if (connection) connection->DisconnectScanners();
        sim.reset();
    }
    // activeRunner is followed at the moment of the call, so a test with its own runner has to set
    // it first.
    ProgressServices services() { return {context, *scanner, *activeRunner, frames, &mainWindow, &indexPage}; }
    // A frame at the scanner's lowest resolution, with an exposure adjustment of its own.
    CFrameSetting adjustedFrame(std::int16_t number) {
        CFrameSetting frame(*scanner, film::k35mm, film::kWithoutGlass, film::kColourPositive, number);
        frame.area.inputRes = 1;
        frame.SetGeometryRequest(1, false);
        // The first four values all differ, so two of them exchanged on the way would show.
        frame.exposure = {0.5, -0.5, 1.0, 0.25, 1, 1};
        return frame;
    }
};

} // namespace pexora::core::easy_testing
