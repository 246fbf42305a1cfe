#include "app/core/correction/hue16.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace pexora::core {
namespace {

constexpr double kTurn = 6.283185307;  // the conversion's own full turn, a little short of 2 pi
constexpr double kHueSteps = 10430.219195825477;

// Vectors of doubles in the compiler's generic form; the same source serves both widths.
using TwoLanes = double __attribute__((vector_size(16)));
using FourLanes = double __attribute__((vector_size(32)));

// The angle of each (dr, db) in hue steps, by a series instead of the library: the arc tangent
// of the smaller over the larger difference, turned by 30 degrees into |u| <= tan 15 degrees,
// where the series up to u^15 / 15 leaves out less than u^17 / 17 < 1.2e-11; the octant then
// comes from the signs. With the rounding of some twenty operations the result lies within
// 2e-7 steps of the exact product. A chunk's last pairs that fill no vector are left alone.
template <typename Lanes>
[[gnu::always_inline]] inline void approximateSteps(const double* dr, const double* db, double* steps, std::size_t count) {
    constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(double);
    constexpr double kTan15 = 0.2679491924311227, kInverseRoot3 = 0.5773502691896257, kPi = std::numbers::pi;
    for (std::size_t i = 0; i + kLanes <= count; i += kLanes) {
        Lanes y, x;
        std::memcpy(&y, dr + i, sizeof y);
        std::memcpy(&x, db + i, sizeof x);
        const Lanes ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
        const auto steep = ay > ax;
        const Lanes t = (steep ? ax : ay) / (steep ? ay : ax);
        const auto turned = t > kTan15;
        const Lanes u = turned ? (t - kInverseRoot3) / (1 + t * kInverseRoot3) : t;
        const Lanes u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
        const Lanes low = (1 - u2 * (1.0 / 3)) + u4 * (1.0 / 5 - u2 * (1.0 / 7));
        const Lanes high = (1.0 / 9 - u2 * (1.0 / 11)) + u4 * (1.0 / 13 - u2 * (1.0 / 15));
        const Lanes unit = (turned ? Lanes{} + kPi / 6 : Lanes{}) + u * (low + u8 * high);
        const Lanes right = steep ? kPi / 2 - unit : unit;
        const Lanes upper = x < 0 ? kPi - right : right;
        const Lanes angle = y < 0 ? kTurn - upper : upper;  // as the exact way adds its turn
        const Lanes s = angle * kHueSteps;
        std::memcpy(steps + i, &s, sizeof s);
    }
}

// The hue from the approximate steps: their whole part wherever no whole number lies within
// kMargin (50 times the approximation's error), since the exact product then has the same
// whole part; otherwise, on the axes and for the pairs no vector took, the exact way.
void settleHues(const double* dr, const double* db, const double* steps, std::int32_t* hues, std::size_t count) {
    constexpr double kMargin = 1e-5;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = steps[i];
        if (dr[i] != 0 && db[i] != 0 && s >= kMargin && s < 65535) {  // false for NaN too
            const auto low = static_cast<std::int32_t>(s - kMargin), high = static_cast<std::int32_t>(s + kMargin);
            if (low == high) {
                hues[i] = low;
                continue;
            }
        }
        hues[i] = Hue16(dr[i], db[i]);
    }
}

template <typename Lanes>
[[gnu::always_inline]] inline void huesIn(const double* dr, const double* db, std::int32_t* hues, std::size_t count) {
    constexpr std::size_t kChunk = 64, kLanes = sizeof(Lanes) / sizeof(double);
    std::array<double, kChunk> steps;
    for (std::size_t first = 0; first < count; first += kChunk) {
        const std::size_t n = std::min(kChunk, count - first);
        std::fill(steps.begin() + static_cast<std::ptrdiff_t>(n / kLanes * kLanes), steps.end(), std::numeric_limits<double>::quiet_NaN());
        approximateSteps<Lanes>(dr + first, db + first, steps.data(), n);
        settleHues(dr + first, db + first, steps.data(), hues + first, n);
    }
}

void huesInTwoLanes(const double* dr, const double* db, std::int32_t* hues, std::size_t count) {
    huesIn<TwoLanes>(dr, db, hues, count);
}

[[gnu::target("avx2")]] void huesInFourLanes(const double* dr, const double* db, std::int32_t* hues, std::size_t count) {
    huesIn<FourLanes>(dr, db, hues, count);
}

bool hasFourLanes() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace

std::int32_t Hue16(double dr, double db) {
    double a = std::atan2(dr, db);
    if (a < 0) a += kTurn;
    return static_cast<std::int32_t>(a * kHueSteps);
}

bool Hues16(std::span<const double> dr, std::span<const double> db, std::span<std::int32_t> hues, HueLanes lanes) {
    const bool four = lanes == HueLanes::Four || (lanes == HueLanes::Widest && hasFourLanes());
    if (four && !hasFourLanes()) return false;
    const std::size_t count = std::min({dr.size(), db.size(), hues.size()});
    if (four) huesInFourLanes(dr.data(), db.data(), hues.data(), count);
    else huesInTwoLanes(dr.data(), db.data(), hues.data(), count);
    return true;
}

} // namespace pexora::core
