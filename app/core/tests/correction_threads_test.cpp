// The correction engine on several threads gives what it gives on one.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/correction/tone_table.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/image/image_buffer.h"

namespace pexora::core {
namespace {

std::vector<std::uint8_t> corrected(int threads, ImageStorage storage) {
    SetCorrectionThreads(threads);
    std::mt19937 random(7);
    const std::int32_t w = 157, h = 203;
    CImageBuffer image;
    EXPECT_EQ(image.Create(storage, {w, h}, imagetype::kRgb16, false), 1);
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
    SetCorrectionThreads(0);
    return out;
}

TEST(CorrectionThreads, ManyThreadsGiveWhatOneGives) {
    const auto one = corrected(1, ImageStorage::Heap);
    EXPECT_EQ(corrected(4, ImageStorage::Heap), one);
    EXPECT_EQ(corrected(3, ImageStorage::Mapping), one);
    EXPECT_EQ(corrected(4, ImageStorage::TemporaryFile), one);
}

TEST(CorrectionThreads, TablesAreBuiltOnceWhoeverAsksFirst) {
    std::vector<std::thread> threads;
    std::vector<const LumaChromaTables*> seen(4);
    for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = &GetLumaChromaConverter() ? &BuildLumaChromaTables() : nullptr; });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
}

} // namespace
} // namespace pexora::core
