// The two routines that show a scanner-library status to the user: one while the scanner is
// being connected, one during operation. Each shows "Error = <status>" and the status's message
// from the string table, with a beep; a few statuses show nothing.
#pragma once

#include <cstdint>

namespace pexora::core {

class CoreContext;

// The message of a status: a string id, kNoText (the error line alone) or kNoBox (nothing shown).
inline constexpr int kNoText = 0;
inline constexpr int kNoBox = -1;

int StartupScannerMessageId(std::int32_t status);
int OperationScannerMessageId(std::int32_t status);

// Shows the status's box and returns the user's answer (kAnswerOk or kAnswerCancel); 1 (OK)
// without a box.
int ShowStartupScannerError(CoreContext& context, std::int32_t status, int boxType);
// May be called from worker threads; keeps no state.
int ShowScannerError(CoreContext& context, std::int32_t status, int boxType);

} // namespace pexora::core
