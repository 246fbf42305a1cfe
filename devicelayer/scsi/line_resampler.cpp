/*
 * Turns a line of source pixels into a line of output pixels by fixed-point weighted sums. The
 * constructor places output pixel x at source position x * step and stores its first source pixel,
 * the count and the integer weights. Resample then applies that table to every channel of a line
 * without changing it, so one object serves all lines of the same geometry.
 */
#include "devicelayer/scsi/line_resampler.h"

#include <algorithm>
#include <cmath>

namespace pexora::devicelayer::scsi {

namespace {
constexpr double kPi = 3.1415926535;
constexpr double kExponent = 0.8333333333333334;
constexpr std::int32_t kUnit = 65536;

std::uint32_t SampleAt(std::span<const std::uint8_t> line, std::size_t i, std::uint8_t bytesPerSample) {
    if (bytesPerSample == 2) return static_cast<std::uint32_t>(line[2 * i] | (line[2 * i + 1] << 8));
    return line[i];
}
void PutSample(std::span<std::uint8_t> line, std::size_t i, std::uint8_t bytesPerSample, std::uint32_t v) {
    if (bytesPerSample == 2) {
        line[2 * i] = static_cast<std::uint8_t>(v);
        line[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    } else {
        line[i] = static_cast<std::uint8_t>(v);
    }
}
} // namespace

// Undefined at t = 0, where it would divide zero by zero, so the constructor treats whole
// positions as plain copies. Between 1 and 2 the sine is negative, so outer source pixels can get
// negative weights.
double LineResampler::Kernel(double t) { return std::sin(kPi * t) / (kPi * t * std::pow(t, kExponent * t)); }

LineResampler::LineResampler(std::uint32_t sourcePixels, std::uint32_t outputPixels, double step, std::uint8_t taps)
    : sourcePixels_(sourcePixels), taps_(outputPixels) {
    // The upper bound is the size of the weight arrays.
    taps = std::clamp<std::uint8_t>(taps, 2, 8);
    const std::int64_t last = static_cast<std::int64_t>(sourcePixels) - 1;
    for (std::uint32_t x = 0; x < outputPixels; ++x) {
        Tap& tap = taps_[x];
        const double p = x * step;
        const double whole = std::floor(p);
        if (p == whole || p >= static_cast<double>(last)) {
            tap.first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(whole), 0, std::max<std::int64_t>(last, 0)));
            tap.count = 1;
            tap.weights[0] = kUnit;
            continue;
        }
        // With 4 taps and p = 10.25 the pixels 9 to 12 are used. At the line's ends the range is
        // cut, and dividing by the sum makes up for the missing pixels.
        const std::int64_t from = std::max<std::int64_t>(static_cast<std::int64_t>(whole) - (taps / 2 - 1), 0);
        const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(whole) + taps / 2, last);
        double w[8] = {};
        double sum = 0;
        for (std::int64_t i = from; i <= to; ++i) {
            w[i - from] = Kernel(std::fabs(p - static_cast<double>(i)));
            sum += w[i - from];
        }
        tap.first = static_cast<std::uint32_t>(from);
        tap.count = static_cast<std::uint32_t>(to - from + 1);
        std::int32_t total = 0;
        for (std::uint32_t k = 0; k < tap.count; ++k) {
            tap.weights[k] = static_cast<std::int32_t>(std::floor(w[k] * kUnit / sum + 0.5));
            total += tap.weights[k];
        }
        // Integer weights that add up to exactly one.
        while (total != kUnit) {
            // Missing units go to the smallest weight and excess ones come off the largest. With
            // an exact sum, an even area keeps its value through the shift in Resample.
            std::int32_t* pick = tap.weights;
            for (std::uint32_t k = 1; k < tap.count; ++k)
                if (total < kUnit ? tap.weights[k] < *pick : tap.weights[k] > *pick) pick = &tap.weights[k];
            *pick += total < kUnit ? 1 : -1;
            total += total < kUnit ? 1 : -1;
        }
    }
}

void LineResampler::Resample(std::span<const std::uint8_t> source, std::span<std::uint8_t> output,
                             std::uint8_t channels, std::uint8_t bytesPerSample) const {
    const std::int64_t limit = bytesPerSample == 2 ? 65535 : 255;
    for (std::size_t x = 0; x < taps_.size(); ++x) {
        const Tap& tap = taps_[x];
        for (std::uint8_t c = 0; c < channels; ++c) {
            std::int64_t acc = 0;
            for (std::uint32_t k = 0; k < tap.count; ++k)
                acc += static_cast<std::int64_t>(tap.weights[k]) *
                       SampleAt(source, (tap.first + k) * std::size_t{channels} + c, bytesPerSample);
            // Negative weights can push the sum below 0 or above the limit at sharp edges.
            const std::int64_t v = std::clamp<std::int64_t>(acc >> 16, 0, limit);
            PutSample(output, x * channels + c, bytesPerSample, static_cast<std::uint32_t>(v));
        }
    }
}

} // namespace pexora::devicelayer::scsi
