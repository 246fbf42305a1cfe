#include "scanlib/core/threads/tick_clock.h"

#include <algorithm>

namespace pexora::scanlib {

namespace {
// A stop request is noticed within this slice of a long pause.
constexpr std::uint32_t kPauseSlice = 50;
}

bool pauseCancellable(platform::Clock& clock, std::uint32_t milliseconds, const StopSignal* stop) {
    std::uint32_t remaining = std::max(milliseconds, kTickMilliseconds);
    while (remaining > 0) {
        if (stop && stop->stopRequested()) return false;
        const std::uint32_t slice = std::min(remaining, kPauseSlice);
        clock.sleep(slice);
        remaining -= slice;
    }
    return !(stop && stop->stopRequested());
}

} // namespace pexora::scanlib
