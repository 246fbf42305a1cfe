// Events and counting semaphores with the usual system semantics, built on a mutex and a
// condition variable. Timeouts are real time: they bound how long a thread waits for another.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pexora::platform {

// Wait forever.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

// A manual-reset event stays set until reset() and releases every waiter; an auto-reset event
// releases one waiter and resets itself as it does.
class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset mode = Reset::Auto, bool initiallySet = false)
        : manual_(mode == Reset::Manual), set_(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        if (manual_) changed_.notify_all();
        else changed_.notify_one();
    }

    void reset() {
        std::lock_guard lock(mutex_);
        set_ = false;
    }

    bool isSet() const {
        std::lock_guard lock(mutex_);
        return set_;
    }

    // True when the event was (or became) set within the timeout; 0 only tests it.
    bool wait(std::uint32_t timeoutMs = kInfinite) {
        std::unique_lock lock(mutex_);
        auto ready = [this] { return set_; };
        if (timeoutMs == kInfinite) changed_.wait(lock, ready);
        else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) return false;
        if (!manual_) set_ = false;
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const bool manual_;
    bool set_;
};

// A counting semaphore between 0 and a maximum count.
class Semaphore {
public:
    explicit Semaphore(long initialCount = 0, long maximumCount = 0x7FFFFFFF)
        : count_(initialCount < 0 ? 0 : initialCount > maximumCount ? maximumCount : initialCount),
          maximum_(maximumCount < 1 ? 1 : maximumCount) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void acquire() { acquireFor(kInfinite); }
    bool tryAcquire() { return acquireFor(0); }

    // True when a unit was taken within the timeout.
    bool acquireFor(std::uint32_t timeoutMs) {
        std::unique_lock lock(mutex_);
        auto available = [this] { return count_ > 0; };
        if (timeoutMs == kInfinite) available_.wait(lock, available);
        else if (!available_.wait_for(lock, std::chrono::milliseconds(timeoutMs), available)) return false;
        --count_;
        return true;
    }

    // Adds n units. Refused, with the count unchanged, when n is not positive or the count would
    // pass the maximum. previousCount (optional) receives the count before the release.
    bool release(long n = 1, long* previousCount = nullptr) {
        {
            std::lock_guard lock(mutex_);
            if (n <= 0 || n > maximum_ - count_) return false;
            if (previousCount) *previousCount = count_;
            count_ += n;
        }
        if (n == 1) available_.notify_one();
        else available_.notify_all();
        return true;
    }

    long count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable available_;
    long count_;
    const long maximum_;
};

} // namespace pexora::platform
