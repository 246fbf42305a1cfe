// Workers, the registry that stops them, the job's cancel token and the queue between workers.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "scanlib/core/threads/blocking_queue.h"
#include "scanlib/core/threads/tick_clock.h"
#include "scanlib/core/threads/worker_registry.h"
#include "scanlib/core/threads/worker_thread.h"
#include "live_workers.h"

namespace pexora::scanlib {
namespace {

using Clock = std::chrono::steady_clock;

// A worker that consumes a queue until it is stopped; records how long the stop took to arrive.
struct Consumer {
    BlockingQueue<int>* queue = nullptr;
    std::atomic<int> consumed{0};
    std::atomic<bool> ended{false};
};

void consume(WorkerThread& self, void* argument) {
    auto& consumer = *static_cast<Consumer*>(argument);
    while (auto element = consumer.queue->pop(self)) consumer.consumed += *element;
    consumer.ended = true;
}

TEST(WorkerThread, RunsOnlyAfterResumeAndKeepsItsPriorityCode) {
    std::atomic<int> runs{0};
    WorkerThread worker;
    worker.setPriority(7);
    EXPECT_EQ(worker.priority(), 7);
    ASSERT_EQ(worker.start([](WorkerThread&, void* a) { ++*static_cast<std::atomic<int>*>(a); }, &runs), 0);
    EXPECT_EQ(worker.start([](WorkerThread&, void*) {}, nullptr), -1) << "a worker starts once";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runs.load(), 0) << "a started worker is held until resumed";
    worker.resume();
    worker.join();
    EXPECT_EQ(runs.load(), 1);
}

TEST(WorkerThread, NeverStartedOrNeverResumedWorkersEndQuietly) {
    WorkerThread idle;
    idle.resume();
    idle.join();
    EXPECT_TRUE(idle.sleep(0));

    std::atomic<int> runs{0};
    {
        WorkerThread held;
        ASSERT_EQ(held.start([](WorkerThread&, void* a) { ++*static_cast<std::atomic<int>*>(a); }, &runs), 0);
    }  // destroyed without resume: the entry never runs
    EXPECT_EQ(runs.load(), 0);
}

TEST(WorkerRegistry, AbortAllStopsEveryWorkerAndEmptiesTheRegistry) {
    WorkerRegistry registry;
    std::vector<std::unique_ptr<WorkerThread>> workers;
    for (int i = 0; i < 3; ++i) {
        workers.push_back(std::make_unique<WorkerThread>());
        registry.registerWorker(*workers.back());
    }
    registry.abortAll();
    EXPECT_EQ(registry.size(), 0u);
    for (auto& worker : workers) {
        EXPECT_TRUE(worker->isStopRequested());
        registry.unregisterWorker(*worker);  // harmless after the abort
    }
    EXPECT_EQ(registry.size(), 0u);
}

TEST(WorkerRegistry, AWorkerOfTheJobStartedAfterAnAbortStillStops) {
    WorkerRegistry registry;
    auto job = JobCancelToken::create();
    WorkerThread reader(job);
    registry.registerWorker(reader);
    registry.abortAll();  // e.g. the host cancelled while the line worker was being set up

    BlockingQueue<int> queue;
    Consumer consumer{&queue};
    WorkerThread lineWorker(job);
    RegisteredWorker registration(registry, lineWorker);
    ASSERT_EQ(lineWorker.start(consume, &consumer), 0);
    lineWorker.resume();
    lineWorker.join();
    EXPECT_TRUE(consumer.ended.load());
    EXPECT_TRUE(lineWorker.isStopRequested());

    WorkerThread otherJob(JobCancelToken::create());
    EXPECT_FALSE(otherJob.isStopRequested()) << "the abort belongs to its job only";
}

TEST(BlockingQueue, DeliversInOrderAcrossThreads) {
    BlockingQueue<int> queue;
    Consumer consumer{&queue};
    WorkerThread worker;
    ASSERT_EQ(worker.start(consume, &consumer), 0);
    worker.resume();
    for (int i = 1; i <= 100; ++i) queue.push(i);
    while (queue.size() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.requestStop();
    worker.join();
    EXPECT_EQ(consumer.consumed.load(), 5050);
}

TEST(BlockingQueue, AStopReachesEveryWaitingWorkerWithin600Ms) {
    WorkerRegistry registry;
    auto job = JobCancelToken::create();
    std::vector<std::unique_ptr<BlockingQueue<int>>> queues;
    std::vector<std::unique_ptr<Consumer>> consumers;
    std::vector<std::unique_ptr<WorkerThread>> workers;
    for (int i = 0; i < 4; ++i) {
        queues.push_back(std::make_unique<BlockingQueue<int>>());
        consumers.push_back(std::make_unique<Consumer>());
        consumers.back()->queue = queues.back().get();
        workers.push_back(std::make_unique<WorkerThread>(job));
        registry.registerWorker(*workers.back());
        ASSERT_EQ(workers.back()->start(consume, consumers.back().get()), 0);
    }
    for (auto& worker : workers) worker->resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // all of them are waiting now

    const auto stop = Clock::now();
    registry.abortAll();
    for (auto& worker : workers) worker->join();
    EXPECT_LT(Clock::now() - stop, std::chrono::milliseconds(600));
    for (auto& consumer : consumers) EXPECT_TRUE(consumer->ended.load());
}

TEST(PauseCancellable, PausesAtLeastOneTickAndEndsEarlyOnAStop) {
    platform::ManualClock clock;
    EXPECT_TRUE(pauseCancellable(clock, 0, nullptr));
    EXPECT_GE(clock.sleptMilliseconds(), kTickMilliseconds) << "a zero pause would make a polling loop spin";

    JobCancelToken token;
    token.cancel();
    const auto slept = clock.sleptMilliseconds();
    EXPECT_FALSE(pauseCancellable(clock, 3000, &token));
    EXPECT_EQ(clock.sleptMilliseconds(), slept);

    EXPECT_EQ(getTicks(clock), static_cast<std::uint32_t>(clock.tickCount() * 6 / 100));
    EXPECT_EQ(ticksToMilliseconds(180), 3000u);
}

TEST(WorkerThread, SleepOnARealClockWakesOnStop) {
    struct Sleeper {
        std::atomic<bool> finishedEarly{false};
    } sleeper;
    WorkerThread worker;
    ASSERT_EQ(worker.start([](WorkerThread& self, void* a) {
        static_cast<Sleeper*>(a)->finishedEarly = !self.sleep(10'000);
    }, &sleeper), 0);
    worker.resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto stop = Clock::now();
    worker.requestStop();
    worker.join();
    EXPECT_TRUE(sleeper.finishedEarly.load());
    EXPECT_LT(Clock::now() - stop, std::chrono::milliseconds(600));
}

// The count the road tests take after each action. A thread named like the library's workers
// stands in for a worker: one that leaves the listing a moment after the action returned (as a
// joined thread may still be listed for a moment) is not counted; one that stays is. The thread's
// stay starts when the action returns, so a busy machine that is slow to run the count does not
// see it gone before it was ever listed.
TEST(LiveWorkers, AWorkerThatLeavesTheListingWithinMomentsIsNotCountedOneThatStaysIs) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        std::chrono::milliseconds stay;  // how long the thread lives on after the action
        std::size_t counted;
    };
    for (const Case& c : {Case{"leaves the listing after 150 ms", 150ms, 0}, Case{"outlives the action", 10s, 1}}) {
        std::atomic<bool> named{false}, actionReturned{false}, release{false};
        std::thread lingering([&] {
            (void)::pthread_setname_np(::pthread_self(), kWorkerThreadName);
            named = true;
            while (!actionReturned && !release) std::this_thread::sleep_for(1ms);
            const auto until = Clock::now() + c.stay;
            while (!release && Clock::now() < until) std::this_thread::sleep_for(1ms);
        });
        while (!named) std::this_thread::yield();
        EXPECT_EQ(fixtures::liveWorkerThreads(), 1u) << c.what;
        actionReturned = true;
        EXPECT_EQ(fixtures::workersLeftAfterAction(), c.counted) << c.what;
        release = true;
        lingering.join();
    }
}

} // namespace
} // namespace pexora::scanlib
