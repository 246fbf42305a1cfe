/*
 * Builds bitmaps with predictable pixels and moves them between memory, files and command-line
 * tools for the tests to compare. The patterns are computed from the coordinates and written
 * straight into the stored rows, while colours() reads pixels back through the bitmap's own
 * accessor. Command helpers report a failure through GoogleTest and still return their text, so
 * the calling test carries on.
 */
#include "app/core/tests/imaging_fixtures.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace pexora::core::testing {

CDibBitmap patterned(int width, int height, int bitsPerPixel) {
    CDibBitmap b;
    if (bitsPerPixel >= 16) {
        b.Create({width, height}, bitsPerPixel);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows are stored bottom-up, so picture row 0 is the last one in memory.
                std::uint8_t* row = b.GetBits() + static_cast<std::size_t>(height - 1 - y) * b.GetRowBytes();
                const auto r = static_cast<std::uint8_t>(x * 37 + y * 11), g = static_cast<std::uint8_t>(y * 53 + 7),
                           bl = static_cast<std::uint8_t>((x * y) * 5 + 3);
                if (bitsPerPixel == 16) {
                    // Five bits a channel with red on top: at (1, 0) red is 37, 37 >> 3 = 4, and v
                    // is 4 << 10 = 0x1000, stored low byte first.
                    const unsigned v = ((r >> 3u) << 10) | ((g >> 3u) << 5) | (bl >> 3u);
                    row[2 * x] = static_cast<std::uint8_t>(v), row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                } else {
                    const int n = bitsPerPixel / 8;
                    // At 32 bits the fourth byte is left as Create made it.
                    row[n * x] = bl, row[n * x + 1] = g, row[n * x + 2] = r;
                }
            }
        return b;
    }
    b.Create({width, height}, bitsPerPixel);
    const int entries = 1 << bitsPerPixel;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // At 4 bits, pixel (2, 3) gives 14 + 39 + 6 = 59, and 59 % 16 = 11.
            const unsigned index = static_cast<unsigned>(x * 7 + y * 13 + x * y) % static_cast<unsigned>(entries);
            std::uint8_t* row = b.GetBits() + static_cast<std::size_t>(height - 1 - y) * b.GetRowBytes();
            if (bitsPerPixel == 8) row[x] = static_cast<std::uint8_t>(index);
            else if (bitsPerPixel == 4) row[x >> 1] = static_cast<std::uint8_t>(row[x >> 1] & ~(15 << (x & 1 ? 0 : 4))) | static_cast<std::uint8_t>(index << (x & 1 ? 0 : 4));
            else row[x >> 3] = static_cast<std::uint8_t>(index ? row[x >> 3] | (0x80 >> (x & 7)) : row[x >> 3] & ~(0x80 >> (x & 7)));
        }
    return b;
}

bool writeBmpFile(const CDibBitmap& bitmap, const std::filesystem::path& file, float dotsPerInch) {
    FileStream out(file, FileStream::Mode::Write);
    return bitmap.WriteBmp(out, dotsPerInch) == 1 && out.Close();
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string run(const std::string& command) {
    const auto result = pexora::testing::runCommand(command);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.out << result.err;
    return result.out;
}

std::string differingPixels(const std::filesystem::path& a, const std::filesystem::path& b) {
    // compare exits 1 when the pictures differ; the count is on its error stream.
    const auto result = pexora::testing::runCommand("compare -metric AE " + quoted(a) + " " + quoted(b) + " null:");
    // Any other status means the tool itself failed, and its error text is then no count.
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.err;
    return result.err;
}

std::vector<ColourRef> colours(const CDibBitmap& bitmap) {
    std::vector<ColourRef> out;
    const auto size = bitmap.GetSize();
    // Callers rely on this order: pixel (x, y) is at y * width + x.
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) out.push_back(bitmap.ColourAt(x, y));
    return out;
}

} // namespace pexora::core::testing
