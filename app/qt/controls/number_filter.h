// What the number fields let through. A number combo box cuts its edited text down to the
// characters of its mode; a number edit lets a typed character in or swallows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pexora::qt {

enum NumberMode : std::int32_t {
    kNumberAny = 0,       // nothing is filtered
    kNumberSigned = 1,    // combo: '-' and digits; edit: control characters, '.' and digits
    kNumberDigits = 2,    // combo: digits; edit (like any other mode but 0): no character at all
};

// The combo box's text after its mode: mode 1 keeps '-' and '0'-'9', mode 2 only the digits,
// in their order; any other mode keeps the text as it is.
std::string FilterNumberText(std::int32_t mode, std::string_view text);

// Whether the edit takes a typed character: every one in mode 0; control characters (below 32),
// '.' and digits in mode 1; none in any other mode.
bool NumberEditAccepts(std::int32_t mode, char32_t character);

} // namespace pexora::qt
