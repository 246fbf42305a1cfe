// The start-up connection over the scripted scanner library: the "no scanner" question, the
// choice among several scanners, the questions while the session opens, a model without tables,
// and a disconnection that gives every block back.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/core/core_context.h"
#include "app/core/scanner/host_memory.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/tests/scripted_scanner_library.h"
#include "tests/support/host_services.h"

namespace pexora::core {
namespace {

using fixtures::MakeScannerInfo;
using fixtures::ScriptedScannerLibrary;

// Answers the selection dialog as a user would: selects a line (or none) and presses OK, or
// closes the dialog.
class ScriptedChooser final : public ScannerChooser {
public:
    // The test changes this before connecting. A plain 0 answers with the first line.
    std::optional<int> line = 0;   // nullopt: the dialog is closed
    int opened = 0;
    std::vector<std::string> names;
    int firstSelection = -2;

    int DoModal(ScannerSelectModel& model) override {
        ++opened;
        model.Initialise();
        names = model.names();
        // Read before Select, so it records the line the model proposes by itself and not the
        // scripted one.
        firstSelection = model.selection();
        if (!line) return model.Close();
        model.Select(*line);
        return model.Ok();
    }
};

// Runs the connection against a scripted library, so each test sets the scanners and statuses
// first, connects, and then reads the recorded calls and messages. The connection is optional so
// that SetUp can build it late and a test can destroy it early.
class ConnectionTest : public ::testing::Test {
protected:
    ScriptedScannerLibrary library;
    CoreContext context;
    ScriptedMessages messages;
    ScriptedChooser chooser;
    pexora::test::MemoryLedger ledger;
    pexora::test::LedgerScope ledgerScope{ledger};
    std::optional<ScannerConnection> connection;

    void SetUp() override {
        context.setMessageService(&messages);
        // Built here, once the context has its message service, and given its callbacks before a
        // test connects.
        connection.emplace(context, chooser, ScriptedScannerLibrary::api());
        connection->hostCallbacks = pexora::test::hostCallbacks();
    }
    std::vector<int> shownIds() const {
        std::vector<int> ids;
        for (const Message& m : messages.shown()) ids.push_back(m.stringId);
        return ids;
    }
    // Gives the index passed to the first attempt to open a session, or -1 when there was none.
    // Later attempts are not looked at.
    std::int32_t openedIndex() const {
        for (const auto& call : library.calls())
            if (call.name == "QFSNewScanner") return call.index;
        return -1;
    }
};

TEST_F(ConnectionTest, NoScannerIsAskedUntilOneIsFoundAndOneScannerOpensWithoutTheChooser) {
    library.scanners = {MakeScannerInfo(8, "BrindlePRO", "1.02")};
    // The two queued zeros are used up first, then the count comes from the scanner list. The
    // library is thus asked three times (0, 0, 1) and the question appears twice.
    library.queueCounts({0, 0});
    ASSERT_TRUE(connection->ConnectScanners());
    EXPECT_EQ(shownIds(), (std::vector<int>{9067, 9067}));
    for (const Message& m : messages.shown()) EXPECT_EQ(m.boxType, kBoxOkCancel);
    EXPECT_EQ(library.count("QFSGetTotalScanner"), 3u);
    EXPECT_EQ(chooser.opened, 0);
    EXPECT_EQ(openedIndex(), 0);
    ASSERT_NE(connection->GetCurrentScanner(), nullptr);
    EXPECT_EQ(context.currentScanner, connection->GetCurrentScanner());
    EXPECT_EQ(context.currentModelType, 8);
}

TEST_F(ConnectionTest, CancelOnTheNoScannerQuestionEndsTheStartUp) {
    library.queueCounts({0});
    // Without a scripted answer the question counts as confirmed, as the test above shows, so
    // Cancel must be queued to end the loop.
    messages.answer(kAnswerCancel);
    EXPECT_FALSE(connection->ConnectScanners());
    EXPECT_EQ(shownIds(), (std::vector<int>{9067}));
    EXPECT_EQ(library.count("QFSNewScanner"), 0u);
    EXPECT_EQ(connection->GetCurrentScanner(), nullptr);
}

TEST_F(ConnectionTest, TheChosenLineOpensItsScannerAndClosingTheChooserEnds) {
    library.scanners = {MakeScannerInfo(3, "Brindle", "1.10"), MakeScannerInfo(8, "BrindlePRO", "2.00")};
    chooser.line = 1;
    ASSERT_TRUE(connection->ConnectScanners());
    // A line is made of the name, two spaces and the version.
    EXPECT_EQ(chooser.names, (std::vector<std::string>{"Brindle  1.10", "BrindlePRO  2.00"}));
    EXPECT_EQ(chooser.firstSelection, 0);
    EXPECT_EQ(openedIndex(), 1);
    EXPECT_EQ(connection->GetCurrentScanner()->GetModelType(), 8);
    // The first session is closed before a second connection uses the same library.
    connection->DisconnectScanners();

    ScriptedChooser closing;
    closing.line.reset();
    ScannerConnection second(context, closing, ScriptedScannerLibrary::api());
    EXPECT_FALSE(second.ConnectScanners());
    EXPECT_EQ(closing.opened, 1);
    // The count covers both connections, so it still holds just the session opened by the first.
    EXPECT_EQ(library.count("QFSNewScanner"), 1u);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ConnectionTest, StatusesTheUserCanClearAreAskedAndOkTriesAgain) {
    library.scanners = {MakeScannerInfo(8, "BrindlePRO", "1.02")};
    // Two refusals and a success: each 11 brings one question, OK leads to another attempt, and
    // the third opens the session.
    library.queueOpenStatuses({11, 11, 0});
    ASSERT_TRUE(connection->ConnectScanners());
    EXPECT_EQ(shownIds(), (std::vector<int>{9046, 9046}));
    for (const Message& m : messages.shown()) EXPECT_EQ(m.boxType, kBoxOkCancel);
    EXPECT_EQ(library.count("QFSNewScanner"), 3u);
    EXPECT_TRUE(library.hasSession(0));
}

TEST_F(ConnectionTest, CancelOrAStatusTheUserCannotClearGivesUpAfterOneMessage) {
    struct Case {
        std::int32_t status;
        int answer;
        int messageId;
        int boxType;
    };
    // The first four statuses offer a retry and are cancelled. The last two have only an OK
    // button, and pressing it must not lead to another attempt.
    const Case cases[] = {
        {11, kAnswerCancel, 9046, kBoxOkCancel},
        {36, kAnswerCancel, 9022, kBoxOkCancel},
        {41, kAnswerCancel, 9037, kBoxOkCancel},
        {42, kAnswerCancel, 9224, kBoxOkCancel},
        {7, kAnswerOk, 9075, kBoxOk},
        {21, kAnswerOk, 9033, kBoxOk},
    };
    library.scanners = {MakeScannerInfo(8, "BrindlePRO", "1.02")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case has its own messages, so the count of one is not disturbed by earlier cases.
        // It is declared before the connection and therefore outlives it.
        ScriptedMessages local;
        context.setMessageService(&local);
        local.answer(c.answer);
        library.queueOpenStatuses({c.status});
        ScannerConnection attempt(context, chooser, ScriptedScannerLibrary::api());
        EXPECT_FALSE(attempt.ConnectScanners());
        const auto shown = local.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].stringId, c.messageId);
        EXPECT_EQ(shown[0].boxType, c.boxType);
        EXPECT_FALSE(library.hasSession(0));
        EXPECT_EQ(attempt.GetCurrentScanner(), nullptr);
    }
}

