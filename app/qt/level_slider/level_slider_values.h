// The values of a level slider with low, middle and high handles: the range, the three handle
// values and the minimum gap between them, kept in order from the side that moved.
#pragma once

#include <cstdint>

namespace pexora::qt {

enum LevelSliderHandle : int { kHandleLow = 0, kHandleMiddle = 1, kHandleHigh = 2 };

class LevelSliderValues {
public:
    // Stores all five, then clamps from the low side and from the high side.
    void SetRange(std::int32_t minimum, std::int32_t maximum, std::int32_t low, std::int32_t high, std::int32_t middle);
    void SetLow(std::int32_t value);     // clamped from the low side
    void SetHigh(std::int32_t value);    // clamped from the high side
    void SetMiddle(std::int32_t value);  // clamped from both sides
    void SetGap(std::int32_t gap) { gap_ = gap; }
    // Sets the handle's value as a drag of that handle does.
    void SetHandle(int handle, std::int32_t value);

    std::int32_t Minimum() const { return minimum_; }
    std::int32_t Maximum() const { return maximum_; }
    std::int32_t Low() const { return low_; }
    std::int32_t High() const { return high_; }
    std::int32_t Middle() const { return middle_; }
    std::int32_t Handle(int handle) const;
    std::int32_t Gap() const { return gap_; }

private:
    void clampFromLow();
    void clampFromHigh();

    std::int32_t minimum_ = 0, maximum_ = 100, low_ = 0, high_ = 100, middle_ = 50, gap_ = 2;
};

} // namespace pexora::qt
