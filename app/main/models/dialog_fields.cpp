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
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

FieldRead ReadIntegerField(int controlId, std::string_view text, std::int32_t minimum, std::int32_t maximum) {
    const std::optional<std::int32_t> value = ParseInteger(text);
    if (!value) return {0, FieldError{controlId, FieldError::NotAnInteger, minimum, maximum}};
    if (*value < minimum || *value > maximum) return {*value, FieldError{controlId, FieldError::OutOfRange, minimum, maximum}};
    return {*value, std::nullopt};
}

} // namespace pexora::mainui
