// How many of the library's worker threads exist in the process right now, counted by their
// thread name (the sanitizers' own threads do not count).
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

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

} // namespace pexora::scanlib::fixtures
