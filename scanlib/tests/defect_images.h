// Comparing scans of one frame with and without the film's dust: PSNR against the dust-free
// scan, the pixels the dust touches, and the samples away from them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/support/host_services.h"

namespace pexora::scanlib::fixtures::defect_images {

using Image = pexora::test::ProgressRecorder::Image;

inline std::uint32_t sampleAt(const Image& image, std::int32_t x, std::int32_t y, int c) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.pixelsPerLine + x) * image.channels + c;
    return image.bytesPerSample == 2 ? image.bytes[2 * i] | (image.bytes[2 * i + 1] << 8) : image.bytes[i];
}

inline bool sameGeometry(const Image& a, const Image& b) {
    return a.pixelsPerLine == b.pixelsPerLine && a.lines == b.lines && a.channels == b.channels &&
           a.bytesPerSample == b.bytesPerSample && a.bytes.size() == b.bytes.size();
}

// Against the reference's mean level, so that passes of different gain compare fairly.
inline double psnr(const Image& a, const Image& b) {
    double peak = 0, sum = 0;
    for (std::size_t i = 0; i < b.bytes.size() / 2; ++i) peak += double(b.bytes[2 * i] | (b.bytes[2 * i + 1] << 8));
    peak /= static_cast<double>(b.bytes.size() / 2);
    const std::size_t n = a.bytes.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = double(a.bytes[2 * i] | (a.bytes[2 * i + 1] << 8)) - double(b.bytes[2 * i] | (b.bytes[2 * i + 1] << 8));
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(n);
    return mse == 0 ? 200.0 : 10.0 * std::log10(peak * peak / mse);
}

// Pixels the dust touches: where the dusty plain scan differs from the clean one, grown by reach.
inline std::vector<bool> dustMask(const Image& dusty, const Image& clean, int reach) {
    const std::int32_t w = dusty.pixelsPerLine, h = dusty.lines;
    std::vector<bool> speck(static_cast<std::size_t>(w) * h), grown(speck.size());
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                if (sampleAt(dusty, x, y, c) != sampleAt(clean, x, y, c)) speck[static_cast<std::size_t>(y) * w + x] = true;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            if (!speck[static_cast<std::size_t>(y) * w + x]) continue;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const std::int32_t gx = x + dx, gy = y + dy;
                    if (gx >= 0 && gy >= 0 && gx < w && gy < h) grown[static_cast<std::size_t>(gy) * w + gx] = true;
                }
        }
    return grown;
}

struct Comparison {
    std::int64_t outsideDiffering = 0;  // pixels outside the dust that differ from the clean scan
    std::int64_t outside = 0;
    std::int64_t masked = 0;
};

inline Comparison compareOutside(const Image& corrected, const Image& clean, const std::vector<bool>& mask) {
    Comparison r;
    for (std::int32_t y = 0; y < corrected.lines; ++y)
        for (std::int32_t x = 0; x < corrected.pixelsPerLine; ++x) {
            if (mask[static_cast<std::size_t>(y) * corrected.pixelsPerLine + x]) {
                ++r.masked;
                continue;
            }
            ++r.outside;
            for (int c = 0; c < 3; ++c)
                if (sampleAt(corrected, x, y, c) != sampleAt(clean, x, y, c)) {
                    ++r.outsideDiffering;
                    break;
                }
        }
    return r;
}

// Samples of a more than one unit away from b's.
inline std::size_t samplesOffByMoreThanOne(const Image& a, const Image& b) {
    std::size_t off = 0;
    for (std::int32_t y = 0; y < a.lines; ++y)
        for (std::int32_t x = 0; x < a.pixelsPerLine; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(sampleAt(a, x, y, c)) - int(sampleAt(b, x, y, c))) > 1) ++off;
    return off;
}

// Samples of a more than 1 % away from b's.
inline std::size_t samplesOffByMoreThanAPercent(const Image& a, const Image& b) {
    std::size_t off = 0;
    for (std::int32_t y = 0; y < a.lines; ++y)
        for (std::int32_t x = 0; x < a.pixelsPerLine; ++x)
            for (int c = 0; c < 3; ++c) {
                const double expected = sampleAt(b, x, y, c);
                if (std::abs(double(sampleAt(a, x, y, c)) - expected) > 0.01 * expected) ++off;
            }
    return off;
}

// One frame scanned with and without its dust (same seed), each plain and with defect correction.
struct DustScans {
    Image dustyPlain, cleanPlain, dustyCorrected, cleanCorrected;
};

// How far the dust-free frame through the kit may lie from its plain scan; PsnrOnly where the two
// films are exposed apart (auto exposure measures each), so only the gain is compared.
enum class PlainMatch { WithinOne, WithinAPercent, PsnrOnly };

// Defect correction takes the dusty frame at least 10 dB closer to the dust-free one than the plain
// scan comes; away from the specks (where the plain scans differ, grown by `reach` pixels) it is the
// dust-free frame through the same path bit for bit, which is the plain scan in size, orientation
// and samples.
inline void expectDustRemoved(const DustScans& s, int reach, PlainMatch match) {
    ASSERT_GT(s.dustyPlain.lines, 0);
    ASSERT_TRUE(sameGeometry(s.dustyPlain, s.cleanPlain));
    ASSERT_TRUE(sameGeometry(s.dustyCorrected, s.cleanPlain));
    ASSERT_TRUE(sameGeometry(s.cleanCorrected, s.cleanPlain));

    const double before = psnr(s.dustyPlain, s.cleanPlain), after = psnr(s.dustyCorrected, s.cleanCorrected);
    EXPECT_GE(after - before, 10.0) << "PSNR " << before << " dB plain, " << after << " dB corrected";
    if (match == PlainMatch::PsnrOnly) return;

    const auto mask = dustMask(s.dustyPlain, s.cleanPlain, reach);
    const Comparison c = compareOutside(s.dustyCorrected, s.cleanCorrected, mask);
    EXPECT_GT(c.masked, 0) << "the frame shows no dust";
    EXPECT_GT(c.outside, c.masked * 4);
    EXPECT_EQ(c.outsideDiffering, 0) << "of " << c.outside << " pixels away from the dust";

    if (match == PlainMatch::WithinOne)
        EXPECT_EQ(samplesOffByMoreThanOne(s.cleanCorrected, s.cleanPlain), 0u);
    else
        EXPECT_EQ(samplesOffByMoreThanAPercent(s.cleanCorrected, s.cleanPlain), 0u);
}

// Pixels of the film the holder covers (beyond the margins, less an allowance of pixels for the
// opening's turn and the window's placement) and those of them that show a sample of 1000 or more.
struct Covered {
    std::int64_t pixels = 0;
    std::int64_t bright = 0;
};

inline Covered coveredPixels(const Image& image, double marginX, double marginY, double allowance = 3) {
    Covered r;
    for (std::int32_t y = 0; y < image.lines; ++y)
        for (std::int32_t x = 0; x < image.pixelsPerLine; ++x) {
            const bool edge = x < marginX - allowance || x >= image.pixelsPerLine - marginX + allowance ||
                              y < marginY - allowance || y >= image.lines - marginY + allowance;
            if (!edge) continue;
            ++r.pixels;
            for (int c = 0; c < 3; ++c)
                if (sampleAt(image, x, y, c) >= 1000) ++r.bright;
        }
    return r;
}

} // namespace pexora::scanlib::fixtures::defect_images
