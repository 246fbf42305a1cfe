/*
 * Turns gamma values, the sRGB formula and sampled ICC curves into tables with one output per
 * 16-bit input, so that applying a curve is a single lookup. The direction is settled when a table
 * is built: an inverse table already holds inverse values. Sampled curves are thinned to a few
 * dozen points, joined by a cubic spline and evaluated at each table index. Inversion swaps the
 * roles of position and entry before the same spline step.
 */
#include "colour/core/tone_curve.h"

#include <algorithm>
#include <cmath>

namespace pexora::colour {
namespace {

// One entry for each uint16_t value, so a full table needs no interpolation or bounds handling at
// lookup.
constexpr std::size_t kTableSize = 65536;

// A zero-width interval would divide by zero; it is given a tiny width instead.
double width(double d) { return d == 0.0 ? 1e-7 : d; }

// Adding 0.5 before truncation rounds to nearest. With an exponent of zero or more the result
// stays within 0 to 65535, so the cast is in range.
std::uint16_t gammaValue(std::uint16_t v, double exponent) {
    return static_cast<std::uint16_t>(std::trunc(std::pow(v / 65535.0, exponent) * 65535.0 + 0.5));
}

// A count of 65536 sends forward and inverse to their table branch; gamma is then unused. The
// count is read before the vector is moved from.
CurveRecord tableRecord(std::vector<std::uint16_t> table) {
    CurveRecord c;
    c.count = static_cast<std::uint32_t>(table.size());
    c.gamma = -1.0;
    c.table = std::move(table);
    return c;
}

// The range is checked before the cast because converting an out-of-range double to an integer is
// undefined. Spline overshoot is clamped here, and fractions are dropped, not rounded.
std::uint16_t toEntry(double v) {
    const double t = std::trunc(v);
    if (!(t >= 0.0)) return 0;          // also a NaN from a degenerate spline
    if (t >= 65536.0) return 65535;
    return static_cast<std::uint16_t>(t);
}

// Needs at least one point, with x non-decreasing.
CurveRecord fromPoints(std::vector<double>& xs, std::vector<double>& ys) {
    std::vector<std::uint16_t> table(kTableSize, 0);
    if (xs.size() == 1) {
        // A curve with one distinct point is constant.
        std::fill(table.begin(), table.end(), toEntry(ys[0]));
        return tableRecord(std::move(table));
    }
    Spline spline;
    spline.init(xs, ys);
    for (std::size_t j = 0; j < kTableSize; ++j) table[j] = toEntry(spline(static_cast<double>(j)));
    return tableRecord(std::move(table));
}

// Limits the spline to about 64 points, since each of the 65536 evaluations searches them
// linearly. 63 entries are all used; 256 entries give step 8 and 32 samples.
std::size_t sampleStep(std::size_t n) { return n >= 64 ? n >> 5 : 1; }

} // namespace

bool Spline::init(std::span<const double> xs, std::span<const double> ys) {
    clear();
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return false;
    x_.assign(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n));
    A_.assign(n, 0.0);
    B_.assign(n, 0.0);
    C_.assign(n, 0.0);
    D_.assign(n, 0.0);
    A_[0] = ys[0];
    if (n == 1) return true;

    // Slopes are one-sided at the two ends and taken across both neighbours inside.
    std::vector<double> m(n);
    m[0] = (ys[1] - ys[0]) / width(xs[1] - xs[0]);
    m[n - 1] = (ys[n - 1] - ys[n - 2]) / width(xs[n - 1] - xs[n - 2]);
    for (std::size_t k = 1; k + 1 < n; ++k) m[k] = (ys[k + 1] - ys[k - 1]) / width(xs[k + 1] - xs[k - 1]);

    // Each segment is a cubic in t = x - x_[k] that meets both end values and both end slopes.
    // Points (0,0), (1,1), (2,4) have slopes 1, 2, 3; the first segment gets C = -1 and D = 1, so
    // t = 1 yields 1 - 1 + 1 = 1.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double h = width(xs[k + 1] - xs[k]);
        const double s = (ys[k + 1] - ys[k]) / h;
        A_[k] = ys[k];
        B_[k] = m[k];
        C_[k] = (3.0 * s - 2.0 * m[k] - m[k + 1]) / h;
        D_[k] = (m[k] + m[k + 1] - 2.0 * s) / (h * h);
    }
    A_[n - 1] = ys[n - 1];
    B_[n - 1] = m[n - 1];
    return true;
}

// Holds the end values outside the points. The half-open test means a zero-width interval never
// matches, so its huge slope is not evaluated there.
double Spline::operator()(double x) const {
    const std::size_t n = x_.size();
    if (n == 0) return 0.0;
    if (x <= x_[0]) return A_[0];
    if (x >= x_[n - 1]) return A_[n - 1];
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (x_[k] <= x && x < x_[k + 1]) {
            const double t = x - x_[k];
            return ((D_[k] * t + C_[k]) * t + B_[k]) * t + A_[k];
        }
    }
    return A_[n - 1];
}

