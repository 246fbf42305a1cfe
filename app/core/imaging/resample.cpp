// Separable bicubic resize of 24-bit bitmaps by cubic convolution (a = -0.7). Every tap is one
// lookup in a table of precomputed weight x value products; positions resolve to 1/64 pixel.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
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

// Where each output of a line of n pixels resampled to outN reads: a leading run that copies the
// first pixel, interpolated outputs at p = x * n * 64 / outN (pixel m = p / 64, phase k = p mod 64),
// and a trailing run that copies the last pixel. Both runs are kept within the output and every
// tap within the line.
struct LinePlan {
    int lead = 0, trail = 0;
    std::vector<int> tap;    // four pixel indexes per interpolated output
    std::vector<int> phase;  // k per interpolated output

    LinePlan(int n, int outN) {
        const std::int64_t whole = (std::int64_t{outN} * 100 / n) / 100;
        lead = static_cast<int>(std::min<std::int64_t>(whole + 1, outN));
        trail = static_cast<int>(std::max<std::int64_t>(outN - whole - 1, lead));
        const int last = n - 1;
        for (int x = lead; x < trail; ++x) {
            const std::int64_t p = std::int64_t{x} * n * 64 / outN;
            const int m = static_cast<int>(p >> 6);
            phase.push_back(static_cast<int>(p & 63));
            for (int d = -1; d <= 2; ++d) tap.push_back(std::clamp(m + d, 0, last));
        }
    }
};

// Resamples one line of 3-byte pixels into `out`, outputs `stride` bytes apart.
void resampleLine(const LinePlan& plan, const std::uint8_t* line, int n, int outN, std::uint8_t* out, std::size_t stride) {
    const ProductTable& t = products();
    for (int x = 0; x < plan.lead; ++x) std::memcpy(out + static_cast<std::size_t>(x) * stride, line, 3);
    const int* tap = plan.tap.data();
    for (int x = plan.lead; x < plan.trail; ++x, tap += 4) {
        const int k = plan.phase[static_cast<std::size_t>(x - plan.lead)];
        const auto& w0 = t[64 + k];
        const auto& w1 = t[k];
        const auto& w2 = t[64 - k];
        const auto& w3 = t[128 - k];
        const std::uint8_t* l0 = line + 3 * tap[0];
        const std::uint8_t* l1 = line + 3 * tap[1];
        const std::uint8_t* l2 = line + 3 * tap[2];
        const std::uint8_t* l3 = line + 3 * tap[3];
        std::uint8_t* o = out + static_cast<std::size_t>(x) * stride;
        for (int c = 0; c < 3; ++c)
            o[c] = static_cast<std::uint8_t>(std::clamp(w0[l0[c]] + w1[l1[c]] + w2[l2[c]] + w3[l3[c]], 0, 255));
    }
    for (int x = plan.trail; x < outN; ++x) std::memcpy(out + static_cast<std::size_t>(x) * stride, line + 3 * (n - 1), 3);
}

// Lines resampled together before they are moved to their strided places, so that the moves go
// to neighbouring bytes; the results are those of one line at a time.
constexpr int kBlock = 16;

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
    // Every pixel of the result is written below, so its white background is never seen and
    // is not painted first.
    DibHeader header;
    header.width = dw;
    header.height = dh;
    header.bitCount = 24;
    header.xPelsPerMeter = header.yPelsPerMeter = kScreenPelsPerMeter;
    if (!MakeSection(header, {})) return 0;

    const int sw = from.width(), sh = from.height();
    // Column-major work area: the horizontal pass puts column x of its output at x * sh.
    // Left uninitialised: only dw x sh of it is written and read, so the rest is never touched.
    const std::unique_ptr<std::uint8_t[]> work(
        new (std::nothrow) std::uint8_t[static_cast<std::size_t>(std::max(sw, dw)) * static_cast<std::size_t>(std::max(sh, dh)) * 3]);
    if (!work) return 0;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(std::max(dw, dh)) * 3);
    const std::size_t sourceRowBytes = source.GetRowBytes();
    const int firstStorageRow = source.header_.height - from.bottom;

    // Horizontal pass: the source rectangle's rows from its bottom row upward.
    const LinePlan across(sw, dw);
    for (int row0 = 0; row0 < sh; row0 += kBlock) {
        const int rows = std::min(kBlock, sh - row0);
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* line = source.bits_.data() + static_cast<std::size_t>(firstStorageRow + row0 + r) * sourceRowBytes +
                                       3 * static_cast<std::size_t>(from.left);
            resampleLine(across, line, sw, dw, block.data() + 3 * static_cast<std::size_t>(r), 3 * kBlock);
        }
        for (int x = 0; x < dw; ++x)
            std::memcpy(work.get() + 3 * (static_cast<std::size_t>(x) * static_cast<std::size_t>(sh) + static_cast<std::size_t>(row0)),
                        block.data() + 3 * static_cast<std::size_t>(x) * kBlock, 3 * static_cast<std::size_t>(rows));
    }

    // Vertical pass: each column of the work area to the storage rows of this bitmap, bottom first.
    const LinePlan down(sh, dh);
    const std::size_t rowBytes = GetRowBytes();
    for (int x0 = 0; x0 < dw; x0 += kBlock) {
        const int columns = std::min(kBlock, dw - x0);
        for (int c = 0; c < columns; ++c)
            resampleLine(down, work.get() + 3 * static_cast<std::size_t>(x0 + c) * static_cast<std::size_t>(sh), sh, dh,
                         block.data() + 3 * static_cast<std::size_t>(c), 3 * kBlock);
        for (int y = 0; y < dh; ++y)
            std::memcpy(bits_.data() + static_cast<std::size_t>(y) * rowBytes + 3 * static_cast<std::size_t>(x0),
                        block.data() + 3 * static_cast<std::size_t>(y) * kBlock, 3 * static_cast<std::size_t>(columns));
    }
    Touch();
    return 1;
}

} // namespace pexora::core
