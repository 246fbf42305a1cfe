// Integer division by a divisor that serves many dividends, as a multiplication: the corrections
// divide once or more for every pixel, and a division instruction costs many multiplications.
// Each form is exact over the range it names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pexora::core {

// floor(n / d) for 0 <= n < 2^28 and 2^4 <= d < 2^12 (a blur's weighted sums and weight totals),
// by a multiplication and a shift: with m = floor(2^40 / d) + 1 the product n m / 2^40 overshoots
// n / d by less than n / 2^40, which stays below the 1 / d between n / d and the next whole number
// while n d < 2^40; and n m stays below 2^64.
class FloorDivisor {
public:
    explicit FloorDivisor(std::int64_t d) : factor_((std::uint64_t{1} << 40) / static_cast<std::uint64_t>(d) + 1) {}
    std::int32_t operator()(std::uint32_t n) const { return static_cast<std::int32_t>((n * factor_) >> 40); }

private:
    std::uint64_t factor_;
};

// n / d rounded toward zero, as C++ divides integers, for |n| < 2^39 and d > 0: the product with
// a reciprocal of d made larger by a factor between 1 + 2^-41 and 1 + 2^-39. A whole quotient q
// then comes out a little beyond q, never short of it; a fraction's product moves by less than
// |n / d| 2^-39, which stays below the 1 / d between it and the next whole number.
struct TruncatingDivisor {
    static constexpr double Reciprocal(std::int64_t d) { return 1.0 / static_cast<double>(d) * (1 + 0x1p-40); }
    constexpr TruncatingDivisor() : TruncatingDivisor(1) {}
    explicit constexpr TruncatingDivisor(std::int64_t d) : reciprocal(Reciprocal(d)) {}
    std::int64_t operator()(std::int64_t n) const { return static_cast<std::int64_t>(static_cast<double>(n) * reciprocal); }
    double reciprocal;
};

// The truncating divisors 1..255, made once (index 0 holds 1's).
inline constexpr std::array<TruncatingDivisor, 256> kByteDivisors = [] {
    std::array<TruncatingDivisor, 256> divisors;
    for (std::size_t d = 1; d < divisors.size(); ++d) divisors[d] = TruncatingDivisor(static_cast<std::int64_t>(d));
    return divisors;
}();

} // namespace pexora::core
