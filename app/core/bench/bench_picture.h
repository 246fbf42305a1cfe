// The picture the bitmap benchmarks work on: a 24-bit bitmap whose every pixel differs from its
// neighbours, so that no operation finds a short cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/core/imaging/dib_bitmap.h"

inline pexora::core::CDibBitmap PatternedPicture(int width, int height) {
    pexora::core::CDibBitmap b;
    b.Create({width, height}, 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.GetBits() + static_cast<std::size_t>(y) * b.GetRowBytes();
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 7 + y);
            row[3 * x + 1] = static_cast<std::uint8_t>((x ^ y) + x / 16);
            row[3 * x + 2] = static_cast<std::uint8_t>(y * 3 + (x * y >> 9));
        }
    }
    return b;
}
