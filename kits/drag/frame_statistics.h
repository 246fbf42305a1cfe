// What the statistics pass learns about a frame and how it is kept in the one-channel 16-bit
// statistics image between the two passes.
//
// Statistics image, kStatisticsWidth x kStatisticsHeight samples:
//   rows 0-2  channel c's percentile table: sample i is the value below which i/255 of the
//             channel's samples lie (16-bit scale);
//   row 3     [0..2] grey points (the channels' medians), [3..5] grain deviation per channel
//             in 1/8 of a 16-bit step, [6] resolution of the measured image, [7] layout version.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace pexora::kits::drag {

inline constexpr int kStatisticsWidth = 256;
inline constexpr int kStatisticsHeight = 4;
inline constexpr int kStatisticsSamples = kStatisticsWidth * kStatisticsHeight;
inline constexpr int kChannels = 3;
inline constexpr std::uint16_t kLayoutVersion = 1;
// Histogram bins per channel: one per possible sample value.
inline constexpr std::size_t kHistogramBins = 65536;

struct FrameStatistics {
    std::array<std::array<std::uint16_t, kStatisticsWidth>, kChannels> percentiles{};
    std::array<std::uint16_t, kChannels> grey{};
    std::array<double, kChannels> grain16{};  // deviation of the grain in 16-bit steps
    std::uint16_t resolution = 0;
};

void encodeStatistics(const FrameStatistics& stats, std::span<std::uint16_t> image);
// nullopt for an image that was not written by this layout.
std::optional<FrameStatistics> decodeStatistics(std::span<const std::uint16_t> image);

// Accumulates planar rows of the measured image. The histograms live in memory the caller
// provides (the kit's pool): kChannels x kHistogramBins counts each.
class StatisticsAccumulator {
public:
    StatisticsAccumulator(std::span<std::uint32_t> values, std::span<std::uint32_t> differences,
                          int bitsPerSample);

    void clear();
    // rows x columns samples per channel, channel c at c x rows x columns.
    void addRows(const std::uint16_t* planar, int rows, int columns);
    FrameStatistics result(std::uint16_t resolution) const;

private:
    std::span<std::uint32_t> values_;
    std::span<std::uint32_t> differences_;
    int shiftTo16_;
};

}  // namespace pexora::kits::drag
