// The device window's resolution ratio: base resolution / requested resolution as a whole part
// and a fraction in 1/256, plus the flag of the full-resolution medium-format path.
#pragma once

#include <cstdint>

#include "pexora/device_records.h"

namespace pexora::devicelayer {

struct RatioRecord {
    double ratio = 0.0;          // whole + fraction / 256
    std::uint8_t whole = 0;
    std::uint8_t fraction = 0;   // in 1/256
    std::uint8_t highResPath = 0;
};

// Both resolutions are taken as unsigned 16-bit values. A requested resolution of 0 gives the
// ratio 0 (no window can be built from it) instead of a division by zero.
RatioRecord MakeRatioCode(std::int32_t scanType, std::uint16_t requested, std::uint16_t base);

// Averaging step of a pass: the whole part for previews, index scans and focus strips; for
// final scans 1, 2, 4 or 8 by the size of the whole part.
std::uint8_t SubsampleFactor(const RatioRecord& ratio, std::int32_t scanType);

} // namespace pexora::devicelayer
