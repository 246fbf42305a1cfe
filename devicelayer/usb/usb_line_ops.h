// Operations on whole lines of the line assembly: horizontal resampling with integer weights
// (millionths for 8-bit samples, ten-thousandths for 16-bit samples, 1 to 4 channels per pixel),
// mirroring, and the sums and means of averaged reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pexora::devicelayer::usb {

template <class Sample, std::uint64_t Unit>
void ResampleLine(Sample* dst, const Sample* src, std::uint32_t channels, std::uint32_t outPixels, std::uint32_t inPixels) {
    if (outPixels == 0 || inPixels == 0) return;
    if (outPixels == inPixels) {
        std::memcpy(dst, src, std::size_t{inPixels} * channels * sizeof(Sample));
        return;
    }
    const std::uint64_t x = std::uint64_t{outPixels} * Unit / inPixels;
    for (std::uint32_t c = 0; c < channels; ++c) dst[c] = src[c];
    std::uint32_t written = 1;
    std::uint64_t p = x, w = 0;
    std::uint64_t a[4] = {0, 0, 0, 0};
    for (std::uint32_t i = 1; i < inPixels && written < outPixels; ++i) {
        const Sample* s = src + std::size_t{i} * channels;
        if (p < Unit) {
            for (std::uint32_t c = 0; c < channels; ++c) a[c] += s[c] * Unit;
            w += Unit;
        } else {
            p -= Unit;
            const std::uint64_t part = Unit - p, total = w + part;
            Sample* d = dst + std::size_t{written} * channels;
            for (std::uint32_t c = 0; c < channels; ++c) {
                d[c] = static_cast<Sample>((a[c] + s[c] * part) / total);
                a[c] = s[c] * p;
            }
            w = p;
            ++written;
        }
        p += x;
    }
    // Pixels the input ran out for repeat its last pixel; nothing past the line is read.
    const Sample* last = src + std::size_t{inPixels - 1} * channels;
    for (; written < outPixels; ++written) std::memcpy(dst + std::size_t{written} * channels, last, channels * sizeof(Sample));
}

inline void ResampleLine8(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t channels, std::uint32_t outPixels,
                          std::uint32_t inPixels) {
    ResampleLine<std::uint8_t, 1000000>(dst, src, channels, outPixels, inPixels);
}
inline void ResampleLine16(std::uint16_t* dst, const std::uint16_t* src, std::uint32_t channels, std::uint32_t outPixels,
                           std::uint32_t inPixels) {
    ResampleLine<std::uint16_t, 10000>(dst, src, channels, outPixels, inPixels);
}

// Reverses the order of the pixels of a line; each pixel keeps its pixelBytes bytes in order.
inline void MirrorPixels(std::uint8_t* line, std::uint32_t pixels, std::uint32_t pixelBytes) {
    if (pixels < 2) return;
    for (std::uint32_t a = 0, b = pixels - 1; a < b; ++a, --b)
        std::swap_ranges(line + std::size_t{a} * pixelBytes, line + std::size_t{a + 1} * pixelBytes,
                         line + std::size_t{b} * pixelBytes);
}

// Sums of averaged reads: each sample (8 or 16-bit little-endian) added to its sum, and the
// truncated means stored back.
inline void AddSamples(std::uint32_t* sums, const std::uint8_t* buffer, std::size_t count, std::size_t sampleBytes) {
    for (std::size_t i = 0; i < count; ++i)
        sums[i] += sampleBytes == 2 ? static_cast<std::uint32_t>(buffer[2 * i] | buffer[2 * i + 1] << 8) : buffer[i];
}
inline void StoreMeans(std::uint8_t* buffer, const std::uint32_t* sums, std::size_t count, std::size_t sampleBytes,
                       std::uint32_t passes) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t mean = sums[i] / passes;
        if (sampleBytes == 2) {
            buffer[2 * i] = static_cast<std::uint8_t>(mean);
            buffer[2 * i + 1] = static_cast<std::uint8_t>(mean >> 8);
        } else {
            buffer[i] = static_cast<std::uint8_t>(mean);
        }
    }
}

} // namespace pexora::devicelayer::usb
