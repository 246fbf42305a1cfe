#include "scanlib/core/exposure/spline_table.h"

#include <algorithm>
#include <cmath>

namespace pexora::scanlib {

namespace {
// A knot interval of zero width would divide by zero; it counts as this width instead.
constexpr double kZeroWidth = 1e-7;
double width(double a, double b) {
    const double h = b - a;
    return h == 0.0 ? kZeroWidth : h;
}
} // namespace

std::uint32_t truncU32(double v) {
    if (!(v > 0.0)) return 0;  // negative, zero or not a number
    if (v >= kSplineTop) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}

void SplineTable::build(std::span<const double> xs, std::span<const double> ys) {
    count_ = std::min({xs.size(), ys.size(), kMaxSplineKnots});
    const std::size_t n = count_;
    std::copy_n(xs.begin(), n, xs_.begin());
    std::copy_n(ys.begin(), n, ys_.begin());
    ascending_ = std::is_sorted(xs_.begin(), xs_.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < 2) {
        slope_.fill(0.0);
        return;
    }
    slope_[0] = (ys_[1] - ys_[0]) / width(xs_[0], xs_[1]);
    slope_[n - 1] = (ys_[n - 1] - ys_[n - 2]) / width(xs_[n - 2], xs_[n - 1]);
    for (std::size_t i = 1; i + 1 < n; ++i) slope_[i] = (ys_[i + 1] - ys_[i - 1]) / width(xs_[i - 1], xs_[i + 1]);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double h = width(xs_[i], xs_[i + 1]);
        const double s = (ys_[i + 1] - ys_[i]) / h;
        const double u = slope_[i] + slope_[i + 1] - 2.0 * s;
        second_[i] = (s - slope_[i] - u) / h;
        third_[i] = u / (h * h);
    }
}

std::size_t SplineTable::segmentOf(double x) const {
    const std::size_t n = count_;
    if (ascending_) {
        // The first segment with x[i] <= x < x[i+1] is the one before the first knot above x.
        const auto* end = xs_.data() + n;
        const std::size_t j = static_cast<std::size_t>(std::upper_bound(xs_.data(), end, x) - xs_.data());
        return j == 0 || j >= n ? n : j - 1;
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (xs_[i] <= x && x < xs_[i + 1]) return i;
    return n;
}

double SplineTable::eval(double x) const {
    const std::size_t n = count_;
    if (n == 0) return 0.0;
    if (x <= xs_[0]) return ys_[0];
    if (x >= xs_[n - 1]) return std::min(ys_[n - 1], kSplineTop);
    const std::size_t i = segmentOf(x);
    if (i >= n) return 0.0;  // x is not a number
    const double t = x - xs_[i];
    const double v = ((third_[i] * t + second_[i]) * t + slope_[i]) * t + ys_[i];
    return std::clamp(v, 0.0, kSplineTop);
}

} // namespace pexora::scanlib
