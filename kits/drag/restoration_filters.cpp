/*
 * Turns frame statistics into one lookup table per channel and smooths grain by averaging
 * neighbours of similar value. The two functions share no state and can run independently; in
 * both, level is clamped to 0..100 and level 0 reproduces the input. The tables are indexed by
 * sample value, while the smoother reads planar rows padded with context and writes them without
 * the padding.
 */
#include "kits/drag/restoration_filters.h"

#include <algorithm>
#include <cmath>

namespace pexora::kits::drag {

namespace {

constexpr double kEdgeLimit = 2.5;

double clampSample(double v, double maximum) { return std::clamp(v, 0.0, maximum); }

// Piecewise-linear map through (dark, grey, light) onto (low, mid, high), extended beyond both
// ends with the slope of the nearest piece.
struct ChannelMap {
    double dark, grey, light;
    double low, mid, high;

    double operator()(double v) const {
        if (light <= dark) return v;  // a flat channel carries no range to restore
        // A grey point outside the open range would give one piece no width or a negative one, so
        // a single straight line from dark to light replaces both.
        if (grey <= dark || grey >= light) return low + (v - dark) * (high - low) / (light - dark);
        // With (100, 400, 900) mapped onto (50, 500, 1000), 250 gives 50 + 150 * 450 / 300 = 275
        // and 650 gives 750. An input of 40 gives -40, which the caller clamps.
        if (v <= grey) return low + (v - dark) * (mid - low) / (grey - dark);
        return mid + (v - grey) * (high - mid) / (light - grey);
    }
};

}  // namespace

void buildColourTables(const FrameStatistics& stats, int bitsPerSample, int level,
                       std::span<std::uint16_t> lut) {
    // The statistics are on the 16-bit scale, the tables in the kit's bits: for 14 bits the scale
    // is 4 and each table has 16384 entries.
    const double scale = static_cast<double>(1 << (16 - bitsPerSample));
    const std::size_t entries = std::size_t{1} << bitsPerSample;
    const double maximum = static_cast<double>(entries - 1);
    const double blend = std::clamp(level, 0, 100) / 100.0;

    std::array<ChannelMap, kChannels> maps{};
    double low = maximum;
    double high = 0.0;
    for (int c = 0; c < kChannels; ++c) {
        auto& m = maps[c];
        m.dark = stats.percentiles[c][kDarkEntry] / scale;
        m.light = stats.percentiles[c][kLightEntry] / scale;
        m.grey = stats.grey[c] / scale;
        low = std::min(low, m.dark);
        high = std::max(high, m.light);
    }
    // The common grey: the mean of the grey points after a plain stretch onto [low, high].
    double mid = 0.0;
    // Needs the final low and high, hence a second loop. With the range 0..1000, a channel with
    // dark 200, grey 400 and light 700 adds 400; a flat channel adds its grey unstretched, which
    // avoids dividing by zero.
    for (const auto& m : maps)
        mid += m.light > m.dark ? low + (m.grey - m.dark) * (high - low) / (m.light - m.dark) : m.grey;
    mid /= kChannels;
    for (auto& m : maps) {
        m.low = low;
        m.mid = mid;
        m.high = high;
    }

    for (int c = 0; c < kChannels; ++c) {
        std::uint16_t* table = lut.data() + static_cast<std::size_t>(c) * entries;
        for (std::size_t v = 0; v < entries; ++v) {
            const double original = static_cast<double>(v);
            // Clamped before blending so that the blend starts from a value that can exist: 40
            // mapped to -40 counts as 0, and half strength gives 20 instead of 0.
            const double restored = clampSample(maps[c](original), maximum);
            const double value = std::floor(original + (restored - original) * blend + 0.5);
            table[v] = static_cast<std::uint16_t>(clampSample(value, maximum));
        }
    }
}

// in and out must not overlap, because later samples still read their original neighbours. The
// deviation is compared directly with sample differences, so it must be in the units of in.
void smoothGrain(const std::uint16_t* in, std::uint16_t* out, int rows, int columns,
                 const std::array<double, kChannels>& deviation, int level,
                 std::span<std::int32_t> scratch) {
    const int inColumns = columns + 2 * kGrainRadius;
    const auto inPlane = static_cast<std::size_t>(rows + 2 * kGrainRadius) * inColumns;
    const auto outPlane = static_cast<std::size_t>(rows) * columns;
    // The square root spreads the strength evenly over the level: the remaining grain falls
    // roughly in proportion to the level.
    const double blend = std::sqrt(std::clamp(level, 0, 100) / 100.0);
    const auto sums = scratch.first(static_cast<std::size_t>(columns));
    const auto counts = scratch.subspan(static_cast<std::size_t>(columns), static_cast<std::size_t>(columns));
    for (int c = 0; c < kChannels; ++c) {
        const std::uint16_t* src = in + c * inPlane;
        std::uint16_t* dst = out + c * outPlane;
        const int limit = static_cast<int>(std::floor(kEdgeLimit * deviation[c]));
        for (int y = 0; y < rows; ++y) {
            const std::uint16_t* centre =
                src + static_cast<std::size_t>(y + kGrainRadius) * inColumns + kGrainRadius;
            std::uint16_t* target = dst + static_cast<std::size_t>(y) * columns;
            // With a limit of 0 only equal neighbours would be averaged, so copying gives the same
            // result without the work. This happens for deviations below 0.4.
            if (blend == 0.0 || limit == 0) {
                std::copy_n(centre, columns, target);
                continue;
            }
            std::fill(sums.begin(), sums.end(), 0);
            std::fill(counts.begin(), counts.end(), 0);
            // One neighbour offset at a time across the whole row, so the loop vectorises.
            for (int dy = -kGrainRadius; dy <= kGrainRadius; ++dy) {
                for (int dx = -kGrainRadius; dx <= kGrainRadius; ++dx) {
                    const std::uint16_t* neighbours = centre + static_cast<std::ptrdiff_t>(dy) * inColumns + dx;
                    for (int x = 0; x < columns; ++x) {
                        // Adding limit folds the two-sided test into one unsigned comparison. With
                        // limit 9, a difference of 9 becomes 18 and passes, while -12 becomes -3,
                        // wraps to a huge value and fails.
                        const int n = neighbours[x];
                        // |n - v| <= limit
                        const int within = static_cast<unsigned>(n - centre[x] + limit) <= 2u * limit;
                        sums[static_cast<std::size_t>(x)] += within * n;
                        counts[static_cast<std::size_t>(x)] += within;
                    }
                }
            }
            for (int x = 0; x < columns; ++x) {
                const double v = centre[x];
                // The count is at least 1, since the centre sample always matches itself.
                const double mean = static_cast<double>(sums[static_cast<std::size_t>(x)]) /
                                    counts[static_cast<std::size_t>(x)];
                target[x] = static_cast<std::uint16_t>(std::floor(v + (mean - v) * blend + 0.5));
            }
        }
    }
}

}  // namespace pexora::kits::drag
