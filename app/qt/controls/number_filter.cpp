/*
 * Compares with the ASCII ranges directly, so the result does not depend on a locale.
 */
#include "app/qt/controls/number_filter.h"

namespace pexora::qt {
namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

} // namespace

std::string FilterNumberText(std::int32_t mode, std::string_view text) {
    if (mode != kNumberSigned && mode != kNumberDigits) return std::string(text);
    std::string kept;
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so modes 1 and 2 drop such a
    // character whole.
    for (char c : text)
        if (IsDigit(static_cast<unsigned char>(c)) || (mode == kNumberSigned && c == '-')) kept += c;
    return kept;
}

bool NumberEditAccepts(std::int32_t mode, char32_t character) {
    if (mode == kNumberAny) return true;
    if (mode != kNumberSigned) return false;
    return character < 32 || character == U'.' || IsDigit(character);
}

} // namespace pexora::qt
