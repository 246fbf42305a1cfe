// How many of the library's worker threads exist in the process right now, counted by their
// thread name (the sanitizers' own threads do not count).
#pragma once

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "scanlib/core/threads/worker_thread.h"

namespace pexora::scanlib::fixtures {

inline std::size_t liveWorkerThreads() {
    std::size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            n += name == kWorkerThreadName;
        }
        ::closedir(dir);
    }
    return n;
}

// The workers still listed once the listing has had time to settle: a thread that was joined
// can stay in /proc/self/task for a moment after pthread_join returns, so a nonzero count is
// looked at again for up to two seconds. Only a worker that truly outlives its action stays.
inline std::size_t workersLeftAfterAction() {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    std::size_t n = liveWorkerThreads();
    while (n != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        n = liveWorkerThreads();
    }
    return n;
}

} // namespace pexora::scanlib::fixtures
