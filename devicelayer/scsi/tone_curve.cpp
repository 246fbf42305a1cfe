/*
 * Converts seven measured points of one channel into a byte table indexed by percent of the first
 * reading. The readings become knots that never fall, each interval gets a secant and each knot a
 * slope, and an index between the end knots is evaluated on the cubic of its interval. Other
 * indexes take the first or last value directly.
 */
#include "devicelayer/scsi/tone_curve.h"

#include <algorithm>

namespace pexora::devicelayer::scsi {

namespace {
// Replaces a zero distance between equal knots, so secants and slopes stay finite.
constexpr double kZeroWidth = 1e-7;
double Width(double d) { return d == 0.0 ? kZeroWidth : d; }
} // namespace

ToneTable BuildToneTable(const std::array<TonePoint, 7>& points, int channel) {
    std::array<double, 7> x{};
    std::array<double, 7> y{};
    const double first = points[0].reading[channel];
    double largest = 100.0;
    for (std::size_t k = 0; k < 7; ++k) {
        x[k] = points[k].value;
        const double f = first == 0.0 ? 100.0 : points[k].reading[channel] * 100.0 / first;
        // Readings 50, 60, 55 give 100, 120, 110 percent; the running maximum keeps the third at
        // 120, which the interval search relies on.
        largest = std::max(largest, f);
        y[k] = largest;
    }

    std::array<double, 6> secant{};
    for (std::size_t k = 0; k < 6; ++k) secant[k] = (x[k + 1] - x[k]) / Width(y[k + 1] - y[k]);
    std::array<double, 7> slope{};
    slope[0] = secant[0];
    slope[6] = secant[5];
    for (std::size_t k = 1; k < 6; ++k) slope[k] = (x[k + 1] - x[k - 1]) / Width(y[k + 1] - y[k - 1]);

    ToneTable table;
    table.maxPercent = static_cast<std::uint8_t>(std::min(y[6], 255.0));
    for (int i = 0; i < 256; ++i) {
        const double v = i;
        double value;
        if (v <= y[0]) {
            value = x[0];
        } else if (v >= y[6]) {
            value = x[6];
        } else {
            // The half-open test passes over zero-width intervals, and v < y[6] ends the search by
            // k = 5.
            std::size_t k = 0;
            while (!(y[k] <= v && v < y[k + 1])) ++k;
            const double d = Width(y[k + 1] - y[k]);
            const double t = v - y[k];
            value = x[k] + slope[k] * t + ((3 * secant[k] - 2 * slope[k] - slope[k + 1]) / d) * t * t +
                    ((slope[k] + slope[k + 1] - 2 * secant[k]) / (d * d)) * t * t * t;
            value = std::clamp(value, 0.0, 65535.0);
        }
        auto result = static_cast<std::int64_t>(value + 0.5);
        if (result < static_cast<std::int64_t>(x[0])) result = static_cast<std::int64_t>(x[0]);
        else if (result > static_cast<std::int64_t>(x[6])) result = static_cast<std::int64_t>(x[6]);
        table.entries[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(result, 0, 255));
    }
    return table;
}

} // namespace pexora::devicelayer::scsi
