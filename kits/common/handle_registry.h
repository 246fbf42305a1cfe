// The engines a kit has handed out. Every entry point looks its handle up here first, so a
// stale or foreign handle is refused instead of being dereferenced.
#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace pexora::kits {

template <class Engine>
class HandleRegistry {
public:
    // Takes ownership; the engine's address is the handle.
    void* add(std::unique_ptr<Engine> engine) {
        std::lock_guard lock(mutex_);
        void* handle = engine.get();
        engines_.emplace(handle, std::move(engine));
        return handle;
    }

    bool remove(void* handle) {
        std::lock_guard lock(mutex_);
        return engines_.erase(handle) != 0;
    }

    // The engine behind a live handle, or null. One engine is driven by one thread at a time.
    Engine* find(void* handle) const {
        std::lock_guard lock(mutex_);
        auto it = engines_.find(handle);
        return it == engines_.end() ? nullptr : it->second.get();
    }

private:
    mutable std::mutex mutex_;
    std::map<void*, std::unique_ptr<Engine>> engines_;
};

}  // namespace pexora::kits
