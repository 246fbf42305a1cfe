/*
 * Keeps raw, non-owning pointers to workers under one mutex. abortAll() signals them with that
 * lock held, so an owner that unregisters its worker before destroying it waits until the
 * signalling is over.
 */
#include "scanlib/core/threads/worker_registry.h"

#include <algorithm>

namespace pexora::scanlib {

void WorkerRegistry::registerWorker(WorkerThread& worker) {
    std::lock_guard lock(mutex_);
    workers_.push_back(&worker);
}

void WorkerRegistry::unregisterWorker(WorkerThread& worker) {
    std::lock_guard lock(mutex_);
    std::erase(workers_, &worker);
}

void WorkerRegistry::abortAll() {
    std::lock_guard lock(mutex_);
    for (WorkerThread* worker : workers_) worker->requestStop();
    workers_.clear();
}

std::size_t WorkerRegistry::size() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

} // namespace pexora::scanlib
