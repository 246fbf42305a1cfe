// Rows of an image worked on several threads, behind one helper. Every row is independent, so
// the result is the same whatever the number of threads; tests and benchmarks can force one.
// The threads are one pool that the core context owns: they are started once, when the first
// piece of work is shared, and serve every later call (also calls from several threads at once).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pexora::core {

class CImageBuffer;

class RowThreadPool {
public:
    // threads: 0 as many as the machine has, 1 the calling thread only.
    explicit RowThreadPool(int threads = 0);
    ~RowThreadPool();   // ends and joins the workers
    RowThreadPool(const RowThreadPool&) = delete;
    RowThreadPool& operator=(const RowThreadPool&) = delete;

    void SetThreads(int threads);
    // The threads a piece of work is shared among, the caller's included.
    int Threads() const;
    // Calls work(begin, end) over consecutive blocks of [0, rows); the caller works too and
    // returns when every block is done.
    void ForEachRowBlock(std::int64_t rows, const std::function<void(std::int64_t begin, std::int64_t end)>& work);

private:
    struct Job;
    void StartWorkers(int count);
    void WorkerLoop();
    static void RunBlocks(Job& job);

    std::atomic<int> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

// The pool the core's row helpers use: the one the live core context put in (the one made last),
// else none, and the work stays on the calling thread.
RowThreadPool* CurrentRowPool();
// Puts a pool in force until the scope ends (then the previous one again).
class ScopedRowPool {
public:
    explicit ScopedRowPool(RowThreadPool& pool);
    ~ScopedRowPool();
    ScopedRowPool(const ScopedRowPool&) = delete;
    ScopedRowPool& operator=(const ScopedRowPool&) = delete;

private:
    RowThreadPool* previous_;
};

// The current pool's thread count; without a pool SetCorrectionThreads does nothing and
// CorrectionThreads() is 1.
void SetCorrectionThreads(int threads);
int CorrectionThreads();

// Calls work(begin, end) over consecutive blocks of [0, rows), on the current pool's threads.
void ForEachRowBlock(std::int64_t rows, const std::function<void(std::int64_t begin, std::int64_t end)>& work);

// Hands work(source row, target row) every picture row of two buffers of one height, from the
// top. Buffers that both lie in one piece are worked in parallel; windowed ones one row at a
// time. False when a row cannot be reached.
bool ForEachRowPair(CImageBuffer& source, CImageBuffer& target,
                    const std::function<void(const std::uint8_t* source, std::uint8_t* target)>& work);

} // namespace pexora::core
