/*
 * Splits the rows of an image into blocks and runs them on a shared pool of worker threads. A call
 * queues one job, wakes the workers and then claims blocks itself through the same atomic counter,
 * so it makes progress even when no worker is free. It returns once the count of finished blocks,
 * kept under the job's mutex, reaches the total. The free functions find the pool through one
 * process-wide pointer set by a scope object; without a pool they run on the calling thread.
 */
#include "app/core/correction/row_parallel.h"

#include <algorithm>
#include <atomic>

#include "app/core/image/image_buffer.h"

namespace pexora::core {
namespace {

constexpr std::int64_t kMinRowsPerThread = 16;

std::atomic<RowThreadPool*> gCurrentPool{nullptr};

// hardware_concurrency may report 0 when the count is unknown.
int machineThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

} // namespace

// One call's blocks: claimed one at a time by whoever is free, the caller included.
struct RowThreadPool::Job {
    // Points at the caller's function, not a copy. This holds because the caller waits until every
    // block is done, and a worker arriving later finds no block to claim and never calls it.
    const std::function<void(std::int64_t, std::int64_t)>* work = nullptr;
    std::int64_t rows = 0, block = 0, count = 0;
    std::atomic<std::int64_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::int64_t done = 0;   // under mutex
};

RowThreadPool::RowThreadPool(int threads) : threads_(std::max(threads, 0)) {}

RowThreadPool::~RowThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void RowThreadPool::SetThreads(int threads) { threads_.store(std::max(threads, 0)); }

int RowThreadPool::Threads() const {
    const int set = threads_.load();
    return set > 0 ? set : machineThreads();
}

void RowThreadPool::RunBlocks(Job& job) {
    std::int64_t ran = 0;
    for (std::int64_t i = job.next.fetch_add(1); i < job.count; i = job.next.fetch_add(1)) {
        const std::int64_t begin = i * job.block;
        (*job.work)(begin, std::min(job.rows, begin + job.block));
        ++ran;
    }
    if (ran == 0) return;
    std::lock_guard lock(job.mutex);
    job.done += ran;
    if (job.done == job.count) job.finished.notify_all();
}

void RowThreadPool::WorkerLoop() {
    for (;;) {
        // Shared ownership keeps the job alive for a worker that picked it up just as the caller
        // finished and returned.
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                // Jobs whose blocks are all taken leave the queue.
                while (!jobs_.empty() && jobs_.front()->next.load() >= jobs_.front()->count) jobs_.pop_front();
                if (!jobs_.empty() || stopping_) break;
                wake_.wait(lock);
            }
            // An empty queue here means stopping_ is set; jobs that still have unclaimed blocks
            // are worked off before a thread ends.
            if (jobs_.empty()) return;
            job = jobs_.front();
        }
        RunBlocks(*job);
    }
}

void RowThreadPool::StartWorkers(int count) {
    // Under mutex_. Workers are kept once started; a lower thread count only shares work less.
    while (static_cast<int>(workers_.size()) < count) workers_.emplace_back([this] { WorkerLoop(); });
}

void RowThreadPool::ForEachRowBlock(std::int64_t rows, const std::function<void(std::int64_t, std::int64_t)>& work) {
    if (rows <= 0) return;
    // Allows one thread for every 16 rows begun. With 40 rows and 8 threads set, 3 take part: a
    // block is 14 rows and the ranges start at 0, 14 and 28, the last ending at 40.
    const std::int64_t threads = std::min<std::int64_t>(Threads(), (rows + kMinRowsPerThread - 1) / kMinRowsPerThread);
    if (threads <= 1) {
        work(0, rows);
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = &work;
    job->rows = rows;
    job->block = (rows + threads - 1) / threads;
    job->count = (rows + job->block - 1) / job->block;
    {
        std::lock_guard lock(mutex_);
        StartWorkers(static_cast<int>(threads) - 1);
        jobs_.push_back(job);
    }
    wake_.notify_all();
    RunBlocks(*job);
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done == job->count; });
}

RowThreadPool* CurrentRowPool() { return gCurrentPool.load(); }

// Scopes must end in the reverse order of their start, or the wrong pool is put back. The pool is
// not owned and must outlive the scope.
ScopedRowPool::ScopedRowPool(RowThreadPool& pool) : previous_(gCurrentPool.exchange(&pool)) {}

ScopedRowPool::~ScopedRowPool() { gCurrentPool.store(previous_); }

void SetCorrectionThreads(int threads) {
    if (RowThreadPool* pool = CurrentRowPool()) pool->SetThreads(threads);
}

int CorrectionThreads() {
    const RowThreadPool* pool = CurrentRowPool();
    return pool ? pool->Threads() : 1;
}

void ForEachRowBlock(std::int64_t rows, const std::function<void(std::int64_t, std::int64_t)>& work) {
    if (RowThreadPool* pool = CurrentRowPool()) pool->ForEachRowBlock(rows, work);
    else if (rows > 0) work(0, rows);
}

bool ForEachRowPair(CImageBuffer& source, CImageBuffer& target,
                    const std::function<void(const std::uint8_t*, std::uint8_t*)>& work) {
    const std::int32_t height = target.GetHeight();
    if (source.GetHeight() != height) return false;
    if (source.IsContiguous() && target.IsContiguous()) {
        const std::uint8_t* from = source.GetBits();
        std::uint8_t* to = target.GetBits();
        auto rowOf = [height](const CImageBuffer& b, std::int64_t row) {
            // Turns a picture row counted from the top into its stored place: with 100 rows stored
            // bottom-up, row 0 is stored row 99. Each buffer uses its own direction, so the two
            // may differ.
            return static_cast<std::uint64_t>(b.IsBottomUp() ? height - 1 - row : row) * b.GetRowBytes();
        };
        ForEachRowBlock(height, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t row = begin; row < end; ++row) work(from + rowOf(source, row), to + rowOf(target, row));
        });
        return true;
    }
    for (std::int32_t row = 0; row < height; ++row) {
        const std::uint8_t* s = source.GetRow(row);
        std::uint8_t* t = target.GetRow(row);
        // A pointer may have moved with the target's access when both are one buffer.
        if (&source == &target) s = t;
        // Rows before this one have already been worked when this gives up.
        if (!s || !t) return false;
        work(s, t);
    }
    return true;
}

} // namespace pexora::core
