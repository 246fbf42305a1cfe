/*
 * Sharpens an image's luminance in three passes over its rows: the luminance goes into plane A,
 * its inverted horizontal blur into plane B, and the last pass blurs plane B vertically, compares
 * the result with plane A and changes the image. That last pass reads neighbouring rows of plane
 * B, so the second must be complete before it begins. UnsharpMask chooses the sample type, and
 * ApplySharpenToImage first makes a copy when source and target differ.
 */
#include "app/core/correction/unsharp_mask.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_store.h"

namespace pexora::core {
namespace {

// Joins a 16-bit sample from single bytes, low byte first, so the pointer needs no alignment:
// 0x34, 0x12 give 0x1234.
template <typename Sample>
Sample loadSample(const std::uint8_t* p) {
    if constexpr (sizeof(Sample) == 1) return *p;
    else return static_cast<Sample>(p[0] | (p[1] << 8));
}

template <typename Sample>
void storeSample(std::uint8_t* p, Sample v) {
    if constexpr (sizeof(Sample) == 1) *p = v;
    else p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The luminance of a pixel: sample 0 of a grey pixel; of a colour pixel what the conversion to
// hue, chroma and luminance gives (bytes or samples 2, 1, 0 taken as red, green, blue).
template <typename Sample>
std::int64_t pixelLuminance(const std::uint8_t* pixel, bool colour) {
    if (!colour) return loadSample<Sample>(pixel);
    if constexpr (sizeof(Sample) == 1) {
        return LuminanceOfPixel8(pixel);
    } else {
        const std::uint16_t bgr[3] = {loadSample<Sample>(pixel), loadSample<Sample>(pixel + 2), loadSample<Sample>(pixel + 4)};
        return LuminanceOfPixel16(bgr);
    }
}

// Gives a pixel a new luminance. A colour pixel takes the change on each of its samples: the
// luminance weights add up to one and the colour differences' to nothing, so its hue and chroma
// stay as they were (as far as the samples' range allows).
template <typename Sample>
void setPixelLuminance(std::uint8_t* pixel, bool colour, std::int64_t luminance, std::int64_t before) {
    constexpr std::int64_t kMax = sizeof(Sample) == 1 ? 255 : 65535;
    if (!colour) {
        storeSample<Sample>(pixel, static_cast<Sample>(luminance));
        return;
    }
    for (int c = 0; c < 3; ++c) {
        std::uint8_t* sample = pixel + c * sizeof(Sample);
        // The sum is formed in 64 bits before clamping, so it cannot wrap. A rise in luminance
        // from 120 to 132 turns 200, 100, 250 into 212, 112, 255.
        const std::int64_t v = std::clamp<std::int64_t>(loadSample<Sample>(sample) + luminance - before, 0, kMax);
        storeSample<Sample>(sample, static_cast<Sample>(v));
    }
}

template <typename Sample>
bool sharpenLuminance(const UnsharpParams& params, CImageBuffer& image, bool colour) {
    constexpr std::int64_t kMax = sizeof(Sample) == 1 ? 255 : 65535;
    // Shadow and threshold come in 8-bit levels; for 16-bit samples a threshold of 2 becomes 512
    // and a shadow of 16 becomes 4096.
    constexpr std::int64_t kScale = sizeof(Sample) == 1 ? 1 : 256;
    const std::int64_t width = image.GetWidth(), height = image.GetHeight();
    const std::uint64_t planeRow = static_cast<std::uint64_t>(width) * sizeof(Sample);
    CMappedStore planeA(planeRow * static_cast<std::uint64_t>(height));
    CMappedStore planeB(planeRow * static_cast<std::uint64_t>(height));
    if (!planeA.IsOpen() || !planeB.IsOpen()) return false;

    const BlurKernel kernel = MakeBlurKernel(params.radius);
    const std::int64_t r = kernel.size / 2;
    const std::int64_t shadow = static_cast<std::int64_t>(params.shadow) * kScale;
    const std::int64_t threshold = static_cast<std::int64_t>(params.threshold) * kScale;
    const std::size_t pixelBytes = static_cast<std::size_t>(image.GetChannels()) * sizeof(Sample);

    // In one piece everything can run in parallel; through windows it runs one row at a time.
    const bool parallel = planeA.HasWholeView() && planeB.HasWholeView() && image.IsContiguous();
    // Shared by all blocks of a pass: one that cannot get a row sets it, and the others stop
    // before their next row.
    std::atomic<bool> failed{false};
    auto run = [&](const std::function<void(std::int64_t, std::int64_t)>& pass) {
        if (parallel) ForEachRowBlock(height, pass);
        else pass(0, height);
        return !failed.load();
    };

    // Step 1: the luminance of every row into plane A.
    const bool copied = run([&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end && !failed; ++y) {
            const std::uint8_t* row = image.GetRow(static_cast<std::int32_t>(y));
            std::uint8_t* a = planeA.Access(static_cast<std::uint64_t>(y) * planeRow, planeRow);
            if (!row || !a) { failed = true; return; }
            for (std::int64_t x = 0; x < width; ++x)
                storeSample<Sample>(a + x * sizeof(Sample), static_cast<Sample>(pixelLuminance<Sample>(row + x * pixelBytes, colour)));
        }
    });
    if (!copied) return false;

    // Step 2: horizontal pass of the inverted luminance into plane B.
    const bool horizontal = run([&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end && !failed; ++y) {
            // Plane B first: plane A's pointer must be the last one taken from its own store.
            std::uint8_t* b = planeB.Access(static_cast<std::uint64_t>(y) * planeRow, planeRow);
            const std::uint8_t* a = planeA.Access(static_cast<std::uint64_t>(y) * planeRow, planeRow);
            if (!a || !b) { failed = true; return; }
            for (std::int64_t x = 0; x < width; ++x) {
                const std::int64_t centre = loadSample<Sample>(a + x * sizeof(Sample));
                std::int64_t sum = 0;
                for (std::int64_t k = 0; k < kernel.size; ++k) {
                    const std::int64_t xx = x + k - r;
                    // A neighbour outside the row counts as the centre pixel, not as the nearest
                    // edge pixel: at x = 1 with r = 3, positions -2 and -1 take the value at x =
                    // 1.
                    const std::int64_t v = xx < 0 || xx >= width ? centre : loadSample<Sample>(a + xx * sizeof(Sample));
                    sum += kernel.weights[static_cast<std::size_t>(k)] * (kMax - v);
                }
                // The total is at least 255, because the middle weight is 255 whatever the radius.
                // An even area divides exactly and keeps its level, so step 3 finds no difference
                // there.
                storeSample<Sample>(b + x * sizeof(Sample), static_cast<Sample>(sum / kernel.total));
            }
        }
    });
    if (!horizontal) return false;

