// The connection and the library scanner end to end: lib/libQFSLib.so bound by name over the
// real device layer and transport, with simulated model-3 and model-8 scanners in the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>
#include <string>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/tests/simulated_scanners.h"
#include "platform/clock.h"
#include "tests/support/host_services.h"

namespace pexora::core {
namespace {

using fixtures::kModel8Path;

class StackTest : public ::testing::Test {
protected:
    fixtures::SimulatedScanners scanners;
    // A shorter name for the control object inside the scanners fixture, which must therefore be
    // declared first.
    sim::SimControl& sim = scanners.sim;
    CoreContext context;
    ScriptedMessages messages;
    platform::ManualClock clock;
    fixtures::LineChooser chooser;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};

    void SetUp() override {
        context.setMessageService(&messages);
        context.clock.put(clock);
    }
    void configure(const std::string& model3, const std::string& model8) { scanners.configure(model3, model8); }
    // Opens the scanner on the given chooser line. The host callbacks go in before
    // ConnectScanners, since opening a session already allocates through them. The check is an
    // EXPECT because a fatal assertion cannot be used in a function that returns a value.
    std::unique_ptr<ScannerConnection> connect(int line) {
        chooser.line = line;
        auto connection = std::make_unique<ScannerConnection>(context, chooser);
        connection->hostCallbacks = pexora::test::hostCallbacks();
        EXPECT_TRUE(connection->ConnectScanners());
        return connection;
    }
    // Needs an open scanner: the current one is dereferenced unchecked. A scanner of another class
    // makes the cast throw std::bad_cast.
    CLibraryScanner& scannerOf(ScannerConnection& connection) {
        return dynamic_cast<CLibraryScanner&>(*connection.GetCurrentScanner());
    }
};

// The real library's table with two entries watched: the state queries are counted, and the
// opening can be made to answer a holder-door condition first.
struct WatchedLibrary {
    // Static because the table holds plain functions without a context argument. It must be filled
    // by bind before either wrapper is called.
    static inline ScannerLibraryApi real{};
    // Counts on through the whole process, so a reader compares two readings instead of expecting
    // a fixed number.
    static inline std::atomic<int> stateQueries{0};
    static inline std::atomic<int> doorAnswers{0};

