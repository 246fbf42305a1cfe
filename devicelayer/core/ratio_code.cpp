#include "devicelayer/core/ratio_code.h"

#include <cmath>

namespace pexora::devicelayer {

RatioRecord MakeRatioCode(std::int32_t scanType, std::uint16_t requested, std::uint16_t base) {
    RatioRecord r;
    if (requested == 0) return r;
    const double x = static_cast<double>(base) / static_cast<double>(requested);
    // The device has one byte for the whole part.
    const double whole = std::floor(x);
    r.whole = static_cast<std::uint8_t>(whole > 255.0 ? 255.0 : whole);
    r.fraction = static_cast<std::uint8_t>(std::floor((x - whole) * 256.0));

    // Resolutions the device reaches exactly by its own subsampling, and every non-final pass,
    // run on the whole part alone.
    const bool dropFraction = (requested == 352 && r.whole == 8) || (requested == 176 && r.whole == 16) ||
                              requested == 70 || scanType != BASE_SCAN_FINAL;
    if (dropFraction) r.fraction = 0;
    r.ratio = r.whole + r.fraction / 256.0;
    return r;
}

std::uint8_t SubsampleFactor(const RatioRecord& ratio, std::int32_t scanType) {
    if (scanType != BASE_SCAN_FINAL) return ratio.whole;
    if (ratio.whole < 4) return 1;
    if (ratio.whole < 8) return 2;
    if (ratio.whole < 16) return 4;
    return 8;
}

} // namespace pexora::devicelayer
