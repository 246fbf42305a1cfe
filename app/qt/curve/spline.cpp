/*
 * Turns control points into a lookup table in two stages. SplineSlopes solves one linear equation
 * per point for the curve's slopes, and EvalSpline blends the levels and slopes of the two points
 * around x. CurveTableFromPoints runs both and fills all 256 entries, handling the inputs that
 * need no spline itself. The functions share no state, so slopes must come from the same points
 * they are evaluated with.
 */
#include "app/qt/curve/spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pexora::qt {

std::vector<double> SplineSlopes(std::span<const CurvePointXY> points) {
    const std::size_t n = points.size();
    if (n < 2) return std::vector<double>(n, 0.0);
    const std::size_t width = n + 1;  // n coefficients and the right-hand side
    std::vector<double> rows(n * width, 0.0);
    auto at = [&](std::size_t row, std::size_t column) -> double& { return rows[row * width + column]; };
    auto x = [&](std::size_t j) { return static_cast<double>(points[j].x); };
    auto y = [&](std::size_t j) { return static_cast<double>(points[j].y); };
    auto h = [&](std::size_t j) { return x(j) - x(j - 1); };

    // The end rows make the second derivative zero there. For (0,0) and (255,255) the rows are
    // 2/255, 1/255 | 3/255 and 1/255, 2/255 | 3/255, which give slopes 1 and 1.
    at(0, 0) = 2 / h(1);
    at(0, 1) = 1 / h(1);
    at(0, n) = 3 * (y(1) - y(0)) / (h(1) * h(1));
    for (std::size_t j = 1; j + 1 < n; ++j) {
        at(j, j - 1) = 1 / h(j);
        at(j, j) = 2 / h(j) + 2 / h(j + 1);
        at(j, j + 1) = 1 / h(j + 1);
        at(j, n) = 3 * ((y(j + 1) - y(j)) / (h(j + 1) * h(j + 1)) + (y(j) - y(j - 1)) / (h(j) * h(j)));
    }
    at(n - 1, n - 2) = 1 / h(n - 1);
    at(n - 1, n - 1) = 2 / h(n - 1);
    at(n - 1, n) = 3 * (y(n - 1) - y(n - 2)) / (h(n - 1) * h(n - 1));

    // Gauss-Jordan in column order, no pivoting.
    for (std::size_t i = 0; i < n; ++i) {
        // Copied first, because the division below overwrites this cell before it reaches the
        // right-hand side.
        const double diagonal = at(i, i);
        for (std::size_t c = 0; c < width; ++c) at(i, c) /= diagonal;
        for (std::size_t r = 0; r < n; ++r) {
            if (r == i) continue;
            const double factor = at(r, i);
            if (factor == 0) continue;
            for (std::size_t c = 0; c < width; ++c) at(r, c) -= at(i, c) * factor;
        }
    }
    std::vector<double> slopes(n);
    for (std::size_t j = 0; j < n; ++j) slopes[j] = at(j, n);
    return slopes;
}

double EvalSpline(std::span<const CurvePointXY> points, std::span<const double> slopes, double x) {
    if (points.empty()) return x;
    if (points.size() == 1 || x <= points.front().x) return points.front().y;
    if (x >= points.back().x) return points.back().y;
    // The search stops at the last segment at the latest, so points[i + 1] exists.
    std::size_t i = 0;
    while (i + 2 < points.size() && x > points[i + 1].x) ++i;
    const double xi = points[i].x, xj = points[i + 1].x;
    const double yi = points[i].y, yj = points[i + 1].y;
    const double h = xj - xi;
    // t falls from 1 to 0 across the segment while s rises from 0 to 1, so each end yields exactly
    // its own point's level.
    const double t = (xj - x) / h;
    const double s = (x - xi) / h;
    return t * t * (3 - 2 * t) * yi + t * t * (1 - t) * h * slopes[i] + s * s * (3 - 2 * s) * yj -
           s * s * (1 - s) * h * slopes[i + 1];
}

CurveTable CurveTableFromPoints(std::span<const CurvePointXY> points) {
    CurveTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::int32_t>(i);
    if (points.empty()) return table;
    // Evaluated, this line could come out as 99.999 at 100 and be truncated to 99.
    if (points.size() == 2 && points[0] == CurvePointXY{0, 0} && points[1] == CurvePointXY{255, 255}) return table;

    const std::vector<double> slopes = SplineSlopes(points);
    // Clamped because both serve as table indices. With a single point they are equal, the middle
    // loop is empty and the outer two cover the table.
    const std::int32_t first = std::clamp(points.front().x, 0, 255);
    const std::int32_t last = std::clamp(points.back().x, 0, 255);
    for (std::int32_t i = 0; i < first; ++i) table[static_cast<std::size_t>(i)] = points.front().y;
    for (std::int32_t i = first; i < last; ++i) {
        const double value = std::trunc(EvalSpline(points, slopes, i));
        // Points that break the spline's precondition must not reach an integer as NaN.
        table[static_cast<std::size_t>(i)] = std::isnan(value) ? 0 : static_cast<std::int32_t>(std::clamp(value, 0.0, 255.0));
    }
    for (std::int32_t i = last; i < 256; ++i) table[static_cast<std::size_t>(i)] = points.back().y;
    return table;
}

} // namespace pexora::qt
