// Rotation by any angle through inverse nearest-neighbour mapping in 8.8 fixed point with the
// 256-step sine table, and mirroring in place. Quarter turns, where the mapping is exact, copy
// in cache-sized tiles.
#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <cstring>
#include <utility>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/imaging/strided_copy.h"

namespace pexora::core {
namespace {

// The bounds of a rectangle's four corners turned about the origin. Two opposite corners are not
// enough: at 45 degrees they land on one vertical line.
Rect rotatedBounds(const Rect& r, int degrees) {
    Point corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    Rect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (Point& p : corners) {
        RotatePoint(p, {0, 0}, degrees);
        bounds = {std::min(bounds.left, p.x), std::min(bounds.top, p.y), std::max(bounds.right, p.x),
                  std::max(bounds.bottom, p.y)};
    }
    return bounds;
}

// A quarter turn's table sine and cosine are exact (0 or +-256), so the inverse mapping is a whole
// step per destination column and row: destination (j, i) reads source
// (x0 + j * xPerColumn + i * xPerRow, y0 + j * yPerColumn + i * yPerRow), coordinates from the top.
struct QuarterMapping {
    int x0, y0, xPerColumn, yPerColumn, xPerRow, yPerRow;
    int xAt(int j, int i) const { return x0 + j * xPerColumn + i * xPerRow; }
    int yAt(int j, int i) const { return y0 + j * yPerColumn + i * yPerRow; }
};

std::optional<QuarterMapping> quarterMapping(std::int32_t s, std::int32_t c, int e, int f) {
    const bool exact = (s == 0 && (c == 256 || c == -256)) || (c == 0 && (s == 256 || s == -256));
    if (!exact) return std::nullopt;
    // X = c (j - e) - s (i - f) and Y = s (j - e) + c (i - f), all whole multiples of 256.
    return QuarterMapping{(s * f - c * e) / 256, (-s * e - c * f) / 256, c / 256, s / 256, -s / 256, c / 256};
}

// One bottom-up DIB's bits as the turn sees them.
struct Bits {
    const std::uint8_t* data;
    std::size_t rowBytes;
    int width, height;
};

// Sub-byte pixels of the destination rectangle [j0, j1) x [i0, i1), bit by bit; out is zeroed.
void turnSubByteTile(const Bits& in, std::uint8_t* out, std::size_t outRowBytes, int outHeight, int bitCount,
                     const QuarterMapping& m, int j0, int j1, int i0, int i1) {
    const int perByte = 8 / bitCount;
    const unsigned mask = (1u << bitCount) - 1;
    for (int i = i0; i < i1; ++i) {
        std::uint8_t* row = out + static_cast<std::size_t>(outHeight - 1 - i) * outRowBytes;
        for (int j = j0; j < j1; ++j) {
            const int sx = m.xAt(j, i), sy = m.yAt(j, i);
            const std::uint8_t byte = in.data[static_cast<std::size_t>(in.height - 1 - sy) * in.rowBytes + static_cast<std::size_t>(sx / perByte)];
            const unsigned index = (byte >> ((perByte - 1 - sx % perByte) * bitCount)) & mask;
            row[j / perByte] = static_cast<std::uint8_t>(row[j / perByte] | (index << ((perByte - 1 - j % perByte) * bitCount)));
        }
    }
}

// A half turn of whole-byte pixels in place: rows i and h - 1 - i trade places, each reversed,
// through one row of scratch; the row padding ends zeroed, as in a newly made turn.
void halfTurnInPlace(std::uint8_t* bits, std::size_t rowBytes, int width, int height, int pixelBytes) {
    const std::size_t pictureBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(pixelBytes);
    std::vector<std::uint8_t> scratch(pictureBytes);
    auto reversed = [&](const std::uint8_t* from, std::uint8_t* to) {
        CopyStrided({from + pictureBytes - static_cast<std::size_t>(pixelBytes), -pixelBytes, 0}, {to, pixelBytes, 0}, width, 1,
                    pixelBytes);
    };
    for (int i = 0; i < (height + 1) / 2; ++i) {
        std::uint8_t* a = bits + static_cast<std::size_t>(i) * rowBytes;
        std::uint8_t* b = bits + static_cast<std::size_t>(height - 1 - i) * rowBytes;
        reversed(a, scratch.data());
        if (a != b) reversed(b, a);
        std::memcpy(b, scratch.data(), pictureBytes);
    }
    for (int i = 0; i < height; ++i) std::memset(bits + static_cast<std::size_t>(i) * rowBytes + pictureBytes, 0, rowBytes - pictureBytes);
}

// The whole quarter turn into the zeroed out: whole pixels through the tiled strided copy,
// sub-byte pixels in tiles of the same kind.
void turnByQuarters(const Bits& in, int bitCount, std::uint8_t* out, int outWidth, int outHeight, const QuarterMapping& m) {
    const std::size_t outRowBytes = dibRowBytes(outWidth, bitCount);
    if (bitCount >= 8) {
        const auto pixel = static_cast<std::ptrdiff_t>(bitCount / 8);
        const auto stride = static_cast<std::ptrdiff_t>(in.rowBytes);
        // Rows from the top lie at falling addresses in the bottom-up storage.
        const ConstStridedGrid from{in.data + (in.height - 1 - m.y0) * stride + m.x0 * pixel,
                                    m.xPerColumn * pixel - m.yPerColumn * stride, m.xPerRow * pixel - m.yPerRow * stride};
        const auto outStride = static_cast<std::ptrdiff_t>(outRowBytes);
        const StridedGrid to{out + (outHeight - 1) * outStride, pixel, -outStride};
        CopyStrided(from, to, outWidth, outHeight, static_cast<std::int32_t>(pixel));
        return;
    }
    constexpr int kTile = 64;
    for (int i0 = 0; i0 < outHeight; i0 += kTile)
        for (int j0 = 0; j0 < outWidth; j0 += kTile)
            turnSubByteTile(in, out, outRowBytes, outHeight, bitCount, m, j0, std::min(j0 + kTile, outWidth), i0,
                            std::min(i0 + kTile, outHeight));
}

} // namespace

int CDibBitmap::Rotate(int degrees) {
    if (!HasBits()) return 0;
    if (degrees % 360 == 0) return 1;
    const int width = header_.width, height = header_.height;
    const Rect size = rotatedBounds({0, 0, width, height}, degrees);
    const int newWidth = size.width(), newHeight = size.height();
    const Rect pixels = rotatedBounds({0, 0, width - 1, height - 1}, degrees);
    const int e = -pixels.left, f = -pixels.top;

    // The inverse rotation, as a table step.
    const int inverse = ((-degrees) % 360 + 360) % 360;
    const std::int32_t s = SineTable256(inverse * 256 / 360), c = CosineTable256(inverse * 256 / 360);

    if (newWidth <= 0 || newHeight <= 0) return 0;
    // A half turn keeps the size, so whole-byte pixels turn where they are.
    const auto quarter = quarterMapping(s, c, e, f);
    const bool halfTurn = quarter && quarter->x0 == width - 1 && quarter->y0 == height - 1 && quarter->xPerColumn == -1 &&
                          quarter->yPerRow == -1 && newWidth == width && newHeight == height;
    if (halfTurn && header_.bitCount >= 8 && bits_.size() == GetRowBytes() * static_cast<std::size_t>(height)) {
        halfTurnInPlace(bits_.data(), GetRowBytes(), width, height, header_.bitCount / 8);
        header_.sizeImage = static_cast<std::uint32_t>(bits_.size());
        Touch();
        return 1;
    }
    DibHeader h = header_;
    h.width = newWidth;
    h.height = newHeight;
    const std::size_t newRowBytes = dibRowBytes(newWidth, h.bitCount);
    std::vector<std::uint8_t> bits;
    try {
        bits.assign(newRowBytes * static_cast<std::size_t>(std::max(newHeight, 0)), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    auto inside = [&](int j, int i) {
        const int sx = quarter->xAt(j, i), sy = quarter->yAt(j, i);
        return sx >= 0 && sy >= 0 && sx < width && sy < height;
    };
    if (quarter && inside(0, 0) && inside(newWidth - 1, 0) && inside(0, newHeight - 1) &&
        inside(newWidth - 1, newHeight - 1)) {
        turnByQuarters({bits_.data(), GetRowBytes(), width, height}, h.bitCount, bits.data(), newWidth, newHeight, *quarter);
    } else {
        TurnByMapping(bits.data(), newRowBytes, newWidth, newHeight, e, f, s, c);
    }
    h.sizeImage = static_cast<std::uint32_t>(bits.size());
    header_ = h;
    bits_ = std::move(bits);
    Touch();
    return 1;
}

// Any angle: each destination pixel by the inverse mapping, incrementally; pixels that fall
// outside the source stay 0.
void CDibBitmap::TurnByMapping(std::uint8_t* bits, std::size_t newRowBytes, int newWidth, int newHeight, int e, int f,
                               std::int32_t s, std::int32_t c) const {
    const int width = header_.width, height = header_.height;
    const int bytesPerPixel = header_.bitCount / 8;
    for (int i = 0; i < newHeight; ++i) {
        std::uint8_t* out = bits + static_cast<std::size_t>(newHeight - 1 - i) * newRowBytes;
        std::int32_t x = c * (0 - e) - s * (i - f);
        std::int32_t y = s * (0 - e) + c * (i - f);
        for (int j = 0; j < newWidth; ++j, x += c, y += s) {
            const int sx = x >> 8, sy = y >> 8;
            if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;  // stays 0
            const std::uint8_t* in = RowFromTop(sy);
            if (bytesPerPixel) {
                std::memcpy(out + static_cast<std::size_t>(j) * bytesPerPixel, in + static_cast<std::size_t>(sx) * bytesPerPixel,
                            static_cast<std::size_t>(bytesPerPixel));
            } else {
                const unsigned index = IndexAt(sx, sy);
                if (header_.bitCount == 1) out[j >> 3] = static_cast<std::uint8_t>(out[j >> 3] | (index << (7 - (j & 7))));
                else out[j >> 1] = static_cast<std::uint8_t>(out[j >> 1] | (index << (j & 1 ? 0 : 4)));
            }
        }
    }
}

void CDibBitmap::Flip(bool horizontal, bool vertical) {
    if (!HasBits()) return;
    const std::size_t rowBytes = GetRowBytes();
    const int height = header_.height, width = header_.width;
    if (vertical) {
        for (int i = 0; i < height / 2; ++i)
            std::swap_ranges(bits_.begin() + static_cast<std::ptrdiff_t>(i * rowBytes),
                             bits_.begin() + static_cast<std::ptrdiff_t>((i + 1) * rowBytes),
                             bits_.begin() + static_cast<std::ptrdiff_t>((height - 1 - i) * rowBytes));
    }
    // Whole bytes per pixel: 0 for 1 and 4 bits (and 16), which a horizontal flip leaves alone.
    const int pixelBytes = GetChannelCount() * GetBitsPerChannel() / 8;
    if (horizontal && pixelBytes > 0) {
        for (int row = 0; row < height; ++row) {
            std::uint8_t* r = bits_.data() + static_cast<std::size_t>(row) * rowBytes;
            for (int x = 0; x < width / 2; ++x)
                std::swap_ranges(r + x * pixelBytes, r + (x + 1) * pixelBytes, r + (width - 1 - x) * pixelBytes);
        }
    }
    Touch();
}

} // namespace pexora::core
