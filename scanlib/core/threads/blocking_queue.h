// An unbounded queue between two workers of a scan job: the producer never blocks, the consumer
// waits for an element in short steps and gives up at the first step after its stop signal is
// raised, so a stop reaches a waiting worker well within 600 ms. The number of block buffers in
// circulation bounds the queue.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/sync.h"
#include "scanlib/core/threads/stop_signal.h"

namespace pexora::scanlib {

template <typename T>
class BlockingQueue {
public:
    static constexpr std::uint32_t kWaitStepMs = 100;

    void push(T element) {
        std::lock_guard lock(mutex_);
        elements_.push_back(std::move(element));
        items_.release();
        // Under the lock, so that a consumer that detaches its wake-up may then let it go.
        if (wake_) wake_->set();
    }

    // The front element when one is there, without waiting.
    std::optional<T> tryPop() {
        if (!items_.tryAcquire()) return std::nullopt;
        std::lock_guard lock(mutex_);
        T front = std::move(elements_.front());
        elements_.pop_front();
        return front;
    }

    // Also sets wake on every push, so that one consumer can wait on several queues at once.
    void wakeOnPush(platform::Event* wake) {
        std::lock_guard lock(mutex_);
        wake_ = wake;
    }

    // The front element, or nothing when the consumer was asked to stop before one came.
    std::optional<T> pop(const StopSignal& consumer) {
        for (;;) {
            if (consumer.stopRequested()) return std::nullopt;
            if (!items_.acquireFor(kWaitStepMs)) continue;
            std::lock_guard lock(mutex_);
            T front = std::move(elements_.front());
            elements_.pop_front();
            return front;
        }
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return elements_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<T> elements_;
    platform::Semaphore items_{0};
    platform::Event* wake_ = nullptr;
};

} // namespace pexora::scanlib
