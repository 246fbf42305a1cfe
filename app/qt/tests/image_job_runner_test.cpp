// Image work off the receiving thread: results come back on that thread, only the newest one, and
// none after a cancel or once the runner is gone. The receiving thread is the test's own, running
// the posted calls from a queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/qt/image_job_runner.h"

namespace pexora::qt {
namespace {

using namespace std::chrono_literals;

// The receiving thread's queue of posted calls.
class CallQueue {
public:
    PostCall Poster() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        };
    }
    // Runs what has been posted until `until` holds or the time is up.
    template <typename Predicate>
    void RunUntil(Predicate until, std::chrono::milliseconds limit = 2000ms) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!until() && std::chrono::steady_clock::now() < deadline) {
            RunPosted();
            std::this_thread::sleep_for(1ms);
        }
    }
    void RunPosted() {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls) call();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

// An image the work only reads: a render of it is its pixels' sum.
using Image = std::vector<int>;
int Render(const std::shared_ptr<const Image>& image) {
    int sum = 0;
    for (int v : *image) sum += v;
    return sum;
}

TEST(ImageJobRunner, OnlyTheNewestResultComesBackOnTheReceivingThread) {
    CallQueue queue;
    std::vector<int> delivered;
    std::vector<std::thread::id> threads;
    std::atomic<bool> release{false};
    {
        ImageJobRunner<int> runner(queue.Poster());
        auto image = std::make_shared<const Image>(Image{1, 2, 3});
        // The first job holds the worker while three more are submitted; the middle two are
        // replaced before they start, and the first one's result is stale when it is done.
        runner.Submit([&, image] {
            while (!release) std::this_thread::sleep_for(1ms);
            return Render(image);
        }, [&](int& r) { delivered.push_back(r); threads.push_back(std::this_thread::get_id()); });
        for (int k = 1; k <= 3; ++k) {
            auto next = std::make_shared<const Image>(Image{k * 100});
            runner.Submit([next] { return Render(next); },
                          [&](int& r) { delivered.push_back(r); threads.push_back(std::this_thread::get_id()); });
        }
        release = true;
        queue.RunUntil([&] { return !delivered.empty(); });
        queue.RunUntil([] { return false; }, 100ms);   // anything late would arrive now
    }
    EXPECT_EQ(delivered, std::vector<int>{300});
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
}

TEST(ImageJobRunner, NothingArrivesAfterACancelOrOnceTheRunnerIsGone) {
    CallQueue queue;
    int delivered = 0;
    {
        ImageJobRunner<int> runner(queue.Poster());
        std::atomic<bool> started{false};
        runner.Submit([&] {
            started = true;
            std::this_thread::sleep_for(20ms);
            return 1;
        }, [&](int&) { ++delivered; });
        while (!started) std::this_thread::sleep_for(1ms);
        runner.Cancel();
        queue.RunUntil([] { return false; }, 100ms);
        EXPECT_EQ(delivered, 0) << "cancelled while it ran";

        runner.Submit([] { return 2; }, [&](int&) { ++delivered; });
        queue.RunUntil([&] { return delivered == 1; });
        EXPECT_EQ(delivered, 1);

        runner.Submit([] { return 3; }, [&](int&) { ++delivered; });
        std::this_thread::sleep_for(50ms);   // its result is posted, not yet run
    }
    queue.RunPosted();
    EXPECT_EQ(delivered, 1) << "a result posted before the runner went is dropped";
}

} // namespace
} // namespace pexora::qt
