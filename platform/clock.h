// The one source of time for every wait, poll, timeout and time stamp: a tick count in
// milliseconds, a sleep and the wall-clock date and time. Modules hold a ClockSlot in their
// module-wide state; it starts on the real clock and tests put a ManualClock in it, whose sleep
// advances time at once, so a minute-long warm-up runs in microseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace pexora::platform {

// A local date and time with the fields of the usual system time record.
struct DateTime {
    int year = 1970;
    int month = 1;       // 1-12
    int day = 1;         // 1-31
    int dayOfWeek = 4;   // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps around after 2^32 like the system tick count,
    // so intervals are measured as (later - earlier) in uint32_t arithmetic.
    virtual std::uint32_t tickCount() = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;
    // The local date and time.
    virtual DateTime now() = 0;
};

// Steady tick count, real sleeps, the system's local time. One shared instance.
class RealClock final : public Clock {
public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t milliseconds) override;
    DateTime now() override;
};

RealClock& realClock();

// Time that moves only when told: sleep() and advance() move the tick count and the date
// together. Safe to use from several threads.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint32_t startTick = 0, DateTime start = {2026, 1, 1, 4, 12, 0, 0, 0});

    std::uint32_t tickCount() override;
    void sleep(std::uint32_t milliseconds) override;
    DateTime now() override;

    void advance(std::uint64_t milliseconds);
    void setNow(const DateTime& dateTime); // the tick count is not changed
    // Total of all sleeps so far, for tests that check how long something waited.
    std::uint64_t sleptMilliseconds() const { return slept_.load(); }

private:
    std::mutex mutex_;
    std::uint32_t tick_;
    std::int64_t epochMilliseconds_;   // the date as milliseconds since 1970-01-01 00:00
    std::atomic<std::uint64_t> slept_{0};
};

// The clock a module uses: the real one unless a test puts another in. The clock must outlive
// its use; put() and reset() may race with readers.
class ClockSlot {
public:
    Clock& get() const { return *clock_.load(std::memory_order_acquire); }
    Clock* operator->() const { return &get(); }
    void put(Clock& clock) { clock_.store(&clock, std::memory_order_release); }
    void reset() { put(realClock()); }

private:
    std::atomic<Clock*> clock_{&realClock()};
};

// Date arithmetic used by the manual clock, also for tests: milliseconds since 1970-01-01
// 00:00 and back (proleptic Gregorian calendar, no time zone).
std::int64_t toEpochMilliseconds(const DateTime& dateTime);
DateTime fromEpochMilliseconds(std::int64_t milliseconds);

} // namespace pexora::platform
