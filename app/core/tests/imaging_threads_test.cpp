// The resize's product table is built on first use; threads that resize at the same time for the
// first time in the process all get the same, whole table. (Its own program, so that nothing has
// built the table before.)
#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

} // namespace
} // namespace pexora::core