TEST_F(ConnectionTest, AModelWithoutTablesIsRefusedBeforeItsSessionOpens) {
    library.scanners = {MakeScannerInfo(5, "Sorrel", "1.00")};
    EXPECT_FALSE(connection->ConnectScanners());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9067);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text and leaves the rest open.
    EXPECT_EQ(messages.shown()[0].text.rfind("Error = 4\n", 0), 0u);
    // The model is refused from the scanner's information alone, before a session would have to be
    // closed again.
    EXPECT_EQ(library.count("QFSNewScanner"), 0u);
    EXPECT_EQ(context.currentScanner, nullptr);
}

TEST_F(ConnectionTest, DisconnectingClosesTheSessionEndsTheLibraryAndGivesEveryBlockBack) {
    library.scanners = {MakeScannerInfo(8, "BrindlePRO", "1.02")};
    ASSERT_TRUE(connection->ConnectScanners());
    // A connected scanner holds one block of host memory. Checking this first shows that the
    // ledger does see the allocations, so that a clean ledger afterwards means something.
    EXPECT_EQ(ledger.outstanding().size(), 1u);
    EXPECT_TRUE(connection->DisconnectScanners());
    EXPECT_TRUE(ledger.clean()) << ledger.report();
    EXPECT_EQ(library.count("QFSDeleteScanner"), 1u);
    EXPECT_EQ(library.count("QFSLibEnd"), 1u);
    EXPECT_EQ(context.currentScanner, nullptr);
    connection.reset();   // a second disconnection ends nothing twice
    EXPECT_EQ(library.count("QFSLibEnd"), 1u);
}

TEST(HostMemory, BlocksComeFromTheHeapWithTheReservedWordClearedAndTheBudgetIs4MiB) {
    // The reserved word starts with a non-zero pattern, so that the check for 0 proves that the
    // allocation cleared it.
    MemBlock block{nullptr, 64, 0x5A5A5A5A};
    ASSERT_EQ(HostAlloc(&block), 0);
    ASSERT_NE(block.ptr, nullptr);
    EXPECT_EQ(block.reserved, 0);
    std::memset(block.ptr, 0xFF, block.size);   // the whole block is usable
    HostFree(&block);
    // 0x400000 is 4 * 1,048,576 = 4,194,304 bytes.
    EXPECT_EQ(HostBufferBudget(), 0x400000u);
    // A missing block is answered with -1 instead of being written to.
    EXPECT_EQ(HostAlloc(nullptr), -1);
}

} // namespace
} // namespace pexora::core
