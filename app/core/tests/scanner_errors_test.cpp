// The two scanner-error tables over every status: which message each shows while connecting and
// during operation, which show only the error line, and which show nothing at all.
#include <gtest/gtest.h>

#include <string>

#include "app/core/core_context.h"
#include "app/core/scanner/scanner_errors.h"

namespace pexora::core {
namespace {

// Both names reuse the program's own special values in the place of a message number, so
// expectShown has to test for them before it loads a text.
constexpr int None = kNoBox;   // no box at all
constexpr int Line = kNoText;  // "Error = n" alone

// One status with the message expected from each table. The columns are separate because they
// differ for some statuses: 13 gives 9045 while connecting and 9027 during operation.
struct Row {
    int status;
    int startup;
    int operation;
};

// As the program's message list gives them.
constexpr Row kRows[] = {
    {0, None, None},   {1, 9091, 9091},   {2, Line, 9055},   {3, Line, 9063},   {4, 9067, 9067},
    {5, 9069, 9069},   {6, 9068, 9068},   {7, 9075, 9075},   {8, Line, None},   {9, 9036, 9036},
    {10, 9034, 9034},  {11, 9046, 9046},  {12, 9044, 9044},  {13, 9045, 9027},  {14, 9045, 9045},
    {15, 9061, 9061},  {16, 9070, 9070},  {17, 9039, 9039},  {18, 9093, 9093},  {19, 9087, 9087},
    {20, 9030, 9030},  {21, 9033, 9033},  {22, Line, Line},  {23, 9029, 9029},  {24, Line, 9043},
    {25, 9076, 9076},  {26, 9028, 9028},  {27, 9052, 9052},  {28, 9050, 9050},  {29, 9051, 9051},
    {30, 9048, 9048},  {31, Line, 9047},  {32, 9049, 9049},  {33, Line, 9086},  {34, 9027, 9027},
    {35, None, None},  {36, 9022, 9022},  {37, 9022, 9022},  {38, 9032, 9032},  {39, 9077, 9077},
    {40, Line, 9060},  {41, 9037, 9037},  {42, 9224, 9224},  {43, 9225, 9225},  {44, 9226, 9226},
    {45, None, None},  {46, Line, 9066},  {47, Line, 9060},  {48, Line, 9230},  {49, Line, 9231},
    // Statuses outside the table: the string 9020 + status during operation, none at start-up.
    {50, Line, 9070},  {60, Line, 9080},  {-1, Line, 9019},
};

// Runs one status through either table, passed as a function pointer, with a fresh context and
// message list, so that exactly one box, or none, can be expected.
void expectShown(int (*show)(CoreContext&, std::int32_t, int), int status, int id, const char* column) {
    SCOPED_TRACE(std::string(column) + " status " + std::to_string(status));
    CoreContext context;
    ScriptedMessages messages;
    // Cancel is queued so that the two outcomes can be told apart: a box hands back Cancel, while
    // a status without a box must return OK of its own accord.
    messages.answer(kAnswerCancel);
    context.setMessageService(&messages);
    const int answer = show(context, status, kBoxOkCancel);
    const auto shown = messages.shown();
    if (id == None) {
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(answer, kAnswerOk);
        return;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(answer, kAnswerCancel);
    EXPECT_EQ(shown[0].boxType, kBoxOkCancel);
    EXPECT_TRUE(shown[0].beep);
    const std::string line = "Error = " + std::to_string(status) + "\n";
    // The error line comes first and ends in a line break even when nothing follows. Status 2 at
    // start-up gives just "Error = 2" and the break.
    EXPECT_EQ(shown[0].text, line + (id == Line ? std::string() : context.LoadString(id)));
    // A table entry whose string is absent would pass the comparison above, since both sides would
    // be empty. Numbers 9080 and 9019, from 9020 + 60 and 9020 - 1, have no string and are left
    // out.
    if (id != Line && id != 9080 && id != 9019) {
        EXPECT_FALSE(context.LoadString(id).empty()) << id;
    }
}

// Goes through the rows once and asks both tables, so a change to one table can't pass because the
// other is right.
TEST(ScannerErrors, EveryStatusShowsItsMessageInBothTables) {
    for (const Row& row : kRows) {
        expectShown(ShowStartupScannerError, row.status, row.startup, "startup");
        expectShown(ShowScannerError, row.status, row.operation, "operation");
    }
}

// Compares with texts written out in full, whereas the test above takes them from the same string
// source as the program. Status 60 has no string, so its box holds the error line alone.
TEST(ScannerErrors, TextsWithLineBreaksAndTheUnknownCodeAsShown) {
    CoreContext context;
    ScriptedMessages messages;
    context.setMessageService(&messages);
    ShowScannerError(context, 4, kBoxOk);
    ShowScannerError(context, 60, kBoxOk);
    ShowStartupScannerError(context, 13, kBoxOk);
    const auto shown = messages.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Error = 4\nスキャナの接続が確認できませんでした\nスキャナの接続を確認して下さい");
    EXPECT_EQ(shown[1].text, "Error = 60\n");
    EXPECT_EQ(shown[2].text, "Error = 13\n蛍光灯過剰電流を検出しました　処理を中断します");
}

} // namespace
} // namespace pexora::core
