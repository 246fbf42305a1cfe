// Division by multiplication gives what integer division gives, over the ranges the corrections
// use: every divisor of the unsharp mask's kernels and of the 8-bit colours with the dividends on
// and about each multiple, and the 16-bit colours' divisors and dividends at random and on
// multiples, where a reciprocal that comes out a hair short would lose one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "app/core/correction/exact_division.h"

namespace pexora::core {
namespace {

constexpr std::int64_t kFloorDividends = std::int64_t{1} << 28;

TEST(ExactDivision, FloorDivisorOverEveryKernelTotal) {
    std::mt19937_64 random(28);
    for (std::int64_t d = 16; d < 4096; ++d) {
        const FloorDivisor divide(d);
        const auto check = [&](std::int64_t n) {
            if (n < 0 || n >= kFloorDividends) return;
            ASSERT_EQ(divide(static_cast<std::uint32_t>(n)), n / d) << n << " / " << d;
        };
        check(kFloorDividends - 1);
        for (int i = 0; i < 64; ++i) {
            const std::int64_t multiple = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(kFloorDividends / d)) * d;
            for (std::int64_t n : {multiple - 1, multiple, multiple + 1, multiple + d - 1}) check(n);
        }
    }
}

TEST(ExactDivision, TruncatingDivisorOverEveryByteDivisor) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 17;
    for (std::int64_t d = 1; d < 256; ++d) {
        const TruncatingDivisor divide = kByteDivisors[static_cast<std::size_t>(d)];
        ASSERT_EQ(divide.reciprocal, TruncatingDivisor(d).reciprocal);
        for (std::int64_t q = -kLimit / d - 1; q <= kLimit / d + 1; ++q)
            for (const std::int64_t n : {q * d - 1, q * d, q * d + 1}) {
                if (n <= -kLimit || n >= kLimit) continue;
                ASSERT_EQ(divide(n), n / d) << n << " / " << d;
            }
    }
}

TEST(ExactDivision, TruncatingDivisorOverSixteenBitColours) {
    std::mt19937_64 random(35);
    const auto below = [&](std::int64_t limit) { return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(limit)); };
    for (int i = 0; i < 300000; ++i) {
        const std::int64_t d = 1 + below(std::int64_t{1} << 17);
        const TruncatingDivisor divide(d);
        const std::int64_t sign = i % 2 ? 1 : -1;
        const std::int64_t any = sign * below(std::int64_t{1} << 35);
        const std::int64_t multiple = sign * below((std::int64_t{1} << 35) / d) * d;
        for (const std::int64_t n : {any, multiple, multiple - 1, multiple + 1}) ASSERT_EQ(divide(n), n / d) << n << " / " << d;
    }
}

} // namespace
} // namespace pexora::core
