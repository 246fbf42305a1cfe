// Horizontal resampling of the lines of the high-resolution path: the device reads more pixels
// than the window asks for, and each output pixel is a weighted sum of the source pixels around
// its position. The weights are computed once per pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pexora::devicelayer::scsi {

class LineResampler {
public:
    // step: source pixels per output pixel; taps: source pixels weighted around each position.
    LineResampler(std::uint32_t sourcePixels, std::uint32_t outputPixels, double step, std::uint8_t taps);

    // Both lines are interleaved with `channels` samples of `bytesPerSample` bytes (16-bit
    // little-endian). The source must hold sourcePixels, the output outputPixels pixels.
    void Resample(std::span<const std::uint8_t> source, std::span<std::uint8_t> output, std::uint8_t channels,
                  std::uint8_t bytesPerSample) const;

    // Kernel weight of a source pixel at distance t (t > 0).
    static double Kernel(double t);

private:
    struct Tap {
        std::uint32_t first = 0;            // first source pixel
        std::uint32_t count = 0;            // 1: a plain copy
        std::int32_t weights[8] = {};       // sum 65536
    };
    std::uint32_t sourcePixels_;
    std::vector<Tap> taps_;
};

} // namespace pexora::devicelayer::scsi
