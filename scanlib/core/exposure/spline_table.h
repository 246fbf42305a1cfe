// The interpolating cubic spline every tone curve and every stretched table is built on: a
// piecewise cubic Hermite curve through a knot list whose slopes come from the neighbouring
// knots. One SplineTable holds one spline; each job (or each curve builder) owns its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pexora::scanlib {

inline constexpr std::size_t kMaxSplineKnots = 256;
inline constexpr double kSplineTop = 4294967295.0;

// low when v < low, high when v > high, else v.
constexpr std::uint32_t clampU32(std::uint32_t v, std::uint32_t low, std::uint32_t high) {
    return v < low ? low : v > high ? high : v;
}

// trunc(v) as an unsigned 32-bit value: 0 for a negative value or not a number, 4294967295 above.
std::uint32_t truncU32(double v);

class SplineTable {
public:
    // Fills the coefficients for the knots (xs ascending); at most kMaxSplineKnots knots are used.
    void build(std::span<const double> xs, std::span<const double> ys);
    // The spline at x: y[0] up to the first knot, y[n-1] (at most 4294967295) from the last knot
    // on, else the segment's cubic limited to 0..4294967295; 0 for x not a number.
    double eval(double x) const;
    std::size_t knots() const { return count_; }
    // Slope at knot i, for readers that check the spline against another implementation.
    double slope(std::size_t i) const { return slope_[i]; }

private:
    std::size_t segmentOf(double x) const;

    std::size_t count_ = 0;
    bool ascending_ = true;
    std::array<double, kMaxSplineKnots> xs_{}, ys_{};
    std::array<double, kMaxSplineKnots> slope_{}, second_{}, third_{};
};

} // namespace pexora::scanlib
