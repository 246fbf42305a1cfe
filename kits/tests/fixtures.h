// Deterministic test images and the measures the kit tests judge them by.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace pexora::kits::testing {

// A repeatable pseudo-random value in [0, 1) for a position and a seed.
inline double hashUnit(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h / 4294967296.0;
}

// Approximately normal noise of deviation 1 (sum of four uniform values).
inline double hashNormal(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    double sum = 0.0;
    for (std::uint32_t k = 0; k < 4; ++k) sum += hashUnit(x, y, seed * 4 + k);
    return (sum - 2.0) * std::sqrt(3.0);
}

inline std::uint16_t toSample(double v) {
    return static_cast<std::uint16_t>(std::lround(std::fmin(65535.0, std::fmax(0.0, v))));
}

// Peak signal-to-noise ratio in dB of the red, green, blue samples of two images with
// `stride` samples per pixel, over the pixels where `include` holds.
template <class Include>
double psnr(const std::vector<std::uint16_t>& a, int strideA, const std::vector<std::uint16_t>& b,
            int strideB, int width, int height, Include include) {
    double squares = 0.0;
    std::size_t count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!include(x, y)) continue;
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            for (int c = 0; c < 3; ++c) {
                const double d = double(a[i * strideA + c]) - double(b[i * strideB + c]);
                squares += d * d;
                ++count;
            }
        }
    const double mse = squares / static_cast<double>(count);
    return 10.0 * std::log10(65535.0 * 65535.0 / mse);
}

}  // namespace pexora::kits::testing