    // Step 3: vertical pass, threshold and shadow, into the image's luminance. A pixel whose
    // luminance stays keeps its colour exactly.
    return run([&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t y = begin; y < end && !failed; ++y) {
            // Cut to the rows the image has, at most 11 in all: with r = 3 and y = 1 in a tall
            // image the span is rows 0 to 4.
            const std::int64_t lo = std::max<std::int64_t>(0, y - r), hi = std::min(height - 1, y + r);
            const std::uint8_t* span = planeB.Access(static_cast<std::uint64_t>(lo) * planeRow,
                                                     static_cast<std::uint64_t>(hi - lo + 1) * planeRow);
            const std::uint8_t* a = planeA.Access(static_cast<std::uint64_t>(y) * planeRow, planeRow);
            std::uint8_t* row = image.GetRow(static_cast<std::int32_t>(y));
            if (!span || !a || !row) { failed = true; return; }
            for (std::int64_t x = 0; x < width; ++x) {
                const std::int64_t centre = loadSample<Sample>(span + (y - lo) * planeRow + x * sizeof(Sample));
                std::int64_t sum = 0;
                for (std::int64_t k = 0; k < kernel.size; ++k) {
                    const std::int64_t yy = y + k - r;
                    const std::int64_t v = yy < lo || yy > hi ? centre : loadSample<Sample>(span + (yy - lo) * planeRow + x * sizeof(Sample));
                    sum += kernel.weights[static_cast<std::size_t>(k)] * v;
                }
                // Plane B holds inverted values, so the inversion is undone here. Both divisions
                // cut off fractions of inverted levels, which leaves blurred slightly brighter,
                // not darker.
                const std::int64_t blurred = kMax - sum / kernel.total;
                const std::int64_t L = loadSample<Sample>(a + x * sizeof(Sample));
                if (L <= shadow) continue;
                std::int64_t d = L - blurred;
                // The threshold is taken off the difference, not just compared with it, so the
                // effect starts from zero without a jump: with threshold 2, a difference of 3
                // counts as 1 and one of 2 as nothing.
                d = d > threshold ? d - threshold : d < -threshold ? d + threshold : 0;
                // With L = 120, blurred = 110, threshold 2 and amount 150, d is 8, the change 8 *
                // 150 / 100 = 12 and the result 132.
                const std::int64_t sharpened = std::clamp<std::int64_t>(L + d * params.amount / 100, 0, kMax);
                if (sharpened != L) setPixelLuminance<Sample>(row + x * pixelBytes, colour, sharpened, L);
            }
        }
    });
}

} // namespace

