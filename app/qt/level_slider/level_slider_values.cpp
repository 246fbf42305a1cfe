/*
 * Stores the slider's range and handle values and repairs their order whenever a setter stores
 * one. The side that moved gives way: low pushed past high stops one gap short of it, while the
 * middle is moved along by either. A new gap takes effect at the next clamp.
 */
#include "app/qt/level_slider/level_slider_values.h"

namespace pexora::qt {

void LevelSliderValues::SetRange(std::int32_t minimum, std::int32_t maximum, std::int32_t low, std::int32_t high,
                                 std::int32_t middle) {
    minimum_ = minimum;
    maximum_ = maximum;
    low_ = low;
    high_ = high;
    middle_ = middle;
    clampFromLow();
    // The high side goes last and so settles the middle: with gap 2, range 100..101, low 100, high
    // 101 and middle 100 end as 99..101, 99, 101 and 99.
    clampFromHigh();
}

void LevelSliderValues::SetLow(std::int32_t value) {
    low_ = value;
    clampFromLow();
}

void LevelSliderValues::SetHigh(std::int32_t value) {
    high_ = value;
    clampFromHigh();
}

void LevelSliderValues::SetMiddle(std::int32_t value) {
    middle_ = value;
    clampFromLow();
    clampFromHigh();
}

void LevelSliderValues::SetHandle(int handle, std::int32_t value) {
    switch (handle) {
    case kHandleLow: SetLow(value); break;
    case kHandleMiddle: SetMiddle(value); break;
    case kHandleHigh: SetHigh(value); break;
    default: break;
    }
}

std::int32_t LevelSliderValues::Handle(int handle) const {
    switch (handle) {
    case kHandleLow: return low_;
    case kHandleMiddle: return middle_;
    default: return high_;
    }
}

void LevelSliderValues::clampFromLow() {
    if (maximum_ < minimum_ + gap_) minimum_ = maximum_ - gap_;
    if (low_ < minimum_) low_ = minimum_;
    // With gap 2, low 150 against high 100 becomes 98; a middle of 50 then rises to 100, level
    // with high.
    if (high_ < low_ + gap_) low_ = high_ - gap_;
    if (middle_ < low_ + gap_) middle_ = low_ + gap_;
}

void LevelSliderValues::clampFromHigh() {
    if (maximum_ - gap_ < minimum_) maximum_ = minimum_ + gap_;
    if (high_ > maximum_) high_ = maximum_;
    if (high_ - gap_ < low_) high_ = low_ + gap_;
    if (high_ - gap_ < middle_) middle_ = high_ - gap_;
}

} // namespace pexora::qt
