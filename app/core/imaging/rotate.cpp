// Rotation by any angle through inverse nearest-neighbour mapping in 8.8 fixed point with the
// 256-step sine table, and mirroring in place.
#include <algorithm>
#include <cstdint>
#include <new>
#include <cstring>
#include <utility>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"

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
    const int bytesPerPixel = h.bitCount / 8;
    for (int i = 0; i < newHeight; ++i) {
        std::uint8_t* out = bits.data() + static_cast<std::size_t>(newHeight - 1 - i) * newRowBytes;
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
                if (h.bitCount == 1) out[j >> 3] = static_cast<std::uint8_t>(out[j >> 3] | (index << (7 - (j & 7))));
                else out[j >> 1] = static_cast<std::uint8_t>(out[j >> 1] | (index << (j & 1 ? 0 : 4)));
            }
        }
    }
    h.sizeImage = static_cast<std::uint32_t>(bits.size());
    header_ = h;
    bits_ = std::move(bits);
    Touch();
    return 1;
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
