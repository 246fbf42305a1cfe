#include "scanlib/core/threads/worker_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

#include "scanlib/core/threads/tick_clock.h"

namespace pexora::scanlib {

WorkerThread::WorkerThread(std::shared_ptr<JobCancelToken> job, platform::Clock& clock)
    : job_(std::move(job)), clock_(clock) {}

WorkerThread::~WorkerThread() {
    if (thread_.joinable()) {
        abandoned_.store(true);
        released_.set();
        thread_.join();
    }
}

int WorkerThread::start(Entry entry, void* argument) {
    if (launched_ || !entry) return -1;
    entry_ = entry;
    argument_ = argument;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return -1;
    }
    launched_ = true;
    return 0;
}

void WorkerThread::run() {
    // Named, so that a look at the process shows the library's workers (and tests can count them).
    (void)::pthread_setname_np(::pthread_self(), kWorkerThreadName);
    released_.wait();
    if (abandoned_.load()) return;
    applyPriority();
    entry_(*this, argument_);
}

void WorkerThread::resume() {
    if (launched_) released_.set();
}

void WorkerThread::join() {
    if (!thread_.joinable()) return;
    released_.set();  // a held thread would otherwise never end
    thread_.join();
}

bool WorkerThread::sleep(std::uint32_t milliseconds) {
    if (!launched_) return !isStopRequested();
    return pauseCancellable(clock_, milliseconds, this);
}

void WorkerThread::requestStop() {
    stopRequested_.store(true, std::memory_order_release);
    if (job_) job_->cancel();
}

bool WorkerThread::isStopRequested() const {
    return stopRequested_.load(std::memory_order_acquire) || (job_ && job_->cancelled());
}

void WorkerThread::setPriority(std::int32_t code) {
    priority_.store(code);
}

// Runs on the worker itself: lowering a thread's priority is allowed to everyone, raising it
// needs privileges, so a refused change leaves the thread at normal priority.
void WorkerThread::applyPriority() {
    int nice = 0;
    switch (priority_.load()) {
    case kPriorityLowest: nice = 10; break;
    case kPriorityHighest: nice = -5; break;
    case kPriorityTimeCritical: nice = -10; break;
    default: return;
    }
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, nice);
}

} // namespace pexora::scanlib
