// The device layer's exports over the real transport and the simulated scanners: the library is
// loaded by name as the scanner library loads it, and it loads the transport by name in turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "devicelayer/qfs_base_lib.h"
#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/sim_control.h"
#include "pexora/status_codes.h"
#include "pexora/transport_records.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/host_services.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

namespace pexora::devicelayer {
namespace {

using pexora::platform::kDevicesKey;

// The library's entry points as typed pointers. The types come from the declarations in the
// header, so a changed signature there reaches the calls in these tests at compile time. The
// pointers are usable only while the module they were bound from stays loaded.
struct Exports {
    decltype(&QFSBaseLibInit) libInit;
    decltype(&QFSBaseLibEnd) libEnd;
    decltype(&QFSBaseNewScanner) newScanner;
    decltype(&QFSBaseDeleteScanner) deleteScanner;
    decltype(&QFSBaseAction) action;
    decltype(&QFSBaseGetAvailableFilmFormat) formats;
    decltype(&QFSBaseGetImageAbility) ability;
    decltype(&QFSBaseGetState) state;
    decltype(&QFSBaseGetTotalScanner) total;
    decltype(&QFSBaseGetScannerInfo) info;
    decltype(&QFSGetScannerExtInfo) extInfo;
};

// Gives each test a reset simulator, a registry file in its own temporary folder and a ledger that
// records the host allocations. A test first describes its devices with stillImage() or aspi(),
// then calls libInit, and works with scanner indexes from there on.
class ExportsOnSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_) << sim_.error();
        sim_.reset();
        lib_ = platform::Module::load("QFSBaseLib.dll");
        ASSERT_TRUE(lib_) << lib_.error();
        // The x_ members inside decltype are not evaluated; they only supply the type for each
        // bind.
        x_ = Exports{lib_.bind<decltype(x_.libInit)>("QFSBaseLibInit"), lib_.bind<decltype(x_.libEnd)>("QFSBaseLibEnd"),
                     lib_.bind<decltype(x_.newScanner)>("QFSBaseNewScanner"),
                     lib_.bind<decltype(x_.deleteScanner)>("QFSBaseDeleteScanner"),
                     lib_.bind<decltype(x_.action)>("QFSBaseAction"),
                     lib_.bind<decltype(x_.formats)>("QFSBaseGetAvailableFilmFormat"),
                     lib_.bind<decltype(x_.ability)>("QFSBaseGetImageAbility"),
                     lib_.bind<decltype(x_.state)>("QFSBaseGetState"),
                     lib_.bind<decltype(x_.total)>("QFSBaseGetTotalScanner"),
                     lib_.bind<decltype(x_.info)>("QFSBaseGetScannerInfo"),
                     lib_.bind<decltype(x_.extInfo)>("QFSGetScannerExtInfo")};
        // The variable belongs to the whole process, so TearDown removes it again. It is set here
        // before any test calls libInit; the file itself is written later by the device helpers.
        registryFile_ = folder_.path() / "registry.ini";
        ::setenv("PEXORA_REGISTRY", registryFile_.c_str(), 1);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and then the pointer may still
        // be null. The library is ended while lib_ is loaded and the registry variable is still
        // set.
        if (x_.libEnd) x_.libEnd();
        ::unsetenv("PEXORA_REGISTRY");
    }

    // Still-image devices: path → (endpoint, registry device id).
    void stillImage(std::initializer_list<std::tuple<std::string, std::string, std::string>> devices) {
        platform::KeyStore registry;
        registry.set(platform::kProductKey, "PlatformVersion", std::string("5.1"));
        // Numbers the devices in list order, and the tests expect scanner indexes in that same
        // order.
        int n = 0;
        for (const auto& [path, endpoint, deviceId] : devices)
            pexora::testing::addStillImageDevice(registry, n++, path, endpoint, deviceId);
        // A failed ASSERT leaves only this helper; the calling test carries on and then fails at
        // its own check of the scanner count.
        ASSERT_TRUE(registry.save(registryFile_));
    }
    // ASPI targets on adapter 0: target → endpoint.
    void aspi(std::initializer_list<std::pair<int, std::string>> targets) {
        platform::KeyStore registry;
        registry.set(platform::kProductKey, "PlatformVersion", std::string("4.10"));
        // Target 1, for example, is stored under the name "aspi:0:1" with its endpoint as the
        // value.
        for (const auto& [target, endpoint] : targets) registry.set(kDevicesKey, "aspi:0:" + std::to_string(target), endpoint);
        ASSERT_TRUE(registry.save(registryFile_));
    }

    // Member order matters: cwd_ needs the path of folder_, and scope_ needs ledger_. Destruction
    // runs in reverse, so each of them goes before the member it depends on.
    pexora::testing::TempDir folder_;
    pexora::testing::CurrentFolder cwd_{folder_.path()};
    std::filesystem::path registryFile_;
    sim::SimControl sim_;
    platform::Module lib_;
    // Value-initialised so that the pointers are null until SetUp binds them, which TearDown tests
    // for.
    Exports x_{};
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    HostCallbacks host_ = pexora::test::hostCallbacks();
};

