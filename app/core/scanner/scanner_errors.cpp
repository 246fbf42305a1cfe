#include "app/core/scanner/scanner_errors.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "app/core/core_context.h"
#include "pexora/status_codes.h"

namespace pexora::core {

namespace {

// By status 0-49.
constexpr std::array<StatusMessages, STATUS_CODE_COUNT> kStatusMessages{{
    {kNoBox, kNoBox},     // 0
    {9091, 9091},         // 1 unexpected error
    {kNoText, 9055},      // 2 bad parameter
    {kNoText, 9063},      // 3 timeout
    {9067, 9067},         // 4 no scanner
    {9069, 9069},         // 5 no holder
    {9068, 9068},         // 6 no film in the APS holder
    {9075, 9075},         // 7 out of memory
    {kNoText, kNoBox},    // 8 cancelled
    {9036, 9036},         // 9 film format and holder differ
    {9034, 9034},         // 10 no such frame
    {9046, 9046},         // 11 holder door open
    {9044, 9044},         // 12 hardware error
    {9045, 9027},         // 13
    {9045, 9045},         // 14 lamp overcurrent
    {9061, 9061},         // 15 LED error
    {9070, 9070},         // 16 home position
    {9039, 9039},         // 17 focus home position
    {9093, 9093},         // 18 optics drive
    {9087, 9087},         // 19 set-up failed
    {9030, 9030},         // 20 disk full
    {9033, 9033},         // 21 file cannot be opened
    {kNoText, kNoText},   // 22
    {9029, 9029},         // 23 defect correction failed
    {kNoText, 9043},      // 24 restoration failed
    {9076, 9076},         // 25 not a monitor profile
    {9028, 9028},         // 26 colour matching failed
    {9052, 9052},         // 27 profile error
    {9050, 9050},         // 28 profile not found
    {9051, 9051},         // 29 profile cannot be opened
    {9048, 9048},         // 30 profile broken
    {kNoText, 9047},      // 31 profile incomplete
    {9049, 9049},         // 32 profile for another device
    {kNoText, 9086},      // 33 setting up
    {9027, 9027},         // 34 busy
    {kNoBox, kNoBox},     // 35 holder changed
    {9022, 9022},         // 36 APS lid open
    {9022, 9022},         // 37
    {9032, 9032},         // 38 frame advance
    {9077, 9077},         // 39 rewind
    {kNoText, 9060},      // 40 lamp cover
    {9037, 9037},         // 41 remove the holder
    {9224, 9224},         // 42 close the front door
    {9225, 9225},         // 43 door to the APS position
    {9226, 9226},         // 44 door to the 35 mm position
    {kNoBox, kNoBox},     // 45 setting itself up
    {kNoText, 9066},      // 46
    {kNoText, 9060},      // 47 lamp cover open
    {kNoText, 9230},      // 48 scan ended
    {kNoText, 9231},      // 49 feeder blocks the eject
}};

// The easy program has no messages of its own for the last three statuses.
constexpr std::size_t kEasyTableSize = 47;

bool known(std::span<const StatusMessages> table, std::int32_t status) {
    return status >= 0 && static_cast<std::size_t>(status) < table.size();
}

int showStatus(CoreContext& context, std::int32_t status, int messageId, int boxType) {
    if (messageId == kNoBox) return kAnswerOk;
    std::string text = "Error = " + std::to_string(status) + "\n";
    if (messageId != kNoText) text += context.LoadString(messageId);
    return context.messages().Show({messageId == kNoText ? 0 : messageId, text, boxType, true});
}

} // namespace

std::span<const StatusMessages> MainScannerErrorTable() { return kStatusMessages; }
std::span<const StatusMessages> EasyScannerErrorTable() { return std::span(kStatusMessages).first(kEasyTableSize); }

int StartupScannerMessageId(std::span<const StatusMessages> table, std::int32_t status) {
    return known(table, status) ? table[static_cast<std::size_t>(status)].startup : kNoText;
}

int OperationScannerMessageId(std::span<const StatusMessages> table, std::int32_t status) {
    if (known(table, status)) return table[static_cast<std::size_t>(status)].operation;
    // Any other status names the string 9020 + status (none for most of them).
    const std::int64_t id = 9020 + static_cast<std::int64_t>(status);
    return id > 0 && id <= INT32_MAX ? static_cast<int>(id) : kNoText;
}

int ShowStartupScannerError(CoreContext& context, std::int32_t status, int boxType) {
    return showStatus(context, status, StartupScannerMessageId(context.profile().scannerErrors, status), boxType);
}

int ShowScannerError(CoreContext& context, std::int32_t status, int boxType) {
    return showStatus(context, status, OperationScannerMessageId(context.profile().scannerErrors, status), boxType);
}

} // namespace pexora::core
