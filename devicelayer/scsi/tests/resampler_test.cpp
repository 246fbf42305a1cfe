// Resampling of the high-resolution path's lines: integral positions copy, the integer weights
// add up to exactly one, a linear ramp stays linear, and the end of the line is held.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devicelayer/scsi/line_resampler.h"

namespace pexora::devicelayer::scsi {
namespace {

std::vector<std::uint8_t> Line16(const std::vector<std::uint16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s));
        bytes.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    return bytes;
}
std::uint16_t At(const std::vector<std::uint8_t>& line, std::size_t i) {
    return static_cast<std::uint16_t>(line[2 * i] | line[2 * i + 1] << 8);
}

struct ResampleCase {
    std::uint32_t source;
    std::uint32_t output;
    double step;
    std::uint8_t taps;
};

class Resampler : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(Resampler, KeepsLevelsAndRamps) {
    const ResampleCase c = GetParam();
    const LineResampler resampler(c.source, c.output, c.step, c.taps);
    // Two channels: a constant (the weights must add up to exactly one) and a ramp.
    std::vector<std::uint16_t> samples;
    for (std::uint32_t x = 0; x < c.source; ++x) {
        samples.push_back(40000);
        samples.push_back(static_cast<std::uint16_t>(1000 + 100 * x));
    }
    const auto source = Line16(samples);
    std::vector<std::uint8_t> output(c.output * 2 * 2);
    resampler.Resample(source, output, 2, 2);
    for (std::uint32_t x = 0; x < c.output; ++x) {
        const double p = std::min(x * c.step, c.source - 1.0);
        EXPECT_EQ(At(output, 2 * x), 40000) << x;
        if (p == std::floor(p)) {
            EXPECT_EQ(At(output, 2 * x + 1), 1000 + 100 * p) << x;
        } else if (p > c.taps && p < c.source - c.taps) {
            // Inside the line the kernel's own taper leaves a little of the ramp's slope behind.
            EXPECT_NEAR(At(output, 2 * x + 1), 1000 + 100 * p, 12) << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Resampler,
                         ::testing::Values(ResampleCase{200, 100, 1.5, 6}, ResampleCase{200, 150, 1.3, 4},
                                           ResampleCase{64, 64, 1.0, 6}, ResampleCase{50, 40, 2.0 / 3.0 * 2.2, 4}),
                         [](const auto& info) {
                             return std::to_string(info.param.source) + "_to_" + std::to_string(info.param.output) +
                                    "_taps" + std::to_string(info.param.taps);
                         });

TEST(ResamplerKernel, PassesThroughOneAtTheCentreAndZeroAtWholeDistances) {
    EXPECT_NEAR(LineResampler::Kernel(1e-9), 1.0, 1e-6);
    EXPECT_NEAR(LineResampler::Kernel(1.0), 0.0, 1e-9);
    EXPECT_NEAR(LineResampler::Kernel(2.0), 0.0, 1e-9);
    EXPECT_GT(LineResampler::Kernel(0.5), 0.0);
    EXPECT_LT(LineResampler::Kernel(1.5), 0.0);
}

} // namespace
} // namespace pexora::devicelayer::scsi
