// The minimum display time of the splash and the about box, without a window: the tick at which
// the window was shown, whether a click closed it, and how long it must still stay.
#pragma once

#include <cstdint>
#include <optional>

namespace pexora::qt {

class SplashTiming {
public:
    explicit SplashTiming(std::uint32_t minimumMilliseconds) : minimum_(minimumMilliseconds) {}

    void Shown(std::uint32_t tick) { shown_ = tick; }
    void Clicked() { clicked_ = true; }
    bool ClosedByClick() const { return clicked_; }
    std::uint32_t Minimum() const { return minimum_; }

    // Milliseconds the window must stay yet: minimum + shown - now; none after a click, without a
    // minimum, before the window was shown or once the minimum has passed.
    std::uint32_t Remaining(std::uint32_t now) const {
        if (clicked_ || minimum_ == 0 || !shown_) return 0;
        const std::uint32_t elapsed = now - *shown_;   // wraps like the tick count
        return elapsed < minimum_ ? minimum_ - elapsed : 0;
    }

private:
    std::uint32_t minimum_;
    std::optional<std::uint32_t> shown_;
    bool clicked_ = false;
};

} // namespace pexora::qt
