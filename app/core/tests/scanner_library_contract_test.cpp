// What the programs rely on of the scanner library, checked against the real lib/libQFSLib.so
// over simulated scanners and against the scripted stand-in that the core's fault tests use, so
// that the stand-in cannot drift from the library it stands for.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/core/scanner/scanner_library_api.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "app/core/tests/simulated_scanners.h"
#include "platform/module.h"
#include "tests/support/host_services.h"

namespace pexora::core {
namespace {

// A library with a model-3 scanner at index 0 and a model-8 scanner with a slide holder at 1.
class Backend {
public:
    virtual ~Backend() = default;
    // The fixture keeps a pointer to this table, so it has to stay at one address for as long as
    // the backend lives.
    virtual const ScannerLibraryApi& api() const = 0;
    // The next job on index 1 reports progress to its callback.
    virtual void reportDuringNextJob() = 0;
};

class RealBackend final : public Backend {
public:
    RealBackend() {
        // The body runs after the module member has loaded the library, but before SetUp calls
        // QFSLibInit, so the library starts with both scanners in place.
        scanners_.configure("holder=strip&warmup=0", "holder=slide&warmup=6");
        EXPECT_TRUE(module_) << module_.error();
        // Binding looks up each entry by name in the module; a null result is the success case.
        EXPECT_EQ(BindScannerLibraryApi([&](const char* name) { return module_.symbol(name); }, api_), nullptr);
    }
    const ScannerLibraryApi& api() const override { return api_; }
    // Every job reports its progress.
    void reportDuringNextJob() override {}

private:
    fixtures::SimulatedScanners scanners_;
    // Declared between its neighbours on purpose: the simulated scanners are built before the
    // library loads and are destroyed after it.
    platform::Module module_ = platform::Module::load("QFSLib.dll");
    ScannerLibraryApi api_;
};

class ScriptedBackend final : public Backend {
public:
    ScriptedBackend() {
        library_.scanners = {fixtures::MakeScannerInfo(3, "Brindle", "1.00"), fixtures::MakeScannerInfo(8, "BrindlePRO", "1.00")};
        // deviceState keeps its default here, so waitUntilReady passes on this backend only while
        // that default equals DEVICE_STATE_READY.
        ScannerState state{};
        state.holderKind = HOLDER_SLIDE;
        state.frameCount = 4;
        library_.setState(state);
    }
    const ScannerLibraryApi& api() const override { return ScriptedScannerLibrary::api(); }
    void reportDuringNextJob() override {
        // Without a queued record the scripted action makes no callback at all, and a test that
        // cancels from the callback would see the action succeed.
        ProgressInfo scanning{};
        scanning.phase = PHASE_SCANNING;
        library_.reportDuringNextAction({scanning});
    }

private:
    using ScriptedScannerLibrary = fixtures::ScriptedScannerLibrary;
    ScriptedScannerLibrary library_;
};

enum class Kind { Real, Scripted };

class ScannerLibraryContract : public ::testing::TestWithParam<Kind> {
protected:
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    std::unique_ptr<Backend> backend;
    const ScannerLibraryApi* lib = nullptr;
    // The scripted library keeps a pointer to these callbacks, not a copy, and frees the session
    // block through it, so they must outlive the session.
    HostCallbacks host = pexora::test::hostCallbacks();

    void SetUp() override {
        if (GetParam() == Kind::Real) backend = std::make_unique<RealBackend>();
        else backend = std::make_unique<ScriptedBackend>();
        lib = &backend->api();
        ASSERT_EQ(lib->QFSLibInit(), 0);
        // The count is taken from the low 16 bits; the upper half of the answer is masked off.
        ASSERT_EQ(lib->QFSGetTotalScanner() & 0xFFFF, 2);   // the programs enumerate before they open
    }
    // GoogleTest runs this even when an assertion in SetUp has failed; lib is assigned before the
    // first of them, so it is not null here.
    void TearDown() override { lib->QFSLibEnd(); }

