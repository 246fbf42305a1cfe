/*
 * Checks an event and a counting semaphore, first alone on one thread and then with several
 * threads blocked on them. An auto-reset event hands each signal to one waiter, while a manual one
 * stays open until reset. The semaphore hands out permits up to a fixed maximum. The threaded
 * tests count the threads that got through in an atomic and join them before the final checks.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pexora::platform {
namespace {

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    Event event(Event::Reset::Auto);
    // A timeout of 0 asks without blocking.
    EXPECT_FALSE(event.wait(0));
    event.set();
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.isSet()); // taken by the waiter
    EXPECT_FALSE(event.wait(10));

    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { if (event.wait(5000)) ++woken; });
    // An auto-reset event remembers one signal at most, so two sets in a row could release a
    // single thread and leave another to run into its 5 second timeout. Waiting until the count
    // has gone up makes sure each signal was taken before the next.
    for (int i = 0; i < 3; ++i) {
        event.set();
        while (woken.load() < i + 1) std::this_thread::yield();
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_FALSE(event.isSet());
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset) {
    Event event(Event::Reset::Manual);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] { if (event.wait()) ++woken; });
    // No need to wait until the threads are blocked: the event stays set, so a thread that arrives
    // late passes as well.
    event.set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 4);
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.isSet());
    event.reset();
    EXPECT_FALSE(event.wait(5));

    Event initiallySet(Event::Reset::Manual, true);
    EXPECT_TRUE(initiallySet.wait(0));
}

TEST(Semaphore, CountsAcquiresAndRefusesReleasesPastTheMaximum) {
    Semaphore sem(1, 3);
    EXPECT_TRUE(sem.tryAcquire());
    EXPECT_FALSE(sem.tryAcquire());
    EXPECT_FALSE(sem.acquireFor(10));

    long previous = -1;
    // previous receives the count before the release, here 0 because the one permit was taken
    // above.
    EXPECT_TRUE(sem.release(2, &previous));
    EXPECT_EQ(previous, 0);
    // A release that would pass the maximum is refused as a whole, so the count stays at 2 and is
    // not topped up to 3.
    EXPECT_FALSE(sem.release(2)); // would make 4 > 3
    EXPECT_FALSE(sem.release(0));
    EXPECT_FALSE(sem.release(-1));
    EXPECT_EQ(sem.count(), 2);
    EXPECT_TRUE(sem.release(1, &previous));
    EXPECT_EQ(previous, 2);
    EXPECT_EQ(sem.count(), 3);

    Semaphore clamped(10, 2); // the initial count never exceeds the maximum
    EXPECT_EQ(clamped.count(), 2);
}

TEST(Semaphore, ReleaseOfManyWakesThatManyWaiters) {
    Semaphore sem(0, 8);
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 5; ++i)
        workers.emplace_back([&] { sem.acquire(); ++done; });
    // Three permits for five workers let three pass; the other two stay blocked until release(2),
    // without which the joins would never return.
    EXPECT_TRUE(sem.release(3));
    while (done.load() < 3) std::this_thread::yield();
    // A worker counts itself after acquiring, so done at 3 means that the three permits are used
    // up.
    EXPECT_EQ(sem.count(), 0);
    EXPECT_TRUE(sem.release(2));
    for (auto& t : workers) t.join();
    EXPECT_EQ(done.load(), 5);
    EXPECT_EQ(sem.count(), 0);
}

TEST(Semaphore, GuardsASharedCounterAsALock) {
    // One permit with a maximum of one makes a lock: acquire() takes it and release() gives it
    // back.
    Semaphore lock(1, 1);
    long counter = 0; // guarded by the semaphore, not atomic on purpose
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                lock.acquire();
                ++counter;
                lock.release();
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads x 2000 rounds; two threads inside at the same time could lose an increment and end
    // below 8000.
    EXPECT_EQ(counter, 8000);
}

} // namespace
} // namespace pexora::platform