void Spline::clear() {
    x_.clear();
    A_.clear();
    B_.clear();
    C_.clear();
    D_.clear();
}

std::uint16_t CurveRecord::forward(std::uint16_t v) const {
    if (count == 0) return v;
    if (count == 1) return gammaValue(v, gamma);
    return v < table.size() ? table[v] : v;
}

// The table branch equals that of forward, because a table is built for one direction; only the
// gamma branch inverts.
std::uint16_t CurveRecord::inverse(std::uint16_t v) const {
    if (count == 0) return v;
    if (count == 1) return gammaValue(v, 1.0 / gamma);
    return v < table.size() ? table[v] : v;
}

CurveRecord gammaCurveTable(double gamma, CurveDirection direction) {
    CurveRecord g;
    g.count = 1;
    g.gamma = gamma;
    std::vector<std::uint16_t> table(kTableSize);
    for (std::size_t v = 0; v < kTableSize; ++v) {
        const auto x = static_cast<std::uint16_t>(v);
        table[v] = direction == CurveDirection::Forward ? g.forward(x) : g.inverse(x);
    }
    return tableRecord(std::move(table));
}

CurveRecord srgbCurveTable(CurveDirection direction) {
    std::vector<std::uint16_t> table(kTableSize);
    for (std::size_t v = 0; v < kTableSize; ++v) {
        const double x = static_cast<double>(v) / 65535.0;
        double y;
        if (direction == CurveDirection::Forward)
            y = x > 0.03928 ? std::pow((x + 0.055) * 0.9478672985781991, 2.4) : x * 0.07739938080495357;
        else
            y = x > 0.00304 ? std::pow(x, 1.0 / 2.4) * 1.055 - 0.055 : x * 12.92;
        table[v] = static_cast<std::uint16_t>(std::trunc(y * 65535.0 + 0.5));
    }
    return tableRecord(std::move(table));
}

CurveRecord forwardResampled(std::span<const std::uint16_t> entries) {
    const std::size_t n = entries.size();
    if (n < 2) return gammaCurveTable(1.0, CurveDirection::Forward);
    const std::size_t step = sampleStep(n);
    std::vector<double> xs, ys;
    for (std::size_t k = 0; k < n; k += step) {
        xs.push_back(static_cast<double>(k) / static_cast<double>(n - 1) * 65535.0);
        ys.push_back(entries[k]);
    }
    // The step can miss the last entry: with 256 entries sampling stops at 248, x = 63736, so the
    // end point is added to cover the range up to 65535.
    if (std::fabs(xs.back() - 65535.0) > 0.0001) {
        xs.push_back(65535.0);
        ys.push_back(entries[n - 1]);
    }
    return fromPoints(xs, ys);
}

CurveRecord inverseResampled(std::span<const std::uint16_t> entries) {
    const std::size_t n = entries.size();
    if (n < 2) return gammaCurveTable(1.0, CurveDirection::Inverse);
    // A falling curve is inverted as the mirror of a rising one: its points are taken from the
    // end, so that x rises along the points as the spline requires.
    const bool falling = entries[n - 1] < entries[0];
    const std::size_t step = sampleStep(n);
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < n; i += step) {
        const std::size_t k = falling ? n - 1 - i : i;
        const double x = entries[k];
        // Among equal neighbouring samples only the first is kept, so a flat stretch maps back to
        // the position where the walk entered it.
        if (!xs.empty() && x == xs.back()) continue;
        xs.push_back(x);
        ys.push_back(static_cast<double>(k) / static_cast<double>(n - 1) * 65535.0);
    }
    const std::size_t last = falling ? 0 : n - 1;
    // Ties the end of the walk to position 65535, or 0 for a falling curve, unless the samples
    // already reached 65535. If the last entry was sampled too, this repeats its x, and lookups at
    // or above it return the value added here.
    if (std::fabs(xs.back() - 65535.0) > 0.0001) {
        xs.push_back(entries[last]);
        ys.push_back(65535.0);
        if (falling) ys.back() = 0.0;
    }
    return fromPoints(xs, ys);
}

CurveRecord iccCurveTable(std::span<const std::uint16_t> entries, CurveDirection direction) {
    if (entries.empty()) return gammaCurveTable(1.0, direction);
    // The single entry is in 1/256 units: 512 means gamma 2.0.
    if (entries.size() == 1) return gammaCurveTable(entries[0] / 256.0, direction);
    return direction == CurveDirection::Forward ? forwardResampled(entries) : inverseResampled(entries);
}

} // namespace pexora::colour
