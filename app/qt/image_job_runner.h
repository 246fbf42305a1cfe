// Image work off the user-interface thread (renders of a corrected preview, thumbnails): a job
// works only on inputs it owns or shares read-only, so the user-interface thread may go on
// changing its own copies meanwhile. Each job carries the runner's generation number from the
// moment it was submitted; its result comes back to the receiving thread by a posted call and is
// dropped there when a newer job was submitted or the work was cancelled since, so an old result
// never overwrites a newer one. One worker thread; a job still waiting is replaced by a newer one.
// The runner knows no toolkit: the program posts with PostTo (worker_call.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pexora::qt {

// Puts a call on the receiving thread's queue, from any thread; that thread runs it later.
using PostCall = std::function<void(std::function<void()>)>;

template <typename Result>
class ImageJobRunner {
public:
    using Work = std::function<Result()>;
    using Done = std::function<void(Result&)>;

    // Submit, Cancel and the destructor belong to the receiving thread. A result is never
    // delivered after the runner is gone.
    explicit ImageJobRunner(PostCall post) : post_(std::move(post)), shared_(std::make_shared<Shared>()) {
        worker_ = std::thread([this] { Loop(); });
    }
    ~ImageJobRunner() {
        {
            std::lock_guard lock(shared_->mutex);
            stopping_ = true;
            shared_->alive = false;   // results already posted are dropped when they arrive
            pending_.reset();
        }
        wake_.notify_all();
        worker_.join();
    }
    ImageJobRunner(const ImageJobRunner&) = delete;
    ImageJobRunner& operator=(const ImageJobRunner&) = delete;

    // Queues the work (replacing a job that has not started) and returns its generation; done
    // gets the result unless something newer was submitted, or the work cancelled, first.
    std::uint64_t Submit(Work work, Done done) {
        std::uint64_t generation;
        {
            std::lock_guard lock(shared_->mutex);
            generation = ++shared_->generation;
            pending_ = Job{generation, std::move(work), std::move(done)};
        }
        wake_.notify_one();
        return generation;
    }
    // Drops the waiting job and every result not yet delivered.
    void Cancel() {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        pending_.reset();
    }

private:
    struct Job {
        std::uint64_t generation = 0;
        Work work;
        Done done;
    };
    // What a posted delivery checks; it may arrive after the runner is gone.
    struct Shared {
        std::mutex mutex;
        std::uint64_t generation = 0;
        bool alive = true;
        bool Current(std::uint64_t g) {
            std::lock_guard lock(mutex);
            return alive && g == generation;
        }
    };

    void Loop() {
        while (true) {
            Job job;
            {
                std::unique_lock lock(shared_->mutex);
                wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
                if (stopping_) return;
                job = std::move(*pending_);
                pending_.reset();
            }
            auto result = std::make_shared<Result>(job.work());
            if (!shared_->Current(job.generation)) continue;
            post_([shared = shared_, generation = job.generation, done = std::move(job.done), result] {
                if (shared->Current(generation)) done(*result);
            });
        }
    }

    PostCall post_;
    std::shared_ptr<Shared> shared_;
    std::condition_variable wake_;
    std::optional<Job> pending_;   // guarded by shared_->mutex
    bool stopping_ = false;        // guarded by shared_->mutex
    std::thread worker_;
};

} // namespace pexora::qt
