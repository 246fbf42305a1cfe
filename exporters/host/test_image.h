// Pictures for the command-line host and the tests: PPM/PGM files (8 or 16 bit) read and
// written, and a picture stored in the row layout of any writable type code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pexora::exporters::host {

// A picture, top row first; samples in red, green, blue order (or grey), 8 or 16 bits.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 or 3
    int bits = 0;     // 8 or 16
    std::vector<std::uint16_t> samples;

    std::uint16_t at(int x, int y, int c) const {
        return samples[(static_cast<std::size_t>(y) * width + x) * channels + c];
    }
};

std::optional<Picture> readPnm(const std::filesystem::path& path, std::string* error = nullptr);
bool writePnm(const std::filesystem::path& path, const Picture& picture);

// An image as a host hands it over.
struct StoredImage {
    std::int32_t code = 0;
    std::int32_t width = 0, height = 0, rowBytes = 0, channels = 0, bitsPerChannel = 0;
    bool bottomUp = false;
    std::vector<std::uint8_t> bytes;   // height × rowBytes
    std::vector<std::uint8_t> palette; // blue, green, red, 0 entries (indexed codes), else empty
};

// The picture laid out for `code` with rows padded to `rowAlign` bytes (plus `extraRowBytes`).
// Indexed codes take the index from the first sample's high bits and, without a palette given,
// a grey ramp. Grey codes need a grey picture, colour codes a colour one.
std::optional<StoredImage> layOut(const Picture& picture, std::int32_t code, bool bottomUp, int rowAlign = 4,
                                  int extraRowBytes = 0, const std::vector<std::uint8_t>& palette = {});

// What a viewer shows of a stored image: indexed pixels looked up in the palette (colour), grey
// and colour samples as stored, 16-bit samples kept.
Picture appearance(const StoredImage& image);

} // namespace pexora::exporters::host
