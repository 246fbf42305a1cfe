#include "app/main/models/gem_page_model.h"

#include <algorithm>
#include <cctype>

#include "app/core/prefs/preferences.h"

namespace pexora::mainui {

namespace {

// The whole number at the start of the text (after blanks, with an optional sign), 0 when none;
// a number too long for 32 bits counts as the nearest end of the range it is held to anyway.
std::int32_t leadingInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = std::min<std::int64_t>(value * 10 + (text[at] - '0'), kGemLevelMaximum + 1);
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

GemLevelModel::GemLevelModel(core::CPreferences& preferences) : preferences_(preferences) {
    level_ = std::clamp(preferences_.Word(core::PrefKey::kGemLevel), kGemLevelMinimum, kGemLevelMaximum);
    boxText_ = std::to_string(level_);
}

void GemLevelModel::SliderMoved(std::int32_t position) { setLevel(position); }

std::optional<FieldError> GemLevelModel::BoxEdited(std::string_view text) {
    // An emptied box is a step of typing a new number, not a value.
    if (text.find_first_not_of(" \t") == std::string_view::npos) {
        boxText_ = std::string(text);
        return std::nullopt;
    }
    const FieldRead read = ReadIntegerField(kGemLevelBox, text, kGemLevelMinimum, kGemLevelMaximum);
    setLevel(read.error ? leadingInteger(text) : read.value);
    if (!read.error) boxText_ = std::string(text);  // the user's own text stays while it is valid
    return read.error;
}

void GemLevelModel::setLevel(std::int32_t level) {
    level_ = std::clamp(level, kGemLevelMinimum, kGemLevelMaximum);
    boxText_ = std::to_string(level_);
    preferences_.Word(core::PrefKey::kGemLevel) = level_;
}

} // namespace pexora::mainui
