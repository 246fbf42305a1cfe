/*
 * Stretches a 256-entry tone table to one entry for each 16-bit sample, by straight lines between
 * neighbouring entries.
 */
#include "tests/support/wide_tone_table.h"

#include <algorithm>

namespace pexora::testing {

std::vector<std::uint16_t> WidenToneChannel(const std::array<std::int32_t, 256>& channel) {
    constexpr double kStep = 65535.0 / 255.0;
    std::vector<std::uint16_t> wide(65536);
    for (std::uint32_t p = 0; p < 65535; ++p) {
        // Sample 300 falls between entries 1 and 2, 43/257 of the way along.
        const std::uint32_t o = std::min(static_cast<std::uint32_t>(p / kStep), 254u);
        const double a = channel[o], b = channel[o + 1];
        const double v = ((p - o * kStep) / kStep * (b - a) + a) * kStep;
        wide[p] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
    }
    wide[65535] = static_cast<std::uint16_t>(std::clamp(channel[255] * kStep, 0.0, 65535.0));
    return wide;
}

} // namespace pexora::testing
