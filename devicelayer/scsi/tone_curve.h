// The seven-point tone curve that model 3 measures per colour channel, turned into a 256-entry
// table by a cubic Hermite interpolant through the points (reading in percent of point 0, value).
#pragma once

#include <array>
#include <cstdint>

namespace pexora::devicelayer::scsi {

struct TonePoint {
    std::uint8_t value = 0;
    std::array<std::uint8_t, 3> reading{};   // red, green, blue
};

struct ToneTable {
    std::array<std::uint8_t, 256> entries{};
    // The largest knot in percent, kept in one byte (limited to 255).
    std::uint8_t maxPercent = 0;
};

// A channel whose point 0 reads 0 has no relative readings; its knots all stay at 100.
ToneTable BuildToneTable(const std::array<TonePoint, 7>& points, int channel);

} // namespace pexora::devicelayer::scsi
