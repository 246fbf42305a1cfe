// One worker thread of a scan job: created held, released by resume(), stopped cooperatively
// through its own stop flag and the job's cancel token, joined by its owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/sync.h"
#include "scanlib/core/threads/stop_signal.h"

namespace pexora::scanlib {

// Scheduling wish of a worker; any other code counts as normal. Best effort on Linux.
enum WorkerPriority : std::int32_t {
    kPriorityLowest = -1,
    kPriorityNormal = 0,
    kPriorityHighest = 1,
    kPriorityTimeCritical = 2,
};

// The name every worker thread of the library carries while it runs.
inline constexpr const char* kWorkerThreadName = "qfs-worker";

class WorkerThread final : public StopSignal {
public:
    using Entry = void (*)(WorkerThread& worker, void* argument);

    // job: the cancel token shared by the job's workers (a worker without one has only its own
    // stop flag); clock: the module's time, used by sleep().
    explicit WorkerThread(std::shared_ptr<JobCancelToken> job = nullptr,
                          platform::Clock& clock = platform::realClock());
    // Joins the thread; a thread that was never resumed ends without running its entry.
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Creates the thread, held until resume(). -1 when the thread cannot be created (or was
    // already started); then resume(), join() and sleep() do nothing.
    int start(Entry entry, void* argument);
    void resume();
    void join();

    // Pauses the calling thread (at least one tick), waking early on a stop request; only when
    // the worker's thread exists. False when stopped.
    bool sleep(std::uint32_t milliseconds);

    // Sets this worker's stop flag and cancels its job.
    void requestStop();
    bool isStopRequested() const;
    bool stopRequested() const override { return isStopRequested(); }

    void setPriority(std::int32_t code);
    std::int32_t priority() const { return priority_.load(); }
    Entry entry() const { return entry_; }
    void* argument() const { return argument_; }
    const std::shared_ptr<JobCancelToken>& job() const { return job_; }

private:
    void run();
    void applyPriority();

    std::atomic<bool> stopRequested_{false};
    std::shared_ptr<JobCancelToken> job_;
    platform::Clock& clock_;
    Entry entry_ = nullptr;
    void* argument_ = nullptr;
    std::atomic<std::int32_t> priority_{kPriorityNormal};
    platform::Event released_{platform::Event::Reset::Manual};
    std::atomic<bool> abandoned_{false};  // destroyed before resume: skip the entry
    bool launched_ = false;
    std::thread thread_;
};

} // namespace pexora::scanlib
