// Tone curves as 65536-entry tables, and the cubic spline that resamples sampled curves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pexora::colour {

// A cubic Hermite interpolant with finite-difference slopes through points with
// non-decreasing x.
class Spline {
public:
    // False when there are no points.
    bool init(std::span<const double> xs, std::span<const double> ys);
    double operator()(double x) const;
    void clear();
    std::size_t size() const { return x_.size(); }

private:
    std::vector<double> x_, A_, B_, C_, D_;
};

// A curve of a prepared side: count 0 identity, 1 a gamma curve, else a table of count entries.
struct CurveRecord {
    std::uint32_t count = 0;
    double gamma = -1.0;
    std::vector<std::uint16_t> table;

    std::uint16_t forward(std::uint16_t v) const;
    std::uint16_t inverse(std::uint16_t v) const;
};

enum class CurveDirection { Forward, Inverse };

// Tables of 65536 entries (count 65536, gamma -1).
CurveRecord gammaCurveTable(double gamma, CurveDirection direction);
CurveRecord srgbCurveTable(CurveDirection direction);
// Device value to linear value through a sampled curve of two or more entries.
CurveRecord forwardResampled(std::span<const std::uint16_t> entries);
// Linear value to device value: the inverse of a sampled curve.
CurveRecord inverseResampled(std::span<const std::uint16_t> entries);

// The table of one ICC curve tag (0 entries: gamma 1; 1 entry: u8Fixed8 gamma; else sampled).
CurveRecord iccCurveTable(std::span<const std::uint16_t> entries, CurveDirection direction);

} // namespace pexora::colour
