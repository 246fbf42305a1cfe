// Small pictures and file helpers shared by the bitmap tests: patterned bitmaps of every depth,
// BMP files written and read back, and the independent tools (ImageMagick, Python PIL) that judge
// them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"
#include "tests/support/programs.h"

namespace pexora::core::testing {

// A picture where every pixel differs from its neighbours: at 24 and 32 bits a colour made from
// the coordinates, at 8 bits and fewer an index pattern over the standard table.
CDibBitmap patterned(int width, int height, int bitsPerPixel);

// A 24-bit bitmap whose colour is f(x, y), coordinates from the top-left.
template <typename F>
CDibBitmap painted24(int width, int height, F colourAt) {
    CDibBitmap b;
    b.Create({width, height}, 24);
    std::uint8_t* bits = b.GetBits();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const ColourRef c = colourAt(x, y);
            std::uint8_t* p = bits + static_cast<std::size_t>(height - 1 - y) * b.GetRowBytes() + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(c >> 16), p[1] = static_cast<std::uint8_t>(c >> 8), p[2] = static_cast<std::uint8_t>(c);
        }
    return b;
}

bool writeBmpFile(const CDibBitmap& bitmap, const std::filesystem::path& file, float dotsPerInch = 96.0f);
std::vector<std::uint8_t> readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// Runs a shell command; fails the test (with its output) when it does not exit 0.
std::string run(const std::string& command);
std::string quoted(const std::filesystem::path& path);

// ImageMagick's count of differing pixels between two image files ("0" when equal).
std::string differingPixels(const std::filesystem::path& a, const std::filesystem::path& b);

// The colour of every pixel, row by row from the top, as 0x00BBGGRR.
std::vector<ColourRef> colours(const CDibBitmap& bitmap);

} // namespace pexora::core::testing
