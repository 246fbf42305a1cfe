/*
 * Turns the text of a number field into a checked value, or into an error that can be worded
 * later. ReadIntegerField parses through ParseInteger and then tests the range; FieldErrorMessage
 * builds the text from the error's kind and limits.
 */
#include "app/main/models/dialog_fields.h"

#include <charconv>

namespace pexora::mainui {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    text = trimmed(text);
    // from_chars accepts a minus but no plus, so a plus is taken off here. In "+-5" it is left on,
    // which makes the parse fail.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must use up the whole text: "12a" stops after 12 and is refused, as is a number
    // too large for 32 bits.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

core::Message FieldErrorMessage(const FieldError& error, const core::StringTable& strings) {
    const auto replace = [](std::string text, std::string_view mark, std::int32_t value) {
        if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), std::to_string(value));
        return text;
    };
    core::Message message;
    switch (error.kind) {
    case FieldError::NotAnInteger: message.stringId = kNotAnIntegerMessage; break;
    case FieldError::OutOfRange: message.stringId = kIntegerRangeMessage; break;
    case FieldError::TooLong: message.stringId = kTooLongMessage; break;
    }
    // A text's limit is its longest length; a number's are its minimum and maximum.
    const std::int32_t first = error.kind == FieldError::TooLong ? error.maximum : error.minimum;
    message.text = replace(replace(strings.Load(message.stringId), "%1", first), "%2", error.maximum);
    return message;
}

FieldRead ReadIntegerField(int controlId, std::string_view text, std::int32_t minimum, std::int32_t maximum) {
    const std::optional<std::int32_t> value = ParseInteger(text);
    if (!value) return {0, FieldError{controlId, FieldError::NotAnInteger, minimum, maximum}};
    // The number is returned along with the error: 12 in a range of 1 to 10 gives value 12 and
    // OutOfRange.
    if (*value < minimum || *value > maximum) return {*value, FieldError{controlId, FieldError::OutOfRange, minimum, maximum}};
    return {*value, std::nullopt};
}

} // namespace pexora::mainui
