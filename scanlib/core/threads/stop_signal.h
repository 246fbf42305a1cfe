// What a waiting thread asks to learn whether it should give up: the one question shared by the
// workers, the blocking queues and the cancellable sleeps.
#pragma once

#include <atomic>
#include <memory>

namespace pexora::scanlib {

class StopSignal {
public:
    virtual ~StopSignal() = default;
    virtual bool stopRequested() const = 0;
};

// The cancel flag of one scan job, shared by every worker of the job. Stopping any worker of the
// job cancels the job, so a worker that is started (or registered) after an abort stops at its
// first test instead of running on.
class JobCancelToken final : public StopSignal {
public:
    static std::shared_ptr<JobCancelToken> create() { return std::make_shared<JobCancelToken>(); }

    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    bool stopRequested() const override { return cancelled(); }

private:
    std::atomic<bool> cancelled_{false};
};

} // namespace pexora::scanlib
