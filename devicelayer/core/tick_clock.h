// The device layer counts time in ticks of 1/60 s, taken from the injectable platform clock so
// that waits of seconds run instantly under test.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace pexora::devicelayer {

// Milliseconds of the system tick count → ticks, truncated (60 ticks per second).
constexpr std::uint32_t TicksFromMilliseconds(std::uint32_t ms) {
    return static_cast<std::uint32_t>(static_cast<double>(ms) * 0.06);
}

// The pause of n ticks in whole milliseconds: n × 16.666… ms, truncated.
constexpr std::uint32_t MillisecondsForTicks(std::uint32_t ticks) {
    return static_cast<std::uint32_t>(static_cast<double>(ticks) * 16.666666666666668);
}

inline std::uint32_t GetTicks(platform::Clock& clock) { return TicksFromMilliseconds(clock.tickCount()); }

// Sleeps n ticks, then stores the tick count in *now (when given) and returns it.
inline std::uint32_t SleepTicks(platform::Clock& clock, std::uint32_t n, std::uint32_t* now = nullptr) {
    clock.sleep(MillisecondsForTicks(n));
    const std::uint32_t ticks = GetTicks(clock);
    if (now) *now = ticks;
    return ticks;
}

} // namespace pexora::devicelayer
