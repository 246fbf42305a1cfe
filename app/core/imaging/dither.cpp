// Floyd-Steinberg error diffusion to a 1-bit black-and-white bitmap and to an 8-bit bitmap with
// the halftone table, in 16.16 fixed point with two error rows. Shifts of negative errors round
// toward minus infinity, as arithmetic shifts do.
#include <algorithm>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"

namespace pexora::core {
namespace {

constexpr std::int32_t kOne = 65536;

// Sixteenths of an error: 16 levels at weight 7 pass on 7. A raw error of -1 at weight 7 gives -1,
// not 0.
std::int32_t share(std::int32_t error, int weight) {
    return static_cast<std::int32_t>((std::int64_t{error} * weight) >> 4);
}

// Diffused error can push a value outside 0..255. Only this reading is clamped; the callers
// compute the error from the unclamped value.
int integerPart(std::int32_t value) { return std::clamp(value >> 16, 0, 255); }

} // namespace

// Works from storage row 0, the bottom of the picture, upward, with one row being decided while
// the next collects errors. When out is this bitmap, a copy is read instead, since Create replaces
// the bits.
int CDibBitmap::ConvertTo1Bit(CDibBitmap& out) const {
    if (!HasBits()) return 0;
    if (&out == this) {
        const CDibBitmap copy(this);
        return copy.ConvertTo1Bit(out);
    }
    const int width = header_.width, height = header_.height;
    if (!out.Create({width, height}, 1)) return 0;
    const std::int32_t whiteRed = (*out.palette_)[1].red, blackRed = (*out.palette_)[0].red;

    // Grey of a pixel x 65536; storage row s is picture row height - 1 - s.
    auto load = [&](int storageRow, std::vector<std::int32_t>& into) {
        const int y = height - 1 - storageRow;
        for (int x = 0; x < width; ++x) {
            if (header_.bitCount == 1) {
                // A 1-bit source goes by index alone: 0 is white and 1 black, whatever its palette
                // holds.
                into[x] = IndexAt(x, y) ? 0 : 255 * kOne;
            } else {
                const ColourRef c = ColourAt(x, y);
                const std::int64_t sum = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
                // Multiplying before dividing keeps the fraction: a sum of 61 gives 20.33 levels,
                // not 20.
                into[x] = static_cast<std::int32_t>(sum * kOne / 3);
            }
        }
    };
    std::vector<std::int32_t> current(static_cast<std::size_t>(width)), next(static_cast<std::size_t>(width));
    load(0, current);
    for (int s = 0; s < height; ++s) {
        const bool hasNext = s + 1 < height;
        // The next row must be loaded before this one is dithered, because load overwrites the
        // buffer and the errors are added on top.
        if (hasNext) load(s + 1, next);
        std::uint8_t* outRow = out.bits_.data() + static_cast<std::size_t>(s) * out.GetRowBytes();
        for (int x = 0; x < width; ++x) {
            const std::int32_t value = current[x];
            const bool bit = integerPart(value) >= 128;
            // The leftmost pixel is the high bit: x = 10 is mask 0x20 of byte 1. Both branches
            // write, so the result does not depend on what the row held.
            if (bit) outRow[x >> 3] = static_cast<std::uint8_t>(outRow[x >> 3] | (0x80 >> (x & 7)));
            else outRow[x >> 3] = static_cast<std::uint8_t>(outRow[x >> 3] & ~(0x80 >> (x & 7)));
            // With black at 0, a grey of 100 leaves an error of 100: 43.75 go right and 18.75,
            // 31.25 and 6.25 to the next row. Shares past an edge are dropped.
            const std::int32_t e = value - kOne * (bit ? whiteRed : blackRed);
            if (x < width - 1) current[x + 1] += share(e, 7);
            if (hasNext) {
                if (x >= 1) next[x - 1] += share(e, 3);
                next[x] += share(e, 5);
                if (x < width - 1) next[x + 1] += share(e, 1);
            }
        }
        std::swap(current, next);
    }
    out.Touch();
    return 1;
}

// Red, green and blue carry separate errors, but one table entry is chosen from all three
// together. Row order and conversion onto itself work as in ConvertTo1Bit.
int CDibBitmap::ConvertTo8Bit(CDibBitmap& out) const {
    if (!HasBits()) return 0;
    if (&out == this) {
        const CDibBitmap copy(this);
        return copy.ConvertTo8Bit(out);
    }
    const int width = header_.width, height = header_.height;
    if (!out.Create({width, height}, 8, nullptr, standardColourTable(256))) return 0;
    const std::vector<ColourEntry>& table = *out.palette_;

    // Three values per pixel, with a guard pixel at each end of the row that absorbs what
    // diffuses past the edges.
    const std::size_t rowValues = 3 * (static_cast<std::size_t>(width) + 2);
    auto load = [&](int storageRow, std::vector<std::int32_t>& into) {
        const int y = height - 1 - storageRow;
        // Clears the guard pixels too, which still hold errors from the buffer's last use.
        std::fill(into.begin(), into.end(), 0);
        for (int x = 0; x < width; ++x) {
            std::int32_t* v = into.data() + 3 * (static_cast<std::size_t>(x) + 1);
            if (header_.bitCount == 1) {
                const std::int32_t level = IndexAt(x, y) ? 0 : 255 * kOne;
                v[0] = v[1] = v[2] = level;
            } else {
                const ColourRef c = ColourAt(x, y);
                v[0] = static_cast<std::int32_t>(c & 0xFF) * kOne;
                v[1] = static_cast<std::int32_t>((c >> 8) & 0xFF) * kOne;
                v[2] = static_cast<std::int32_t>((c >> 16) & 0xFF) * kOne;
            }
        }
    };
    std::vector<std::int32_t> current(rowValues), next(rowValues);
    load(0, current);
    for (int s = 0; s < height; ++s) {
        if (s + 1 < height) load(s + 1, next);
        else std::fill(next.begin(), next.end(), 0);  // the last row's diffusion goes nowhere
        std::uint8_t* outRow = out.bits_.data() + static_cast<std::size_t>(s) * out.GetRowBytes();
        for (int x = 0; x < width; ++x) {
            std::int32_t* v = current.data() + 3 * (static_cast<std::size_t>(x) + 1);
            const int r = integerPart(v[0]), g = integerPart(v[1]), b = integerPart(v[2]);
            // Colours round each channel to the nearest of six levels 51 apart and land in
            // 10..225: (200, 100, 30) gives steps 4, 2 and 1, so 10 + 144 + 12 + 1 = 167. Greys
            // divisible by 32 take 226..233, so 64 gives 228.
            int index;
            // Has to come first: 128 is divisible by 32 as well and would otherwise get 230.
            if (r == 128 && g == 128 && b == 128) index = 7;
            else if (r == g && g == b && r % 32 == 0) index = 226 + r / 32;
            else index = 10 + 36 * ((r + 25) / 51) + 6 * ((g + 25) / 51) + (b + 25) / 51;
            outRow[x] = static_cast<std::uint8_t>(index);
            // The error is measured against the entry's real colour, so the index formulas depend
            // on the order of standardColourTable(256).
            const std::int32_t chosen[3] = {table[index].red, table[index].green, table[index].blue};
            std::int32_t* below = next.data() + 3 * (static_cast<std::size_t>(x) + 1);
            for (int c = 0; c < 3; ++c) {
                const std::int32_t e = v[c] - kOne * chosen[c];
                // At the last column this lands in the right guard, and below[c - 3] at the first
                // column lands in the left one, so no edge tests are needed.
                v[3 + c] += share(e, 7);
                below[c - 3] += share(e, 3);
                below[c] += share(e, 5);
                below[c + 3] += share(e, 1);
            }
        }
        std::swap(current, next);
    }
    out.Touch();
    return 1;
}

} // namespace pexora::core