    // Polls up to ten times without sleeping. A failure here ends this helper alone, and the
    // calling test goes on to its next line.
    void waitUntilReady(std::int32_t index) {
        ScannerState state{};
        for (int poll = 0; poll < 10; ++poll)
            if (lib->QFSGetState(index, &state) == STATUS_OK && state.deviceState == DEVICE_STATE_READY) return;
        FAIL() << "the scanner did not become ready";
    }
};

// Walks index 1 through its life: refused without a session, opened once, refused a second time,
// still usable, then closed. Index 2 is the first one past the two scanners. Closing an index that
// has no session counts as success.
TEST_P(ScannerLibraryContract, EnumeratesAndKeepsOneSessionPerIndex) {
    ScannerInfo info{};
    ASSERT_EQ(lib->QFSGetScannerInfo(1, &info), 0);
    EXPECT_EQ(info.modelType, 8);
    EXPECT_NE(lib->QFSGetScannerInfo(2, &info), 0);

    std::int32_t mask = 0;
    ActionRequest eject{ACTION_EJECT, nullptr, nullptr, 0};
    EXPECT_EQ(lib->QFSGetAvailableScanFunction(1, &mask), -1) << "no session yet";
    EXPECT_EQ(lib->QFSAction(1, &eject), STATUS_BAD_PARAMETER);
    EXPECT_EQ(lib->QFSDeleteScanner(1), 0);

    ASSERT_EQ(lib->QFSNewScanner(1, &host), 0);
    EXPECT_EQ(lib->QFSNewScanner(1, &host), STATUS_FAILED) << "the index already has a session";
    EXPECT_EQ(lib->QFSGetAvailableScanFunction(1, &mask), 0);
    EXPECT_EQ(mask, 0xFF);
    waitUntilReady(1);
    ScannerState state{};
    EXPECT_EQ(lib->QFSGetState(1, &state), 0);
    EXPECT_EQ(state.holderKind, HOLDER_SLIDE);
    EXPECT_EQ(lib->QFSDeleteScanner(1), 0);
    EXPECT_TRUE(ledger.clean()) << ledger.report();
}

// The callback is a plain function, so the test hands it the library, and takes back the answer,
// through these globals.
const ScannerLibraryApi* g_library = nullptr;
std::optional<std::int32_t> g_stateDuringAction;

// Runs inside QFSAction on index 1, and its non-zero return is what ends the job as cancelled.
std::int32_t askStateAndCancel(std::int32_t, void*, intptr_t) {
    ScannerState state{};
    g_stateDuringAction = g_library->QFSGetState(1, &state);
    return STATUS_CANCELLED;
}

TEST_P(ScannerLibraryContract, StateQueriesAnswerBusyDuringAJobAndACallbackCancels) {
    ASSERT_EQ(lib->QFSNewScanner(1, &host), 0);
    waitUntilReady(1);
    backend->reportDuringNextJob();
    g_library = lib;
    // The test runs once per library in the same process; a value left by the first run would hide
    // a callback that did not run in the second.
    g_stateDuringAction.reset();
    ScanJobParams job{};
    job.filmFormat = FILM_FORMAT_35MM;
    job.filmType = FILM_MODE_COLOUR_POSITIVE;
    job.frameNumber = 1;
    job.bytesPerSample = 1;
    job.colorSpace = COLOR_SPACE_NO_MATCHING;
    ActionRequest indexScan{ACTION_INDEX_SCAN, &job, askStateAndCancel, 0};
    EXPECT_EQ(lib->QFSAction(1, &indexScan), STATUS_CANCELLED);
    // An empty optional is unequal to any status, so this also fails when the callback was not
    // called.
    EXPECT_EQ(g_stateDuringAction, std::optional<std::int32_t>(STATUS_BUSY));
    ScannerState state{};
    EXPECT_NE(lib->QFSGetState(1, &state), STATUS_BUSY) << "the action has ended";
    EXPECT_EQ(lib->QFSDeleteScanner(1), 0);
    EXPECT_TRUE(ledger.clean()) << ledger.report();
}

// The lambda supplies the last part of the test name, so a failure reads as .../QFSLib or
// .../Scripted instead of a bare number.
INSTANTIATE_TEST_SUITE_P(Libraries, ScannerLibraryContract, ::testing::Values(Kind::Real, Kind::Scripted),
                         [](const auto& info) { return info.param == Kind::Real ? "QFSLib" : "Scripted"; });

} // namespace
} // namespace pexora::core
