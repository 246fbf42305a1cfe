// Separable bicubic resize of 24-bit bitmaps by cubic convolution (a = -0.7). Every tap is one
// lookup in a table of precomputed weight x value products; positions resolve to 1/64 pixel.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"

namespace pexora::core {
namespace {

using ProductTable = std::array<std::array<std::int32_t, 256>, 129>;

double kernel(double d) {
    constexpr double a = -0.7;
    if (d < 1) return (a + 2) * d * d * d - (a + 3) * d * d + 1;
    if (d < 2) return a * d * d * d - 5 * a * d * d + 8 * a * d - 4 * a;
    return 0;
}

// Built on first use; a function-local static is initialised exactly once, whichever thread
// gets there first.
const ProductTable& products() {
    static const ProductTable table = [] {
        ProductTable t{};
        for (int k = 0; k < 128; ++k)
            for (int v = 0; v < 256; ++v) t[k][v] = static_cast<std::int32_t>(kernel(k / 64.0) * v);
        return t;
    }();
    return table;
}

// Resamples one line of n pixels (3 bytes each) to outN pixels written `stride` bytes apart.
// Leading and trailing runs copy the end pixels; both are kept within the output, and every tap
// is kept within the line.
void resampleLine(const std::uint8_t* line, int n, int outN, std::uint8_t* out, std::size_t stride) {
    const ProductTable& t = products();
    const std::int64_t whole = (std::int64_t{outN} * 100 / n) / 100;
    const int lead = static_cast<int>(std::min<std::int64_t>(whole + 1, outN));
    const int trail = static_cast<int>(std::max<std::int64_t>(outN - whole - 1, lead));
    auto copy = [&](int x, const std::uint8_t* pixel) { std::memcpy(out + static_cast<std::size_t>(x) * stride, pixel, 3); };
    for (int x = 0; x < lead; ++x) copy(x, line);
    const int last = n - 1;
    for (int x = lead; x < trail; ++x) {
        const std::int64_t p = std::int64_t{x} * n * 64 / outN;
        const int m = static_cast<int>(p >> 6), k = static_cast<int>(p & 63);
        const std::uint8_t* l0 = line + 3 * std::clamp(m - 1, 0, last);
        const std::uint8_t* l1 = line + 3 * std::clamp(m, 0, last);
        const std::uint8_t* l2 = line + 3 * std::clamp(m + 1, 0, last);
        const std::uint8_t* l3 = line + 3 * std::clamp(m + 2, 0, last);
        const auto& w0 = t[64 + k];
        const auto& w1 = t[k];
        const auto& w2 = t[64 - k];
        const auto& w3 = t[128 - k];
        std::uint8_t* o = out + static_cast<std::size_t>(x) * stride;
        for (int c = 0; c < 3; ++c)
            o[c] = static_cast<std::uint8_t>(std::clamp(w0[l0[c]] + w1[l1[c]] + w2[l2[c]] + w3[l3[c]], 0, 255));
    }
    for (int x = trail; x < outN; ++x) copy(x, line + 3 * last);
}

} // namespace

std::int32_t BicubicProduct(int phase, int value) { return products().at(static_cast<std::size_t>(phase)).at(static_cast<std::size_t>(value)); }

int CDibBitmap::ResizeBicubic(const CDibBitmap& source, const Rect& destRect, const Rect& sourceRect) {
    if (!source.IsValid()) return 0;
    const int dw = destRect.width(), dh = destRect.height();
    if (source.GetBitsPerPixel() != 24 || !source.HasBits()) {
        CDibBitmap stretched;
        if (!stretched.CreateFromRect(source, destRect, sourceRect, 24)) return 0;
        return ResizeBicubic(stretched, destRect, {0, 0, dw, dh});
    }
    if (&source == this) {
        const CDibBitmap copy(this);
        return ResizeBicubic(copy, destRect, sourceRect);
    }
    // Only the part of the source rectangle that lies in the source is read.
    const Rect from = Intersect(sourceRect, {0, 0, source.header_.width, source.header_.height});
    if (from.isEmpty() || dw <= 0 || dh <= 0) return 0;
    if (!Create({dw, dh}, 24)) return 0;

    const int sw = from.width(), sh = from.height();
    // Column-major work area: the horizontal pass writes column x of its output at x * sh.
    std::vector<std::uint8_t> work(static_cast<std::size_t>(std::max(sw, dw)) * static_cast<std::size_t>(std::max(sh, dh)) * 3);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max(sw, sh)) * 3);
    const std::size_t sourceRowBytes = source.GetRowBytes();
    const int firstStorageRow = source.header_.height - from.bottom;
    for (int row = 0; row < sh; ++row) {
        const std::uint8_t* src = source.bits_.data() + static_cast<std::size_t>(firstStorageRow + row) * sourceRowBytes +
                                  3 * static_cast<std::size_t>(from.left);
        std::memcpy(line.data(), src, 3 * static_cast<std::size_t>(sw));
        resampleLine(line.data(), sw, dw, work.data() + 3 * static_cast<std::size_t>(row), 3 * static_cast<std::size_t>(sh));
    }
    const std::size_t rowBytes = GetRowBytes();
    for (int x = 0; x < dw; ++x) {
        std::memcpy(line.data(), work.data() + 3 * static_cast<std::size_t>(x) * static_cast<std::size_t>(sh),
                    3 * static_cast<std::size_t>(sh));
        resampleLine(line.data(), sh, dh, bits_.data() + 3 * static_cast<std::size_t>(x), rowBytes);
    }
    Touch();
    return 1;
}

} // namespace pexora::core