    static std::int32_t getState(std::int32_t index, ScannerState* state) {
        ++stateQueries;
        return real.QFSGetState(index, state);
    }
    // Uses up one door answer per call without reaching the library. With doorAnswers at 1, the
    // first opening gets STATUS_HOLDER_DOOR_OPEN and the second is passed on.
    static std::int32_t newScanner(std::int32_t index, const HostCallbacks* callbacks) {
        if (doorAnswers > 0) {
            --doorAnswers;
            return STATUS_HOLDER_DOOR_OPEN;
        }
        return real.QFSNewScanner(index, callbacks);
    }
    static ScannerLibraryApi bind(const platform::Module& module) {
        EXPECT_EQ(BindScannerLibraryApi([&](const char* name) { return module.symbol(name); }, real), nullptr);
        // The wrappers go into a copy; placed in the table they forward to, they would call
        // themselves without end.
        ScannerLibraryApi watched = real;
        watched.QFSGetState = getState;
        watched.QFSNewScanner = newScanner;
        return watched;
    }
};

TEST_F(StackTest, TheChooserOpensEitherScannerAndDisconnectingGivesEverythingBack) {
    struct Case {
        int line;
        std::int32_t modelType;
        std::int32_t scanFunctions;
    };
    for (const Case c : {Case{0, 4, 0xDF}, Case{1, 8, 0xFF}}) {
        SCOPED_TRACE(c.line);
        auto connection = connect(c.line);
        ASSERT_NE(connection->GetCurrentScanner(), nullptr);
        // Both scanners are offered whichever line is picked, and the second connection must start
        // a new list instead of adding to the first.
        ASSERT_EQ(chooser.names.size(), 2u);
        auto& scanner = scannerOf(*connection);
        EXPECT_EQ(chooser.names[static_cast<std::size_t>(c.line)],
                  scanner.GetModelName() + "  " + scanner.GetFirmwareVersion());
        EXPECT_EQ(scanner.GetModelType(), c.modelType);
        EXPECT_EQ(context.currentModelType, c.modelType);
        EXPECT_EQ(scanner.scanFunctions(), c.scanFunctions);
        // Shows that the ledger does see the session's memory; without this, the clean ledger
        // after disconnecting would prove nothing.
        EXPECT_GT(ledger.outstanding().size(), 0u);
        connection->DisconnectScanners();
        EXPECT_TRUE(ledger.clean()) << ledger.report();
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(StackTest, InitialisationWaitsThroughTheWarmUpPollingAtMostOncePerSecond) {
    configure("holder=strip&warmup=0", "holder=strip&warmup=9");
    auto connection = connect(1);
    auto& scanner = scannerOf(*connection);
    ASSERT_TRUE(SetupModelTables(context, scanner.GetModelType()));
    // Taken after connecting, so that time slept while opening the scanner does not count as
    // warm-up wait.
    const auto slept = clock.sleptMilliseconds();
    EXPECT_TRUE(scanner.Initialize());
    EXPECT_TRUE(messages.shown().empty());
    const auto waited = clock.sleptMilliseconds() - slept;
    // Both checks are needed: 0 would pass the remainder test alone, and 1500 would pass the lower
    // bound alone. A wait of 3000 passes both.
    EXPECT_GE(waited, 1000u);
    EXPECT_EQ(waited % 1000, 0u);
    EXPECT_NE(sim.log(kModel8Path).find("MODE_SELECT [15 10 00 00 08 00] out 8 -> GOOD"), std::string::npos)
        << "the initialisation reached the scanner once it was warm";
}

// Runs rewind, eject and optics lock in turn and looks for the commands each one sends. The order
// matters for the last holder check, which relies on the eject.
TEST_F(StackTest, DeviceOperationsReachTheScanner) {
    auto connection = connect(1);
    auto& scanner = scannerOf(*connection);
    EXPECT_EQ(scanner.GetHolderKind(), HOLDER_SLIDE);
    struct Step {
        const char* what;
        std::function<bool()> run;
        std::vector<std::string> commands;
    };
    const Step steps[] = {
        {"rewind", [&] { return scanner.Rewind(nullptr); }, {"MODE_SELECT [15 10 00 00 09 00] out 9 -> GOOD"}},
        {"eject", [&] { return scanner.Eject() == 0; }, {"OBJECT_POSITION [31 00 00 00 00 00 00 00 00 00] none 0 -> GOOD"}},
        {"lock optics", [&] { return scanner.LockOptics(); },
         {"OBJECT_POSITION [31 05 00 00 00 00 00 00 00 00] none 0 -> GOOD", "MODE_SELECT [15 10 00 00 0B 00] out 11 -> GOOD"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The log keeps growing, so the search starts at its length before the step; otherwise a
        // command sent earlier could satisfy the check.
        const std::size_t seen = sim.log(kModel8Path).size();
        EXPECT_TRUE(step.run());
        const std::string log = sim.log(kModel8Path).substr(seen);
        // Each command must appear somewhere in the new part of the log; their order is not
        // checked.
        for (const std::string& command : step.commands) EXPECT_NE(log.find(command), std::string::npos) << log;
    }
    EXPECT_EQ(scanner.GetHolderKind(), HOLDER_NONE) << "the holder was ejected";
    EXPECT_TRUE(messages.shown().empty());
}

// Reached from the action callback, which carries no context of its own.
CLibraryScanner* g_scannerInAction = nullptr;
// What the callback saw, kept for the test to check after the action. Both counts start at -1 and
// would compare equal if the callback had not run, so it is the busy flag that proves it did.
struct InAction {
    int queriesBefore = -1;
    int queriesAfter = -1;
    std::int32_t holderKind = -1;
    std::int32_t blockHolderKind = -1;
    std::int32_t deviceState = -1;
    bool busy = false;
};
InAction g_inAction;

// Asks the scanner object its questions between two readings of the query counter. Equal readings
// mean that no answer came from the library. The final return cancels the rewind.
std::int32_t queryDuringAction(std::int32_t, void*, intptr_t) {
    g_inAction.busy = g_scannerInAction->actionBusy();
    g_inAction.queriesBefore = WatchedLibrary::stateQueries;
    // Read ahead of GetHolderKind, so that the test compares its answer with the block as it stood
    // before the call.
    g_inAction.blockHolderKind = g_scannerInAction->state().holderKind;
    g_inAction.holderKind = g_scannerInAction->GetHolderKind();
    g_inAction.deviceState = g_scannerInAction->WaitUntilIdle(true);
    g_inAction.queriesAfter = WatchedLibrary::stateQueries;
    return STATUS_CANCELLED;
}

// Covers two things on one connection: a door condition at opening leads to a single OK/Cancel
// message and another attempt, and queries made from inside an action are answered without calling
// the library.
TEST_F(StackTest, AHolderDoorAtOpeningIsAskedAndQueriesDuringAnActionLeaveTheLibraryAlone) {
    // Declared before the connection, so the library stays loaded until the connection and its
    // scanner are gone.
    const platform::Module module = platform::Module::load(kScannerLibraryModule);
    ASSERT_TRUE(module) << module.error();
    const ScannerLibraryApi watched = WatchedLibrary::bind(module);
    configure("holder=strip&warmup=0", "holder=slide&warmup=12");
    WatchedLibrary::doorAnswers = 1;
    chooser.line = 1;
    {
        // The inner scope ends the connection before the ledger is checked below; its session
        // memory would still be outstanding otherwise.
        ScannerConnection connection(context, chooser, watched);
        connection.hostCallbacks = pexora::test::hostCallbacks();
        ASSERT_TRUE(connection.ConnectScanners());
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].stringId, 9046);
        EXPECT_EQ(messages.shown()[0].boxType, kBoxOkCancel);

        auto& scanner = scannerOf(connection);
        // The condition does the work: each pass asks the state once, for at most 12 passes, and
        // stops early once the scanner is ready.
        for (int poll = 0; poll < 12 && scanner.GetState() != DEVICE_STATE_READY; ++poll) {}
        ASSERT_EQ(scanner.GetHolderKind(), HOLDER_SLIDE);
        // The scanner starts warming up: the rewind waits for it and reports progress, and the
        // callback asks what the user-interface thread's timer would ask, then cancels.
        ASSERT_TRUE(sim.worldEvent(kModel8Path, "power-on"));
        // Must be set before the rewind starts, because the callback dereferences it.
        g_scannerInAction = &scanner;
        EXPECT_FALSE(scanner.Rewind(queryDuringAction));
        g_scannerInAction = nullptr;
        EXPECT_TRUE(g_inAction.busy);
        EXPECT_EQ(g_inAction.queriesAfter, g_inAction.queriesBefore);
        // Answered from the block read before the action: a scanner warming up does not know
        // its holder yet, so the kind there may be none.
        EXPECT_EQ(g_inAction.holderKind, g_inAction.blockHolderKind);
        // The one message is still the door question from the opening.
        EXPECT_EQ(messages.shown().size(), 1u) << "a cancelled action shows nothing";
        EXPECT_FALSE(scanner.actionBusy());
    }
    EXPECT_TRUE(ledger.clean()) << ledger.report();
}

} // namespace
} // namespace pexora::core