TEST_F(ExportsOnSimulator, InitListNewAndDeletePerIndex) {
    stillImage({{"\\\\.\\Scanner0", "sim:model8?holder=strip&frames=6&motion=0", "scsi\\tavenor_#7145___________"},
                {"\\\\.\\Scanner1", "sim:model3?holder=strip&frames=6&motion=0", "scsi\\tavenor_#7141___________"}});
    ASSERT_EQ(x_.libInit(), 0);
    ASSERT_EQ(x_.total(), 2);
    // Both arrays follow the order of the device list above: index 0 is model 8 and index 1 is
    // model 3.
    const std::int32_t models[] = {8, 3};
    const std::int32_t formats[] = {447, 511};
    for (std::int32_t index = 0; index < 2; ++index) {
        ScannerInfo info{};
        ASSERT_EQ(x_.info(index, &info), 0);
        EXPECT_EQ(info.modelType, models[index]);
        ASSERT_EQ(x_.newScanner(index, &host_), STATUS_OK) << index;
        std::int32_t mask = 0;
        EXPECT_EQ(x_.formats(index, &mask), 0);
        EXPECT_EQ(mask, formats[index]);
        ImageAbility a{};
        EXPECT_EQ(x_.ability(index, 1, &a), 0);
        EXPECT_EQ(a.fullSize.resolution, index == 0 ? 4800 : 2820);
        ScannerExtInfo ext{};
        EXPECT_EQ(x_.extInfo(index, &ext), 0);
        EXPECT_EQ(ext.bitDepthCode, index == 0 ? 4 : 2);
    }
    // Each of the two scanners holds 50 host blocks: six line blocks, 43 work blocks and the base
    // data.
    EXPECT_EQ(ledger_.outstanding().size(), 100u);
    ScannerInfo none{};
    EXPECT_EQ(x_.info(2, &none), -1);
    EXPECT_EQ(x_.newScanner(2, &host_), STATUS_NO_SCANNER);
    // Runs one index past the two scanners, so deleting a slot whose creation was refused is
    // covered as well.
    for (std::int32_t index = 0; index < 3; ++index) x_.deleteScanner(index);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
}

TEST_F(ExportsOnSimulator, ModelsWithoutADriverClassAreRefused) {
    aspi({{1, "sim:model5?holder=strip&motion=0"}, {2, "sim:model6?holder=strip&motion=0"}});
    ASSERT_EQ(x_.libInit(), 0);
    ASSERT_EQ(x_.total(), 2);
    for (std::int32_t index = 0; index < 2; ++index) {
        ScannerInfo info{};
        ASSERT_EQ(x_.info(index, &info), 0);
        EXPECT_EQ(info.modelType, index == 0 ? 5 : 6);
        EXPECT_EQ(x_.newScanner(index, &host_), STATUS_NO_SCANNER);
        std::int32_t mask = 0;
        EXPECT_EQ(x_.formats(index, &mask), -1);
        x_.deleteScanner(index);
    }
    // The refusal has to come before the first host buffer is requested; allocating and then
    // giving back would also leave the ledger empty but would fail here.
    EXPECT_EQ(ledger_.allocationCount(), 0u);
}

TEST_F(ExportsOnSimulator, AllocatorFailingAtTheThirdWorkBlock) {
    stillImage({{"\\\\.\\Scanner0", "sim:model8?holder=strip&frames=6&motion=0", "scsi\\tavenor_#7145___________"}});
    ASSERT_EQ(x_.libInit(), 0);
    ASSERT_EQ(x_.total(), 1);
    // Model 8: six line blocks, then the work blocks; the third is allocation 9.
    ledger_.failAllocation(9);
    EXPECT_EQ(x_.newScanner(0, &host_), STATUS_NO_MEMORY);
    // The eight blocks obtained before the failure must already be back with the host when
    // newScanner returns.
    EXPECT_TRUE(ledger_.outstanding().empty()) << ledger_.report();
    // Taken before the delete, so the comparison after it catches a block that is freed a second
    // time.
    const auto freed = ledger_.freeCount();
    x_.deleteScanner(0);
    EXPECT_EQ(ledger_.freeCount(), freed);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    ActionRequest request{};
    request.action = ACTION_SCAN;
    EXPECT_EQ(x_.action(0, &request), STATUS_BAD_PARAMETER);
}

