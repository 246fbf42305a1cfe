/*
 * Supplies real time from the standard clocks and manual time from stored counters. The manual
 * clock keeps its date as one millisecond count, so moving time is a single addition, and the
 * calendar fields are rebuilt by the two conversion functions at the edges. Its tick and date
 * change under one mutex, so each reader sees a finished update.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pexora::platform {

namespace chr = std::chrono;

std::uint32_t RealClock::tickCount() {
    auto since = chr::steady_clock::now().time_since_epoch();
    // Keeping the low 32 bits produces the wrap-around that callers' unsigned subtraction relies
    // on.
    return static_cast<std::uint32_t>(chr::duration_cast<chr::milliseconds>(since).count());
}

void RealClock::sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(chr::milliseconds(milliseconds));
}

DateTime RealClock::now() {
    // Seconds and milliseconds both come from this one reading, so they cannot straddle a second
    // boundary.
    auto nowPoint = chr::system_clock::now();
    std::time_t seconds = chr::system_clock::to_time_t(nowPoint);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto ms = chr::duration_cast<chr::milliseconds>(nowPoint.time_since_epoch()).count() % 1000;
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                    local.tm_hour,        local.tm_min,     local.tm_sec,  static_cast<int>(ms < 0 ? ms + 1000 : ms)};
}

RealClock& realClock() {
    // Built on first call, so a ClockSlot initialised during static start-up already gets a
    // constructed clock.
    static RealClock clock;
    return clock;
}

std::int64_t toEpochMilliseconds(const DateTime& t) {
    chr::year_month_day date{chr::year(t.year), chr::month(static_cast<unsigned>(t.month)),
                             chr::day(static_cast<unsigned>(t.day))};
    // The day of week is ignored; the month must be 1-12. 1970-01-02 01:00 gives 1 day, then 25
    // hours, then 90,000,000 ms.
    auto days = chr::sys_days(date).time_since_epoch().count();
    return ((static_cast<std::int64_t>(days) * 24 + t.hour) * 60 + t.minute) * 60000 +
           static_cast<std::int64_t>(t.second) * 1000 + t.millisecond;
}

DateTime fromEpochMilliseconds(std::int64_t milliseconds) {
    constexpr std::int64_t msPerDay = 86'400'000;
    std::int64_t days = milliseconds / msPerDay;
    std::int64_t rest = milliseconds % msPerDay;
    // Division truncates toward zero, so dates before 1970 borrow a day: -1 becomes day -1 with
    // rest 86,399,999, which is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += msPerDay;
        --days;
    }
    chr::sys_days dayPoint{chr::days(days)};
    chr::year_month_day date{dayPoint};
    chr::weekday weekday{dayPoint};
    return DateTime{static_cast<int>(date.year()),
                    static_cast<int>(static_cast<unsigned>(date.month())),
                    static_cast<int>(static_cast<unsigned>(date.day())),
                    static_cast<int>(weekday.c_encoding()),
                    static_cast<int>(rest / 3'600'000),
                    static_cast<int>(rest / 60'000 % 60),
                    static_cast<int>(rest / 1000 % 60),
                    static_cast<int>(rest % 1000)};
}

ManualClock::ManualClock(std::uint32_t startTick, DateTime start)
    : tick_(startTick), epochMilliseconds_(toEpochMilliseconds(start)) {}

std::uint32_t ManualClock::tickCount() {
    std::lock_guard lock(mutex_);
    return tick_;
}

void ManualClock::sleep(std::uint32_t milliseconds) {
    // The total is atomic and advance() takes the non-recursive mutex itself, so no lock may be
    // held here.
    slept_ += milliseconds;
    advance(milliseconds);
    // Give other threads their turn, as a real sleep would.
    std::this_thread::yield();
}

DateTime ManualClock::now() {
    std::lock_guard lock(mutex_);
    return fromEpochMilliseconds(epochMilliseconds_);
}

void ManualClock::advance(std::uint64_t milliseconds) {
    std::lock_guard lock(mutex_);
    tick_ = static_cast<std::uint32_t>(tick_ + milliseconds); // wraps like the system counter
    epochMilliseconds_ += static_cast<std::int64_t>(milliseconds);
}

void ManualClock::setNow(const DateTime& dateTime) {
    std::lock_guard lock(mutex_);
    epochMilliseconds_ = toEpochMilliseconds(dateTime);
}

} // namespace pexora::platform
