// Separable bicubic resize of 24-bit bitmaps by cubic convolution (a = -0.7). Every tap is one
// lookup in a table of precomputed weight x value products; positions resolve to 1/64 pixel.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/core/correction/row_parallel.h"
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
    int lead = 0, trail = 0, last = 0;
    std::vector<int> tap;    // four pixel indexes per interpolated output
    std::vector<int> phase;  // k per interpolated output

    LinePlan(int n, int outN) {
        const std::int64_t whole = (std::int64_t{outN} * 100 / n) / 100;
        lead = static_cast<int>(std::min<std::int64_t>(whole + 1, outN));
        trail = static_cast<int>(std::max<std::int64_t>(outN - whole - 1, lead));
        last = n - 1;
        for (int x = lead; x < trail; ++x) {
            const std::int64_t p = std::int64_t{x} * n * 64 / outN;
            const int m = static_cast<int>(p >> 6);
            phase.push_back(static_cast<int>(p & 63));
            for (int d = -1; d <= 2; ++d) tap.push_back(std::clamp(m + d, 0, last));
        }
    }
};

// Output x of a line of 3-byte pixels resampled by `plan`.
inline void resamplePixel(const ProductTable& t, const LinePlan& plan, int x, const std::uint8_t* line, std::uint8_t* out) {
    if (x < plan.lead) {
        std::memcpy(out, line, 3);
    } else if (x >= plan.trail) {
        std::memcpy(out, line + 3 * plan.last, 3);
    } else {
        const std::size_t i = static_cast<std::size_t>(x - plan.lead);
        const int k = plan.phase[i];
        const int* tap = &plan.tap[4 * i];
        const auto& w0 = t[64 + k];
        const auto& w1 = t[k];
        const auto& w2 = t[64 - k];
        const auto& w3 = t[128 - k];
        const std::uint8_t* l0 = line + 3 * tap[0];
        const std::uint8_t* l1 = line + 3 * tap[1];
        const std::uint8_t* l2 = line + 3 * tap[2];
        const std::uint8_t* l3 = line + 3 * tap[3];
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>(std::clamp(w0[l0[c]] + w1[l1[c]] + w2[l2[c]] + w3[l3[c]], 0, 255));
    }
}

// The result is made in strips of this many bytes of work area: a strip of output columns goes
// through both passes while its part of the work area stays in the cache. A work area of the
// whole picture costs more in page faults and cache misses than the arithmetic itself.
constexpr std::size_t kStripWorkBytes = 256 * 1024;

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
    const LinePlan across(sw, dw), down(sh, dh);
    const ProductTable& t = products();
    const std::size_t sourceRowBytes = source.GetRowBytes(), rowBytes = GetRowBytes();
    const std::uint8_t* firstSourceRow = source.bits_.data() +
                                         static_cast<std::size_t>(source.header_.height - from.bottom) * sourceRowBytes +
                                         3 * static_cast<std::size_t>(from.left);
    const int stripWidth = static_cast<int>(std::clamp<std::size_t>(kStripWorkBytes / (3 * static_cast<std::size_t>(sh)), 1, dw));
    const int strips = (dw + stripWidth - 1) / stripWidth;
    std::atomic<bool> outOfMemory{false};

    // Strips are independent, so they may go to several threads; each has its own work area.
    ForEachRowBlock(strips, [&](std::int64_t firstStrip, std::int64_t endStrip) {
        // Column-major work area of one strip: the horizontal pass puts output column x0 + c of
        // source row `row` at c * sh + row.
        const std::size_t columnBytes = 3 * static_cast<std::size_t>(sh);
        const std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[columnBytes * static_cast<std::size_t>(stripWidth)]);
        if (!work) {
            outOfMemory = true;
            return;
        }
        for (std::int64_t strip = firstStrip; strip < endStrip; ++strip) {
            const int x0 = static_cast<int>(strip) * stripWidth, x1 = std::min(dw, x0 + stripWidth);
            // Horizontal pass: the source rectangle's rows from its bottom row upward.
            for (int row = 0; row < sh; ++row) {
                const std::uint8_t* line = firstSourceRow + static_cast<std::size_t>(row) * sourceRowBytes;
                std::uint8_t* column = work.get() + 3 * static_cast<std::size_t>(row);
                for (int x = x0; x < x1; ++x, column += columnBytes) resamplePixel(t, across, x, line, column);
            }
            // Vertical pass: the strip's part of each storage row of this bitmap, bottom row first,
            // from the work area's columns.
            for (int y = 0; y < dh; ++y) {
                std::uint8_t* out = bits_.data() + static_cast<std::size_t>(y) * rowBytes + 3 * static_cast<std::size_t>(x0);
                const std::uint8_t* column = work.get();
                for (int x = x0; x < x1; ++x, column += columnBytes, out += 3) resamplePixel(t, down, y, column, out);
            }
        }
    });
    if (outOfMemory) return 0;
    Touch();
    return 1;
}

} // namespace pexora::core
