// The two routines that show a scanner-library status to the user: one while the scanner is
// being connected, one during operation. Each shows "Error = <status>" and the status's message
// from the string table, with a beep; a few statuses show nothing.
#pragma once

#include <cstdint>
#include <span>

namespace pexora::core {

class CoreContext;

// The messages of one status: at the connection and during operation.
struct StatusMessages {
    int startup;
    int operation;
};

// Each program's table, by status from 0. A status past the end of the table shows string
// 9020 + status during operation and the error line alone at the connection; the easy
// program's table ends before status 47.
std::span<const StatusMessages> MainScannerErrorTable();
std::span<const StatusMessages> EasyScannerErrorTable();

// The message of a status: a string id, kNoText (the error line alone) or kNoBox (nothing shown).
inline constexpr int kNoText = 0;
inline constexpr int kNoBox = -1;

int StartupScannerMessageId(std::span<const StatusMessages> table, std::int32_t status);
int OperationScannerMessageId(std::span<const StatusMessages> table, std::int32_t status);

// Shows the status's box and returns the user's answer (kAnswerOk or kAnswerCancel); 1 (OK)
// without a box.
int ShowStartupScannerError(CoreContext& context, std::int32_t status, int boxType);
// May be called from worker threads; keeps no state.
int ShowScannerError(CoreContext& context, std::int32_t status, int boxType);

} // namespace pexora::core
