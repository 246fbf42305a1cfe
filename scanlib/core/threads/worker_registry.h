// The workers that run at the moment, so that any of them (or the controller) can stop all.
// Lock order: the registry's lock, then a worker's stop flag.
#pragma once

#include <mutex>
#include <vector>

#include "scanlib/core/threads/worker_thread.h"

namespace pexora::scanlib {

class WorkerRegistry {
public:
    void registerWorker(WorkerThread& worker);
    // Removes every entry of the worker; harmless when abortAll() already removed it.
    void unregisterWorker(WorkerThread& worker);
    // Asks every registered worker (and so its job) to stop and empties the registry.
    void abortAll();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<WorkerThread*> workers_;
};

// Registers a worker for a scope: the life pattern of every worker of the library.
class RegisteredWorker {
public:
    RegisteredWorker(WorkerRegistry& registry, WorkerThread& worker)
        : registry_(registry), worker_(worker) {
        registry_.registerWorker(worker_);
    }
    ~RegisteredWorker() { registry_.unregisterWorker(worker_); }
    RegisteredWorker(const RegisteredWorker&) = delete;
    RegisteredWorker& operator=(const RegisteredWorker&) = delete;

private:
    WorkerRegistry& registry_;
    WorkerThread& worker_;
};

} // namespace pexora::scanlib
