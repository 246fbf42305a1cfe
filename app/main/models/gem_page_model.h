// The Digital GEM page's level without its window: one value 0-100 shown in slider 2127 and box
// 2124 and kept in the preferences' GEM level word. Every way the slider moves (a drag, the
// arrow keys, a page step, a click beside the thumb) is a finished move, so the slider, the box
// and the preference always show the same value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/main/models/dialog_fields.h"

namespace pexora::core {
class CPreferences;
}

namespace pexora::mainui {

enum GemControl : int {
    kGemLevelSlider = 2127,
    kGemLevelBox = 2124,
    kGemCheckButton = 2128,
    kGemShowAll = 2571,
    kGemCheckView = 2125,
    kGemAreaView = 2126,
};

inline constexpr int kGemTemplate = 3008;
inline constexpr std::int32_t kGemLevelMinimum = 0;
inline constexpr std::int32_t kGemLevelMaximum = 100;

class GemLevelModel {
public:
    // Shows the preferences' level, held to 0-100.
    explicit GemLevelModel(core::CPreferences& preferences);

    // The slider stands at position (held to 0-100).
    void SliderMoved(std::int32_t position);
    // The box's text changed. A text that is not a whole number from 0 to 100 gives the error
    // to show, and the box then shows its leading whole number (0 when none) held to 0-100.
    // An empty box (the user is typing a new number) changes nothing.
    std::optional<FieldError> BoxEdited(std::string_view text);

    std::int32_t Level() const { return level_; }
    const std::string& BoxText() const { return boxText_; }

private:
    void setLevel(std::int32_t level);

    core::CPreferences& preferences_;
    std::int32_t level_ = 0;
    std::string boxText_;
};

} // namespace pexora::mainui
