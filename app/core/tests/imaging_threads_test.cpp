// The resize's product table is built on first use; threads that resize at the same time for the
// first time in the process all get the same, whole table (its own program, so that nothing has
// built the table before); a resize made in strips on several threads equals one on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "app/core/core_context.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/imaging/dib_bitmap.h"

namespace pexora::core {
namespace {

TEST(ImagingThreads, FirstResizesOnSeveralThreadsAgree) {
    CDibBitmap source;
    ASSERT_EQ(source.Create({31, 17}, 24), 1);
    for (std::size_t i = 0; i < 17 * source.GetRowBytes(); ++i) source.GetBits()[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<CDibBitmap> results(6);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&source, &result] { result.ResizeBicubic(source, {0, 0, 77, 40}, {0, 0, 31, 17}); });
    for (auto& t : threads) t.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result.HasBits());
        EXPECT_TRUE(std::equal(result.GetBits(), result.GetBits() + 40 * result.GetRowBytes(), results[0].GetBits()));
    }
}

// A resize large enough to be made in several strips gives the same bits on several threads as
// on one.
TEST(ImagingThreads, ResizeOnSeveralThreadsEqualsOneThread) {
    CDibBitmap source;
    ASSERT_EQ(source.Create({500, 3000}, 24), 1);
    for (std::size_t i = 0; i < 3000 * source.GetRowBytes(); ++i) source.GetBits()[i] = static_cast<std::uint8_t>(i * 13 + i / 1500);
    CDibBitmap one, several;
    CoreContext context;
    SetCorrectionThreads(1);
    ASSERT_EQ(one.ResizeBicubic(source, {0, 0, 1100, 40}, {0, 0, 500, 3000}), 1);
    SetCorrectionThreads(4);
    ASSERT_EQ(several.ResizeBicubic(source, {0, 0, 1100, 40}, {0, 0, 500, 3000}), 1);
    SetCorrectionThreads(0);
    EXPECT_TRUE(std::equal(one.GetBits(), one.GetBits() + 40 * one.GetRowBytes(), several.GetBits()));
}

} // namespace
} // namespace pexora::core
