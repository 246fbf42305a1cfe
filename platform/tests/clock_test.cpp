/*
 * Checks a clock whose time moves by sleeping or advancing instead of by waiting, and briefly the
 * real one. Code under test reaches its clock through a slot, so a test can put a ManualClock
 * there and run a long polling loop at once. The other cases cover the 32-bit tick count wrapping,
 * calendar roll-over with the weekday, and sleeps from several threads adding up.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pexora::platform {
namespace {

// A module's view of time, the way the libraries hold it in their module-wide state.
struct ModuleState {
    // Each use goes through the slot, so the loop below follows whichever clock was put there;
    // after reset() the slot gives realClock() again.
    ClockSlot clock;
    // Polls until ready() or the timeout, as a device warm-up loop does.
    template <typename Ready>
    bool waitUntil(Ready ready, std::uint32_t timeoutMs, std::uint32_t pollMs) {
        const std::uint32_t start = clock->tickCount();
        while (!ready()) {
            // The unsigned difference stays right when the tick count wraps between the two
            // readings; comparing against start + timeoutMs would not.
            if (clock->tickCount() - start >= timeoutMs) return false;
            clock->sleep(pollMs);
        }
        return true;
    }
};

TEST(ManualClock, LongWaitsRunAtOnceAndTimeMovesAsSlept) {
    ManualClock manual(1000);
    ModuleState state;
    state.clock.put(manual);

    int polls = 0;
    EXPECT_FALSE(state.waitUntil([&] { ++polls; return false; }, 90'000, 500)); // a 90 s warm-up
    // ready() runs before the timeout check, so the 90000 / 500 = 180 sleeps come with 181 polls,
    // the last one just before giving up.
    EXPECT_EQ(polls, 181);
    EXPECT_EQ(manual.tickCount(), 1000u + 90'000u);
    EXPECT_EQ(manual.sleptMilliseconds(), 90'000u);
    EXPECT_EQ(manual.now(), (DateTime{2026, 1, 1, 4, 12, 1, 30, 0}));

    state.clock.reset();
    EXPECT_EQ(&state.clock.get(), &realClock());
}

TEST(ManualClock, TickCountWrapsAndIntervalsSurviveTheWrap) {
    ManualClock manual(0xFFFFFF00u);
    const std::uint32_t start = manual.tickCount();
    manual.advance(0x200);
    // 0xFFFFFF00 + 0x200 passes 2^32 and leaves 0x100, yet the unsigned difference below is still
    // 0x200.
    EXPECT_EQ(manual.tickCount(), 0x100u);
    EXPECT_EQ(manual.tickCount() - start, 0x200u);
}

TEST(ManualClock, DateRollsOverDaysMonthsAndLeapYears) {
    // The start dates carry weekday 0 although none of them is a Sunday; the expected ones carry
    // the true weekday, so it has to be worked out from the date.
    struct Case { DateTime start; std::uint64_t advanceMs; DateTime expected; };
    const Case cases[] = {
        {{2024, 2, 28, 0, 23, 59, 59, 999}, 1, {2024, 2, 29, 4, 0, 0, 0, 0}},   // leap day, Thursday
        {{2023, 2, 28, 0, 23, 59, 59, 999}, 1, {2023, 3, 1, 3, 0, 0, 0, 0}},    // no leap day
        {{1999, 12, 31, 0, 23, 0, 0, 0}, 3'600'000, {2000, 1, 1, 6, 0, 0, 0, 0}},
        {{1970, 1, 1, 0, 0, 0, 0, 0}, 86'400'000ull * 365, {1971, 1, 1, 5, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ManualClock manual(0, c.start);
        manual.advance(c.advanceMs);
        EXPECT_EQ(manual.now(), c.expected) << c.start.year << "-" << c.start.month;
    }
    // One millisecond before the epoch lies in the previous day, so the split into days must round
    // down, not toward zero.
    EXPECT_EQ(fromEpochMilliseconds(-1), (DateTime{1969, 12, 31, 3, 23, 59, 59, 999}));

    ManualClock manual(5);
    manual.setNow({2030, 6, 15, 0, 8, 30, 0, 0});
    EXPECT_EQ(manual.now(), (DateTime{2030, 6, 15, 6, 8, 30, 0, 0}));
    // Setting the date leaves the tick count alone, so an interval being measured is not
    // disturbed.
    EXPECT_EQ(manual.tickCount(), 5u);
}

TEST(ManualClock, SleepsFromSeveralThreadsAllCount) {
    ManualClock manual;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] { for (int i = 0; i < 1000; ++i) manual.sleep(3); });
    for (auto& t : threads) t.join();
    // 4 threads x 1000 sleeps x 3 ms; an update lost between threads would make the total smaller.
    EXPECT_EQ(manual.tickCount(), 12'000u);
    EXPECT_EQ(manual.sleptMilliseconds(), 12'000u);
}

TEST(RealClock, TicksAndDateAreSane) {
    RealClock& clock = realClock();
    const std::uint32_t before = clock.tickCount();
    clock.sleep(20);
    EXPECT_GE(clock.tickCount() - before, 20u);
    DateTime now = clock.now();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.dayOfWeek >= 0 && now.dayOfWeek <= 6);
    EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
}

} // namespace
} // namespace pexora::platform
