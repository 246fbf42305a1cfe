// Reading the number fields of a dialog as its data exchange does: whole numbers with an
// optional sign between blanks, checked against a range; a failure names the field and what
// the framework's message says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/text/message_service.h"
#include "app/core/text/string_table.h"

namespace pexora::mainui {

struct FieldError {
    enum Kind { NotAnInteger, OutOfRange, TooLong };
    int controlId = 0;
    Kind kind = NotAnInteger;
    std::int32_t minimum = 0, maximum = 0;  // the range, or the longest text for TooLong
    friend bool operator==(const FieldError&, const FieldError&) = default;
};

// The integer a text holds, or nothing when it is not one whole number.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// The integer of a field within minimum..maximum, or the error to show.
struct FieldRead {
    std::int32_t value = 0;
    std::optional<FieldError> error;
};
FieldRead ReadIntegerField(int controlId, std::string_view text, std::int32_t minimum, std::int32_t maximum);

// The strings of the field checks' messages.
enum FieldMessage : int { kNotAnIntegerMessage = 61010, kIntegerRangeMessage = 61011, kTooLongMessage = 61012 };

// The message a failed field check shows: a whole number asked for, within its range, or a text
// of at most so many characters.
core::Message FieldErrorMessage(const FieldError& error, const core::StringTable& strings);

} // namespace pexora::mainui
