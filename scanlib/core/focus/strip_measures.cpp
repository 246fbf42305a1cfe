/*
 * Reduces one scanned focus strip to two numbers, an exposure factor and a detail value. Both
 * measures read samples through channel views and refuse views without data; stripViews builds
 * such views over an interleaved 8-bit strip.
 */
#include "scanlib/core/focus/strip_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pexora::scanlib {

namespace {

constexpr double kHalfScale = 128.0 / 255.0;
constexpr std::array<std::uint32_t, 3> kChannelWeights{3, 6, 1};  // green carries most detail

std::uint32_t sample(const ChannelView& v, std::uint32_t i) { return v.at(i, 0); }

} // namespace

std::int32_t focusStripGain(const std::array<ChannelView, 3>& views, double* gain) {
    for (const ChannelView& v : views)
        if (!v.data) return -1;
    std::uint32_t brightest = 0;
    for (const ChannelView& v : views)
        for (std::uint32_t i = 0; i < v.width; ++i) brightest = std::max(brightest, sample(v, i));
    if (brightest < 1) brightest = 1;
    // Half scale is 128 for 1-byte samples, so a brightest sample of 64 gives 2.0. At 18 or below
    // the quotient passes 7 and the limit applies.
    const double fullScale = views[0].bytesPerSample == 1 ? 255.0 : 65535.0;
    *gain = std::min(fullScale * kHalfScale / brightest, kFocusGainLimit);
    return 0;
}

std::int32_t measureChannelActivity(const std::array<ChannelView, 3>& views, std::uint32_t* measure) {
    std::uint32_t activity = 0;
    for (std::size_t c = 0; c < views.size(); ++c) {
        const ChannelView& v = views[c];
        if (!v.data) return -1;
        std::uint32_t sum = 0;
        // The second difference ignores even slopes: 10, 20, 30 gives 0, while 10, 20, 10 gives
        // 20. The end samples lack a neighbour and are skipped.
        for (std::uint32_t i = 1; i + 1 < v.width; ++i) {
            const auto d = 2 * static_cast<std::int64_t>(sample(v, i)) - sample(v, i - 1) - sample(v, i + 1);
            sum += static_cast<std::uint32_t>(std::llabs(d));
        }
        activity += kChannelWeights[c] * sum;
    }
    // The weights add up to 10, so this is a weighted mean.
    std::uint32_t p = activity / 10;
    if (views[0].bytesPerSample == 2) p /= 256;  // onto the 1-byte scale
    *measure = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(p)));
    return 0;
}

std::array<ChannelView, 3> stripViews(const std::uint8_t* strip, std::uint32_t pixels) {
    std::array<ChannelView, 3> views{};
    // A null strip stays null in each view, so the measures return -1.
    for (std::size_t c = 0; c < 3; ++c) views[c] = {strip ? strip + c : nullptr, pixels, 1, 1, 3, 0};
    return views;
}

} // namespace pexora::scanlib
