// Bitmaps for the models' tests whose pixels tell where they came from.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "app/core/imaging/dib_bitmap.h"

namespace pexora::ui::testing {

// 24 bits; pixel (x, y) is red seed + x, green y, blue 7 (each modulo 256).
inline core::CDibBitmap Gradient(std::int32_t width, std::int32_t height, std::uint8_t seed = 0) {
    core::CDibBitmap bitmap;
    EXPECT_EQ(bitmap.Create({width, height}, 24), 1);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.GetBits() + static_cast<std::size_t>(height - 1 - y) * bitmap.GetRowBytes();
        for (int x = 0; x < width; ++x) {
            row[3 * x] = 7;
            row[3 * x + 1] = static_cast<std::uint8_t>(y);
            row[3 * x + 2] = static_cast<std::uint8_t>(seed + x);
        }
    }
    return bitmap;
}

} // namespace pexora::ui::testing
