/*
 * Counts sample values and second differences per channel in histograms, then reduces them to
 * percentile tables, grey points and grain deviations. A run goes clear(), addRows() once or more,
 * then result(); the caller's histogram memory is the state these calls share. encodeStatistics()
 * packs the outcome into a small 16-bit image, and decodeStatistics() reads it back or refuses it.
 */
#include "kits/drag/frame_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pexora::kits::drag {

namespace {

constexpr int kGreyRow = 3;
constexpr int kGreyColumn = 0;
constexpr int kGrainColumn = 3;
constexpr int kResolutionColumn = 6;
constexpr int kVersionColumn = 7;
constexpr double kGrainScale = 8.0;

// Value at a given rank of a histogram.
std::size_t valueAtRank(std::span<const std::uint32_t> bins, std::uint64_t rank) {
    std::uint64_t seen = 0;
    for (std::size_t v = 0; v < bins.size(); ++v) {
        seen += bins[v];
        // rank counts from zero, hence the strict comparison. With bins {2, 0, 3}, rank 1 gives
        // value 0 (2 > 1) and rank 2 moves on to value 2 (5 > 2).
        if (seen > rank) return v;
    }
    return bins.size() - 1;
}

std::uint64_t total(std::span<const std::uint32_t> bins) {
    std::uint64_t sum = 0;
    for (auto count : bins) sum += count;
    return sum;
}

}  // namespace

void encodeStatistics(const FrameStatistics& stats, std::span<std::uint16_t> image) {
    std::fill(image.begin(), image.end(), std::uint16_t{0});
    for (int c = 0; c < kChannels; ++c)
        std::copy(stats.percentiles[c].begin(), stats.percentiles[c].end(),
                  image.begin() + c * kStatisticsWidth);
    std::uint16_t* row = image.data() + kGreyRow * kStatisticsWidth;
    for (int c = 0; c < kChannels; ++c) {
        row[kGreyColumn + c] = stats.grey[c];
        // Rounds to the nearest eighth: 1.3 becomes 10.4, is stored as 10 and decodes to 1.25. The
        // clamp precedes the cast because converting an out-of-range double to an integer is
        // undefined.
        const double grain = std::floor(stats.grain16[c] * kGrainScale + 0.5);
        row[kGrainColumn + c] = static_cast<std::uint16_t>(std::clamp(grain, 0.0, 65535.0));
    }
    row[kResolutionColumn] = stats.resolution;
    row[kVersionColumn] = kLayoutVersion;
}

std::optional<FrameStatistics> decodeStatistics(std::span<const std::uint16_t> image) {
    if (image.size() < static_cast<std::size_t>(kStatisticsSamples)) return std::nullopt;
    const std::uint16_t* row = image.data() + kGreyRow * kStatisticsWidth;
    if (row[kVersionColumn] != kLayoutVersion) return std::nullopt;
    FrameStatistics stats;
    for (int c = 0; c < kChannels; ++c) {
        std::copy_n(image.begin() + c * kStatisticsWidth, kStatisticsWidth,
                    stats.percentiles[c].begin());
        // A table must not fall: the restoration maps through it.
        if (!std::is_sorted(stats.percentiles[c].begin(), stats.percentiles[c].end()))
            return std::nullopt;
        stats.grey[c] = row[kGreyColumn + c];
        stats.grain16[c] = row[kGrainColumn + c] / kGrainScale;
    }
    stats.resolution = row[kResolutionColumn];
    return stats;
}

StatisticsAccumulator::StatisticsAccumulator(std::span<std::uint32_t> values,
                                             std::span<std::uint32_t> differences,
                                             int bitsPerSample)
    : values_(values), differences_(differences), shiftTo16_(16 - bitsPerSample) {}

// The constructor only stores the spans, so counts from an earlier frame stay in them until this
// runs.
void StatisticsAccumulator::clear() {
    std::fill(values_.begin(), values_.end(), 0u);
    std::fill(differences_.begin(), differences_.end(), 0u);
}

// Calls add up, and differences stay within one row, so the way a frame is split into strips does
// not change the counts.
void StatisticsAccumulator::addRows(const std::uint16_t* planar, int rows, int columns) {
    const auto plane = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    for (int c = 0; c < kChannels; ++c) {
        std::uint32_t* values = values_.data() + c * kHistogramBins;
        std::uint32_t* differences = differences_.data() + c * kHistogramBins;
        for (int r = 0; r < rows; ++r) {
            const std::uint16_t* row = planar + c * plane + static_cast<std::size_t>(r) * columns;
            for (int x = 0; x < columns; ++x) ++values[row[x]];
            // Grain: the second difference along the row; flat areas dominate its median.
            for (int x = 1; x + 1 < columns; ++x) {
                // Can reach 131070 for 16-bit samples, so large results share the last bin.
                // Samples 100, 103, 100 give 6; a linear ramp gives 0.
                const int d = std::abs(2 * row[x] - row[x - 1] - row[x + 1]);
                ++differences[std::min<std::size_t>(static_cast<std::size_t>(d), kHistogramBins - 1)];
            }
        }
    }
}

FrameStatistics StatisticsAccumulator::result(std::uint16_t resolution) const {
    FrameStatistics stats;
    stats.resolution = resolution;
    for (int c = 0; c < kChannels; ++c) {
        const auto values = values_.subspan(c * kHistogramBins, kHistogramBins);
        const std::uint64_t count = total(values);
        for (int i = 0; i < kStatisticsWidth; ++i) {
            // Entry 0 takes the smallest sample and entry 255 the largest; +127 rounds to the
            // nearest rank. With 1001 samples, entry 128 takes rank 128127 / 255 = 502. Ranks
            // never fall as i grows, which gives the sorted table decodeStatistics() insists on.
            const std::uint64_t rank =
                count == 0 ? 0 : (static_cast<std::uint64_t>(i) * (count - 1) + 127) / 255;
            const std::size_t v = count == 0 ? 0 : valueAtRank(values, rank);
            stats.percentiles[c][i] = static_cast<std::uint16_t>(v << shiftTo16_);
        }
        stats.grey[c] = stats.percentiles[c][kStatisticsWidth / 2];

        const auto differences = differences_.subspan(c * kHistogramBins, kHistogramBins);
        const std::uint64_t n = total(differences);
        // Rows under three columns yield no differences: the deviation stays 0, and n - 1 below
        // would wrap around.
        if (n == 0) continue;
        // For independent grain of deviation s, 2v(x) - v(x-1) - v(x+1) has deviation
        // s * sqrt(6); a normal deviation is 1.4826 x the median absolute value.
        const double median = static_cast<double>(valueAtRank(differences, (n - 1) / 2));
        // In 14-bit data a median of 6 means 3.63 steps, times 4 = 14.53 steps on the 16-bit
        // scale.
        stats.grain16[c] = median * 1.4826 / std::sqrt(6.0) * static_cast<double>(1 << shiftTo16_);
    }
    return stats;
}

}  // namespace pexora::kits::drag
