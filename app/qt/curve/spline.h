// The natural cubic spline of the tone curves: slopes at the control points from the
// first-derivative form of the spline's equations, solved by Gauss-Jordan elimination without
// pivoting (the system is diagonally dominant for points in strictly increasing x), Hermite
// evaluation between points, and the 256-entry curve table sampled from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pexora::qt {

// A control point of a tone curve in curve space (0..255 both ways).
struct CurvePointXY {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const CurvePointXY&, const CurvePointXY&) = default;
};

using CurveTable = std::array<std::int32_t, 256>;

// Slope k_j at each point; the points need x strictly increasing and at least two of them.
std::vector<double> SplineSlopes(std::span<const CurvePointXY> points);

// The spline's value at x inside the points' span, before any rounding: cubic Hermite on the
// first segment with x_i <= x <= x_i+1.
double EvalSpline(std::span<const CurvePointXY> points, std::span<const double> slopes, double x);

// The curve table: y_0 below the first point, the spline truncated toward zero and limited to
// 0..255 from the first to the last point, y_n-1 from the last point on. Exactly the two points
// (0,0) and (255,255) give the identity without evaluating. Fewer than two points: a single
// point gives its level everywhere, none the identity.
CurveTable CurveTableFromPoints(std::span<const CurvePointXY> points);

} // namespace pexora::qt