// During a base scan on one scanner the state query of every scanner answers busy: asked from
// inside the scan's own line callback, so no second thread is needed.
struct BusyProbe {
    // Must be set before the scan starts, since the callback calls through it without a check.
    decltype(&QFSBaseGetState) state = nullptr;
    std::int32_t calls = 0;
    std::int32_t answers[2] = {-1, -1};
};

// The user value carries the address of a BusyProbe, which must stay alive until the action
// returns.
std::int32_t probeOnFirstLine(std::int32_t, void*, intptr_t user) {
    auto& probe = *reinterpret_cast<BusyProbe*>(user);
    // The counter rises on every call, but only the first one queries the states, so later lines
    // cannot overwrite the answers.
    if (probe.calls++ == 0) {
        ScannerState s{};
        probe.answers[0] = probe.state(0, &s);
        probe.answers[1] = probe.state(1, &s);
    }
    return 1;   // enough: stop the scan
}

TEST_F(ExportsOnSimulator, StatePerIndexAndBusyDuringABaseScan) {
    stillImage({{"\\\\.\\Scanner0", "sim:model8?holder=strip&frames=6&motion=0", "scsi\\tavenor_#7145___________"},
                {"\\\\.\\Scanner1", "sim:model3?holder=slide&motion=0", "scsi\\tavenor_#7141___________"}});
    ASSERT_EQ(x_.libInit(), 0);
    ASSERT_EQ(x_.total(), 2);
    const HolderKind holders[] = {HOLDER_STRIP, HOLDER_SLIDE};
    // The strip's 6 is the frames value in its endpoint; the slide endpoint names no frame count
    // and is expected to report 4.
    const std::uint16_t frames[] = {6, 4};
    for (std::int32_t index = 0; index < 2; ++index) {
        ASSERT_EQ(x_.newScanner(index, &host_), STATUS_OK);
        ScannerState state{};
        // Starts as busy so that the loop is entered. The query is repeated up to 20 times without
        // a pause, and the last status is what the assertion sees.
        std::int32_t r = STATUS_BUSY;
        for (int poll = 0; poll < 20 && r != STATUS_OK; ++poll) r = x_.state(index, &state);
        ASSERT_EQ(r, STATUS_OK) << index;
        EXPECT_EQ(state.holderKind, holders[index]) << index;
        EXPECT_EQ(state.frameCount, frames[index]) << index;
    }

    ActionRequest init{};
    init.action = ACTION_INITIALIZE;
    // Only index 0 is initialised, because it is the one that scans; index 1 is merely queried.
    ASSERT_EQ(x_.action(0, &init), STATUS_OK);

    BaseScanParams p{};
    p.scanType = BASE_SCAN_PRESCAN;
    p.filmFormat = 1;
    p.filmType = 5;
    p.frameNumber = 1;
    p.pixelsPerLine = 591;
    p.lineCount = 876;
    p.resolution = 600;
    p.bytesPerSample = 2;
    p.scanKind = SCAN_KIND_COLOUR;
    p.sampleCount = 1;
    for (double& e : p.exposure) e = 1.0;
    BusyProbe probe;
    probe.state = x_.state;
    ActionRequest scan{};
    scan.action = ACTION_BASE_SCAN;
    scan.params = &p;
    scan.callback = probeOnFirstLine;
    // The probe and the parameters are locals passed by address, which works because the callback
    // runs inside the action call below.
    scan.user = reinterpret_cast<intptr_t>(&probe);
    // The callback's return of 1 comes back to the caller as a cancelled scan.
    EXPECT_EQ(x_.action(0, &scan), STATUS_CANCELLED);
    // Stops here if no line was delivered, since the answers would then still hold their initial
    // -1.
    ASSERT_GT(probe.calls, 0);
    EXPECT_EQ(probe.answers[0], STATUS_BUSY);
    EXPECT_EQ(probe.answers[1], STATUS_BUSY);
    ScannerState after{};
    // Checks only that the busy answer is gone; which other status the idle scanner gives is left
    // open.
    EXPECT_NE(x_.state(1, &after), STATUS_BUSY);

    for (std::int32_t index = 0; index < 2; ++index) x_.deleteScanner(index);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
}

} // namespace
} // namespace pexora::devicelayer