// Radius 10 gives sigma 1.04 and the weights 3, 40, 160, 255, 160, 40, 3 with total 661; the two
// outermost on each side truncate to 0 and are cut off.
BlurKernel MakeBlurKernel(std::int32_t radius) {
    const double sigma = radius * 0.1 * 0.7 + 0.34;
    std::array<std::int32_t, 11> w{};
    for (int n = -5; n <= 5; ++n) w[static_cast<std::size_t>(n + 5)] = static_cast<std::int32_t>(255 * std::exp(-(n * n) / (2 * sigma * sigma)));
    int first = 0;
    while (first < 5 && w[static_cast<std::size_t>(first)] == 0) ++first;
    if (first == 5) first = 0;  // all five outer weights 0: the zeros add nothing
    BlurKernel kernel;
    // The same count goes at both ends, so the middle weight stays at index size / 2, where the
    // passes expect it.
    kernel.size = 11 - 2 * first;
    for (int i = 0; i < kernel.size; ++i) {
        kernel.weights[static_cast<std::size_t>(i)] = w[static_cast<std::size_t>(first + i)];
        kernel.total += kernel.weights[static_cast<std::size_t>(i)];
    }
    return kernel;
}

bool UnsharpMask(const UnsharpParams& params, CImageBuffer* image) {
    // Tested before the image is looked at, so amount 0 succeeds even with a null image.
    if (params.amount < 1) return true;
    if (!image || !image->IsValid()) return false;
    const int bits = image->GetBitsPerChannel();
    if (bits != 8 && bits != 16) return false;
    // Any channel count other than 3 takes the grey path, which reads and changes only a pixel's
    // first sample.
    const bool colour = image->GetChannels() == 3;
    return bits == 8 ? sharpenLuminance<std::uint8_t>(params, *image, colour)
                     : sharpenLuminance<std::uint16_t>(params, *image, colour);
}

bool ApplySharpenToImage(CImageBuffer* source, CImageBuffer* target, std::int32_t amount, std::int32_t radius,
                         std::int32_t threshold, std::int32_t shadow) {
    if (!source || !target) return false;
    // The copy is made even when amount is below 1; the target then holds the source unsharpened.
    if (source != target && source->CopyTo(target) != 1) return false;
    return UnsharpMask({amount, radius, threshold, shadow}, target);
}

} // namespace pexora::core
