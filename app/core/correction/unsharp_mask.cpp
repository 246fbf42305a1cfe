#include "app/core/correction/unsharp_mask.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

#include "app/core/correction/exact_division.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_store.h"

namespace pexora::core {
namespace {

template <typename Sample>
struct Depth {
    static constexpr std::int32_t kMax = sizeof(Sample) == 1 ? 255 : 65535;
    static constexpr std::int32_t kScale = sizeof(Sample) == 1 ? 1 : 256;  // of threshold and shadow
};

template <typename Sample>
std::int32_t loadSample(const std::uint8_t* p) {
    if constexpr (sizeof(Sample) == 1) return *p;
    else return p[0] | (p[1] << 8);
}

template <typename Sample>
void storeSample(std::uint8_t* p, std::int32_t v) {
    if constexpr (sizeof(Sample) == 1) *p = static_cast<std::uint8_t>(v);
    else p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The luminance of a pixel: sample 0 of a grey pixel; of a colour pixel what the conversion to
// hue, chroma and luminance gives (bytes or samples 2, 1, 0 taken as red, green, blue).
template <typename Sample>
std::int32_t pixelLuminance(const std::uint8_t* pixel, bool colour) {
    if (!colour) return loadSample<Sample>(pixel);
    constexpr std::size_t s = sizeof(Sample);
    const std::int32_t red = loadSample<Sample>(pixel + 2 * s), green = loadSample<Sample>(pixel + s), blue = loadSample<Sample>(pixel);
    if constexpr (s == 1) return Luminance8(red, green, blue);
    else return Luminance16(red, green, blue);
}

// Horizontal pass over one row of luminance: the kernel's window of the inverted values, a
// position outside the row taking the centre's value.
template <typename Sample, int kSize>
void blurRowInverted(const Sample* L, Sample* out, std::int64_t width, const BlurKernel& kernel, FloorDivisor divide) {
    constexpr std::uint32_t kMax = Depth<Sample>::kMax;
    constexpr std::int64_t r = kSize / 2;
    const auto atEdge = [&](std::int64_t x) {
        std::uint32_t sum = 0;
        for (std::int64_t k = 0; k < kSize; ++k) {
            const std::int64_t xx = x + k - r;
            const std::uint32_t v = xx < 0 || xx >= width ? L[x] : L[xx];
            sum += static_cast<std::uint32_t>(kernel.weights[static_cast<std::size_t>(k)]) * (kMax - v);
        }
        out[x] = static_cast<Sample>(divide(sum));
    };
    const std::int64_t innerBegin = std::min(r, width), innerEnd = std::max(innerBegin, width - r);
    for (std::int64_t x = 0; x < innerBegin; ++x) atEdge(x);
    for (std::int64_t x = innerBegin; x < innerEnd; ++x) {
        const Sample* window = L + x - r;
        std::uint32_t sum = 0;
        for (std::int64_t k = 0; k < kSize; ++k)
            sum += static_cast<std::uint32_t>(kernel.weights[static_cast<std::size_t>(k)]) * (kMax - window[k]);
        out[x] = static_cast<Sample>(divide(sum));
    }
    for (std::int64_t x = innerEnd; x < width; ++x) atEdge(x);
}

// Calls f with the kernel's size as a constant, so that the window's loops unroll.
template <typename F>
void withKernelSize(std::int32_t size, F&& f) {
    switch (size) {
    case 3: return f(std::integral_constant<int, 3>{});
    case 5: return f(std::integral_constant<int, 5>{});
    case 7: return f(std::integral_constant<int, 7>{});
    case 9: return f(std::integral_constant<int, 9>{});
    default: return f(std::integral_constant<int, 11>{});
    }
}

struct SharpenLimits {
    std::int32_t amount, threshold, shadow;
};

// Vertical pass over one row, then threshold and shadow: rows[k] is the horizontal pass's row
// under the kernel's weight k (the centre's own row where the window leaves the picture). A
// colour pixel takes its luminance change on each of its samples: the luminance weights add up
// to one and the colour differences' to nothing, so its hue and chroma stay as they were (as far
// as the samples' range allows), and a pixel whose luminance stays keeps its colour exactly.
template <typename Sample, int kSize>
void sharpenRow(const Sample* const* rows, const BlurKernel& kernel, FloorDivisor divide, std::uint8_t* pixels,
                std::int64_t width, bool colour, SharpenLimits limits) {
    constexpr std::int32_t kMax = Depth<Sample>::kMax;
    const std::size_t pixelBytes = (colour ? 3 : 1) * sizeof(Sample);
    for (std::int64_t x = 0; x < width; ++x) {
        std::uint8_t* pixel = pixels + static_cast<std::size_t>(x) * pixelBytes;
        const std::int32_t L = pixelLuminance<Sample>(pixel, colour);
        if (L <= limits.shadow) continue;
        std::uint32_t sum = 0;
        for (std::int64_t k = 0; k < kSize; ++k)
            sum += static_cast<std::uint32_t>(kernel.weights[static_cast<std::size_t>(k)]) * rows[k][x];
        const std::int32_t blurred = kMax - divide(sum);
        std::int32_t d = L - blurred;
        d = d > limits.threshold ? d - limits.threshold : d < -limits.threshold ? d + limits.threshold : 0;
        if (d == 0) continue;
        const auto change = static_cast<std::int32_t>(std::clamp<std::int64_t>(L + std::int64_t{d} * limits.amount / 100, 0, kMax)) - L;
        if (change == 0) continue;
        if (!colour) {
            storeSample<Sample>(pixel, L + change);
            continue;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            std::uint8_t* sample = pixel + c * sizeof(Sample);
            storeSample<Sample>(sample, std::clamp(loadSample<Sample>(sample) + change, 0, kMax));
        }
    }
}

// The picture is worked in bands of rows, each band on one thread with the horizontal pass of
// the rows its vertical pass needs in a small ring, so that the blur never goes through memory
// in a plane of the whole picture. A band changes its own rows only after reading them; the rows
// it needs from its neighbours, who may have changed them by then, are blurred first, from the
// picture as it was, into the temporary plane of the bands' borders.
template <typename Sample>
class BandedSharpening {
public:
    BandedSharpening(const UnsharpParams& params, CImageBuffer& image, bool colour)
        : image_(image), colour_(colour), width_(image.GetWidth()), height_(image.GetHeight()),
          kernel_(MakeBlurKernel(params.radius)), divide_(kernel_.total),  // sums below 2^28: 11 weights of 255 x 65535
          r_(kernel_.size / 2),
          limits_{params.amount, params.threshold * Depth<Sample>::kScale, params.shadow * Depth<Sample>::kScale} {}

    bool Run() {
        // In one piece the bands go to the core's threads; through windows the picture is one band.
        const bool inOnePiece = image_.IsContiguous();
        const std::int64_t threads = inOnePiece ? CorrectionThreads() : 1;
        bandRows_ = std::max<std::int64_t>({kMinimumBandRows, 2 * r_, (height_ + 4 * threads - 1) / (4 * threads)});
        if (!inOnePiece) bandRows_ = std::max<std::int64_t>(height_, 1);
        const std::int64_t bands = (height_ + bandRows_ - 1) / bandRows_;
        borderRow_ = static_cast<std::uint64_t>(width_) * sizeof(Sample);
        if (!borders_.Create(borderRow_ * static_cast<std::uint64_t>(bands * 2 * r_))) return false;
        const bool parallel = inOnePiece && borders_.HasWholeView();
        const auto run = [&](const std::function<bool(std::int64_t)>& band) {
            std::atomic<bool> failed{false};
            const auto work = [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t b = begin; b < end && !failed; ++b)
                    if (!band(b)) failed = true;
            };
            if (parallel) ForEachRowBlock(bands, work, 1);
            else work(0, bands);
            return !failed.load();
        };
        return run([&](std::int64_t b) { return BlurBorders(b); }) && run([&](std::int64_t b) { return SharpenBand(b); });
    }

private:
    static constexpr std::int64_t kMinimumBandRows = 64;

    std::int64_t BandBegin(std::int64_t band) const { return band * bandRows_; }
    std::int64_t BandEnd(std::int64_t band) const { return std::min(height_, (band + 1) * bandRows_); }

    // Border slot i of a band: the r rows above it (0 .. r-1), then the r rows below it.
    Sample* Border(std::int64_t band, std::int64_t slot) {
        const std::uint64_t index = static_cast<std::uint64_t>(band * 2 * r_ + slot);
        return reinterpret_cast<Sample*>(borders_.Access(index * borderRow_, borderRow_));
    }
    std::int64_t BorderSlot(std::int64_t band, std::int64_t row) const {
        return row < BandBegin(band) ? row - (BandBegin(band) - r_) : r_ + (row - BandEnd(band));
    }

    // The horizontal pass of picture row y, inverted, into out (luminance: a row of scratch).
    bool BlurRow(std::int64_t y, Sample* out, std::vector<Sample>& luminance) {
        const std::uint8_t* row = image_.GetRow(static_cast<std::int32_t>(y));
        if (!row || !out) return false;
        const std::size_t pixelBytes = (colour_ ? 3 : 1) * sizeof(Sample);
        for (std::int64_t x = 0; x < width_; ++x)
            luminance[static_cast<std::size_t>(x)] = static_cast<Sample>(pixelLuminance<Sample>(row + static_cast<std::size_t>(x) * pixelBytes, colour_));
        withKernelSize(kernel_.size, [&](auto size) { blurRowInverted<Sample, size()>(luminance.data(), out, width_, kernel_, divide_); });
        return true;
    }

    bool BlurBorders(std::int64_t band) {
        const std::int64_t begin = BandBegin(band), end = BandEnd(band);
        std::vector<Sample> luminance(static_cast<std::size_t>(width_));
        for (std::int64_t y = begin - r_; y < end + r_; ++y) {
            if (y == begin) y = end;
            if (y < 0 || y >= height_) continue;
            if (!BlurRow(y, Border(band, BorderSlot(band, y)), luminance)) return false;
        }
        return true;
    }

    bool SharpenBand(std::int64_t band) {
        const std::int64_t begin = BandBegin(band), end = BandEnd(band);
        const std::int64_t ringRows = 2 * r_ + 1;
        std::vector<Sample> ring(static_cast<std::size_t>(ringRows * width_)), luminance(static_cast<std::size_t>(width_));
        const auto ringRow = [&](std::int64_t y) { return ring.data() + (y % ringRows) * width_; };
        // Rows of a band are blurred r rows ahead of the row being sharpened.
        for (std::int64_t y = begin; y < std::min(end, begin + r_); ++y)
            if (!BlurRow(y, ringRow(y), luminance)) return false;
        std::array<const Sample*, 11> rows{};
        for (std::int64_t y = begin; y < end; ++y) {
            if (y + r_ < end && !BlurRow(y + r_, ringRow(y + r_), luminance)) return false;
            for (std::int64_t k = 0; k < kernel_.size; ++k) {
                std::int64_t yy = y + k - r_;
                if (yy < 0 || yy >= height_) yy = y;  // outside the picture: the centre's value
                const Sample* blurred = yy >= begin && yy < end ? ringRow(yy) : Border(band, BorderSlot(band, yy));
                if (!blurred) return false;
                rows[static_cast<std::size_t>(k)] = blurred;
            }
            std::uint8_t* row = image_.GetRow(static_cast<std::int32_t>(y));
            if (!row) return false;
            withKernelSize(kernel_.size, [&](auto size) { sharpenRow<Sample, size()>(rows.data(), kernel_, divide_, row, width_, colour_, limits_); });
        }
        return true;
    }

    CImageBuffer& image_;
    const bool colour_;
    const std::int64_t width_, height_;
    const BlurKernel kernel_;
    const FloorDivisor divide_;
    const std::int64_t r_;
    const SharpenLimits limits_;
    std::int64_t bandRows_ = 0;
    std::uint64_t borderRow_ = 0;
    CMappedStore borders_;
};

} // namespace

BlurKernel MakeBlurKernel(std::int32_t radius) {
    const double sigma = radius * 0.1 * 0.7 + 0.34;
    std::array<std::int32_t, 11> w{};
    for (int n = -5; n <= 5; ++n) w[static_cast<std::size_t>(n + 5)] = static_cast<std::int32_t>(255 * std::exp(-(n * n) / (2 * sigma * sigma)));
    int first = 0;
    while (first < 5 && w[static_cast<std::size_t>(first)] == 0) ++first;
    if (first == 5) first = 0;  // all five outer weights 0: the zeros add nothing
    BlurKernel kernel;
    kernel.size = 11 - 2 * first;
    for (int i = 0; i < kernel.size; ++i) {
        kernel.weights[static_cast<std::size_t>(i)] = w[static_cast<std::size_t>(first + i)];
        kernel.total += kernel.weights[static_cast<std::size_t>(i)];
    }
    return kernel;
}

bool UnsharpMask(const UnsharpParams& params, CImageBuffer* image) {
    if (params.amount < 1) return true;
    if (!image || !image->IsValid()) return false;
    const int bits = image->GetBitsPerChannel();
    if (bits != 8 && bits != 16) return false;
    const bool colour = image->GetChannels() == 3;
    return bits == 8 ? BandedSharpening<std::uint8_t>(params, *image, colour).Run()
                     : BandedSharpening<std::uint16_t>(params, *image, colour).Run();
}

bool ApplySharpenToImage(CImageBuffer* source, CImageBuffer* target, std::int32_t amount, std::int32_t radius,
                         std::int32_t threshold, std::int32_t shadow) {
    if (!source || !target) return false;
    if (source != target && source->CopyTo(target) != 1) return false;
    return UnsharpMask({amount, radius, threshold, shadow}, target);
}

} // namespace pexora::core
