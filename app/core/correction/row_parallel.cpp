#include "app/core/correction/row_parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "app/core/image/image_buffer.h"

namespace pexora::core {
namespace {

std::atomic<int> gThreads{0};

} // namespace

void SetCorrectionThreads(int threads) { gThreads.store(std::max(threads, 0)); }

int CorrectionThreads() {
    const int set = gThreads.load();
    if (set > 0) return set;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void ForEachRowBlock(std::int64_t rows, const std::function<void(std::int64_t, std::int64_t)>& work) {
    if (rows <= 0) return;
    constexpr std::int64_t kMinRowsPerThread = 16;
    const std::int64_t threads = std::min<std::int64_t>(CorrectionThreads(), (rows + kMinRowsPerThread - 1) / kMinRowsPerThread);
    if (threads <= 1) {
        work(0, rows);
        return;
    }
    const std::int64_t block = (rows + threads - 1) / threads;
    std::vector<std::thread> pool;
    for (std::int64_t begin = block; begin < rows; begin += block)
        pool.emplace_back([&work, begin, end = std::min(rows, begin + block)] { work(begin, end); });
    work(0, std::min(rows, block));
    for (auto& t : pool) t.join();
}

bool ForEachRowPair(CImageBuffer& source, CImageBuffer& target,
                    const std::function<void(const std::uint8_t*, std::uint8_t*)>& work) {
    const std::int32_t height = target.GetHeight();
    if (source.GetHeight() != height) return false;
    if (source.IsContiguous() && target.IsContiguous()) {
        const std::uint8_t* from = source.GetBits();
        std::uint8_t* to = target.GetBits();
        auto rowOf = [height](const CImageBuffer& b, std::int64_t row) {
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
        if (!s || !t) return false;
        work(s, t);
    }
    return true;
}

} // namespace pexora::core
