// Makes a piece of work last at least a given time: records the tick count when made, and Wait()
// sleeps for whatever is left. Runs on the injectable clock, so tests measure it without waiting.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace pexora::core {

class CMinimumDuration {
public:
    CMinimumDuration(platform::Clock& clock, std::uint32_t milliseconds)
        : clock_(clock), duration_(milliseconds), start_(clock.tickCount()) {}

    void Wait() {
        const std::uint32_t elapsed = clock_.tickCount() - start_;   // wraps like the tick count
        if (elapsed < duration_) clock_.sleep(duration_ - elapsed);
    }

private:
    platform::Clock& clock_;
    std::uint32_t duration_;
    std::uint32_t start_;
};

} // namespace pexora::core
