// The restoration kit's memory pool: front-to-back grants, reuse, the entry limit and what a
// query grants.
#include <gtest/gtest.h>

#include <vector>

#include "scanlib/core/restoration/restoration_pool.h"

namespace pexora::scanlib {
namespace {

// Checks how RestorationPool divides a block that it knows only by address and size. Each test
// loads a fresh pool first, because load sets the range that allocate grants from, release takes
// back and query judges. Three of the tests load bare numbers as addresses, so the pool must do
// its bookkeeping without touching the memory.
constexpr std::uint32_t MiB = 1024 * 1024;

TEST(RestorationPool, GrantsFrontToBackAndIsWholeAgainOnceEverythingIsBack) {
    // The 16 spare bytes cover moving the start up to a multiple of 16, so 10 MiB stay free
    // wherever the vector lies.
    std::vector<unsigned char> block(10 * MiB + 16);
    const auto base = reinterpret_cast<std::uintptr_t>(block.data());
    RestorationPool pool;
    pool.load(base, block.size());
    const std::uintptr_t start = pool.allocate(1 * MiB).value();
    EXPECT_EQ(start % 16, 0u);
    EXPECT_LT(start - base, 16u);
    EXPECT_EQ(pool.allocate(2 * MiB), start + 1 * MiB);
    EXPECT_TRUE(pool.release(start));
    EXPECT_FALSE(pool.release(start)) << "released twice";
    EXPECT_TRUE(pool.release(start + 1 * MiB));
    EXPECT_EQ(pool.usedBytes(), 0u);
    EXPECT_GE(pool.freeBytes(), 10 * MiB);
}

TEST(RestorationPool, GrantsAreAlignedAndAReleasedEntryIsReused) {
    RestorationPool pool;
    pool.load(0x1003, 1000);  // an unaligned base moves up
    const auto a = pool.allocate(5).value();
    const auto b = pool.allocate(7).value();
    EXPECT_EQ(a, 0x1010u);
    EXPECT_EQ(b, 0x1020u);
    const auto c = pool.allocate(100).value();
    EXPECT_TRUE(pool.release(b));
    EXPECT_FALSE(pool.allocate(2000)) << "larger than anything";
    // This takes the tail, so the next request can only be met from b's place, where 7 bytes had
    // taken up 16.
    EXPECT_EQ(pool.allocate(static_cast<std::uint32_t>(pool.freeBytes())), c + 112) << "the rest of the tail";
    EXPECT_EQ(pool.allocate(16), b) << "fits into the released entry";
}

TEST(RestorationPool, TwentyEntriesPerLoadedState) {
    RestorationPool pool;
    pool.load(0x10000, 1 * MiB);
    for (int i = 0; i < RestorationPool::kMaxEntries; ++i) ASSERT_TRUE(pool.allocate(16)) << i;
    EXPECT_FALSE(pool.allocate(16));
}

TEST(RestorationPool, QueryGrantsMaximumPreferredOrWhatIsFreeButNeverBelowTheMinimum) {
    struct Case { std::uint64_t free; std::uint32_t minimum, preferred, maximum; std::optional<std::uint32_t> granted; };
    // The third row shows a reserve of 5 MiB: 8 free less 5 gives 3. It applies only once
    // preferred does not fit, since 6 MiB free still grants the preferred 4.
    const Case cases[] = {
        {20 * MiB, 1 * MiB, 4 * MiB, 8 * MiB, 8 * MiB},
        {6 * MiB, 1 * MiB, 4 * MiB, 8 * MiB, 4 * MiB},
        {8 * MiB, 1 * MiB, 20 * MiB, 40 * MiB, 3 * MiB},
        {7 * MiB, 4 * MiB, 20 * MiB, 40 * MiB, 4 * MiB},   // the reserve would cut below the minimum
        {3 * MiB, 1 * MiB, 20 * MiB, 40 * MiB, 1 * MiB},   // less free than the reserve: no wrap
        {MiB / 2, 1 * MiB, 20 * MiB, 40 * MiB, std::nullopt},
    };
    for (const Case& c : cases) {
        RestorationPool pool;
        pool.load(0x100000, c.free);
        EXPECT_EQ(pool.query(c.minimum, c.preferred, c.maximum), c.granted) << c.free;
        // The request is remembered even when it is refused, as in the last row.
        EXPECT_EQ(pool.lastMinimum(), c.minimum);
        EXPECT_EQ(pool.lastPreferred(), c.preferred);
    }
}

} // namespace
} // namespace pexora::scanlib
