// Time of the scanner library in ticks of 1/60 s over the module's clock, and the cancellable
// pause every waiting loop uses.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "scanlib/core/threads/stop_signal.h"

namespace pexora::scanlib {

inline constexpr std::uint32_t kTickMilliseconds = 17;  // one tick of 1/60 s, rounded up

// The tick count: milliseconds × 0.06.
inline std::uint32_t getTicks(platform::Clock& clock) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(clock.tickCount()) * 6 / 100);
}

// Milliseconds of n ticks (n × 16.667 ms).
inline std::uint32_t ticksToMilliseconds(std::uint32_t ticks) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(ticks) * 1000 + 59) / 60);
}

// Sleeps for the given time, but never less than one tick, so that no polling loop spins; wakes
// early (within one slice) when the stop signal is raised. Returns false when it was stopped.
bool pauseCancellable(platform::Clock& clock, std::uint32_t milliseconds, const StopSignal* stop);

} // namespace pexora::scanlib
