// The correction engine on several threads gives what it gives on one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <random>

#include "app/core/core_context.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/correction/tone_table.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/image/image_buffer.h"

namespace pexora::core {
namespace {

// Corrects one fixed noise picture with a given thread count and storage and returns its pixel
// bytes, so that runs on several threads can be compared with a run on one. The other tests look
// at what lies beneath: the shared colour tables, and the pool behind ForEachRowBlock, which must
// keep its threads between calls and serve several callers at once.
std::vector<std::uint8_t> corrected(int threads, ImageStorage storage) {
    SetCorrectionThreads(threads);
    // The fixed seed gives every call the same picture; without it the results could not be
    // compared.
    std::mt19937 random(7);
    const std::int32_t w = 157, h = 203;
    CImageBuffer image;
    EXPECT_EQ(image.Create(storage, {w, h}, imagetype::kRgb16, false), 1);
    // A gradient with noise in the low four bits: at y = 2, i = 13 the base is 6 + 10 = 16, and
    // the noise makes it 16 to 31.
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t i = 0; i < w * 6; ++i) image.GetRow(y)[i] = static_cast<std::uint8_t>((y * 3 + i / 6 * 5) ^ (random() & 15));
    CCorrectParam p;
    p.selectiveColor[kRangeRed] = {30, -20, 10, 5};
    p.selectiveColor[kRangeCyan] = {-10, 20, 0, 0};
    ToneTable t;
    BuildBalanceTable(t, 20, -10, 0, 30, 5, 100);
    EXPECT_TRUE(ApplyToneTableToImage(&image, &image, t));
    EXPECT_TRUE(ApplyHslToImage(&image, &image, 20, 15, -5, false));
    EXPECT_TRUE(ApplySelectiveColorToImage(&image, p));
    EXPECT_TRUE(UnsharpMask({180, 15, 2, 16}, &image));
    std::vector<std::uint8_t> out;
    for (std::int32_t y = 0; y < h; ++y) out.insert(out.end(), image.GetRow(y), image.GetRow(y) + w * 6);
    // The thread count outlives this call, so it is set back for whatever runs next.
    SetCorrectionThreads(0);
    return out;
}

TEST(CorrectionThreads, ManyThreadsGiveWhatOneGives) {
    CoreContext context;
    const auto one = corrected(1, ImageStorage::Heap);
    EXPECT_EQ(corrected(4, ImageStorage::Heap), one);
    // The 203 rows divide by neither 3 nor 4, so the threads cannot all get equal shares.
    EXPECT_EQ(corrected(3, ImageStorage::Mapping), one);
    EXPECT_EQ(corrected(4, ImageStorage::TemporaryFile), one);
}

TEST(CorrectionThreads, TablesAreBuiltOnceWhoeverAsksFirst) {
    std::vector<std::thread> threads;
    std::vector<const LumaChromaTables*> seen(4);
    // Each thread writes its own element, so no lock is needed, and the index is captured by value
    // because the loop goes on changing it.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = &GetLumaChromaConverter() ? &BuildLumaChromaTables() : nullptr; });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
}

// The threads are started once and serve every later call: a worker that ran a block of one call
// runs blocks of later calls too (a thread started per call would see one call only).
TEST(CorrectionThreads, OnePoolServesEveryCall) {
    CoreContext context;
    context.rowPool().SetThreads(4);
    // Each thread counts in its own copy, which lives as long as the thread does.
    thread_local int callsSeen = 0;
    const auto caller = std::this_thread::get_id();
    std::atomic<int> mostCallsOnAWorker{0};
    for (int call = 0; call < 20; ++call) {
        std::atomic<bool> counted{false};
        ForEachRowBlock(64, [&](std::int64_t, std::int64_t) {
            // Gives the workers time to take blocks before the caller has done them all.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // At most one worker block counts per call, so several blocks of the same call cannot
            // pass for several calls.
            if (std::this_thread::get_id() == caller || counted.exchange(true)) return;
            const int seen = ++callsSeen;
            // Raises the maximum: a failed exchange reloads it, and the loop ends once it is no
            // longer below this thread's count.
            for (int most = mostCallsOnAWorker; seen > most && !mostCallsOnAWorker.compare_exchange_weak(most, seen);) {}
        });
    }
    EXPECT_GE(mostCallsOnAWorker.load(), 2);
}

// Calls from several threads at once share the one pool and each gets its own rows done.
TEST(CorrectionThreads, CallsFromSeveralThreadsShareThePool) {
    CoreContext context;
    context.rowPool().SetThreads(3);
    std::vector<std::vector<int>> marks(4, std::vector<int>(1000, 0));
    std::vector<std::thread> callers;
    for (auto& rows : marks)
        callers.emplace_back([&rows] {
            for (int repeat = 0; repeat < 10; ++repeat)
                ForEachRowBlock(1000, [&](std::int64_t begin, std::int64_t end) {
                    for (std::int64_t r = begin; r < end; ++r) ++rows[static_cast<std::size_t>(r)];
                });
        });
    for (auto& t : callers) t.join();
    // A row skipped in one repeat would end at 9, and one done twice at 11.
    for (const auto& rows : marks) EXPECT_EQ(std::count(rows.begin(), rows.end(), 10), 1000);
}

} // namespace
} // namespace pexora::core
