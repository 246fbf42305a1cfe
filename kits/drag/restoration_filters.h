// The two corrections of the restoration pass, on planar rows in the kit's bits per sample.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kits/drag/frame_statistics.h"

namespace pexora::kits::drag {

// Faded dyes shrink some channels' ranges and shift their mid-tones. Each channel is mapped
// piecewise linearly from its own dark point, grey point and light point onto a range common
// to all channels (the widest dark-to-light range, and the mean of the stretched grey points),
// and the result is blended with the original by level / 100.
// lut receives kChannels tables of 2^bits entries each.
void buildColourTables(const FrameStatistics& stats, int bitsPerSample, int level,
                       std::span<std::uint16_t> lut);

// Percentile-table entries used as the dark and light points (about 0.4 % and 99.6 %).
inline constexpr int kDarkEntry = 1;
inline constexpr int kLightEntry = kStatisticsWidth - 2;

// Radius of the grain smoother; the rows and columns of context it needs on each side.
inline constexpr int kGrainRadius = 2;

// Edge-preserving grain smoother: each sample becomes the mean of the neighbours within
// kGrainRadius whose difference from it is at most 2.5 grain deviations, blended with the
// original by sqrt(level / 100). Differences across an edge exceed the limit, so edges stay
// put.
// in: (rows + 2r) x (columns + 2r) per channel, planar; out: rows x columns per channel;
// scratch: 2 x columns sums and counts.
void smoothGrain(const std::uint16_t* in, std::uint16_t* out, int rows, int columns,
                 const std::array<double, kChannels>& deviation, int level,
                 std::span<std::int32_t> scratch);

}  // namespace pexora::kits::drag
