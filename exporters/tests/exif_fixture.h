// Exif data as hosts hand it over: a self-contained Exif directory for TIFF files (offsets from
// the block's first byte) and a complete APP1 payload for JPEG files.
#pragma once

#include <cstdint>
#include <vector>

namespace pexora::exporters::testing {

enum class ExifFor { Tiff, Jpeg };

// The Exif directory, its offsets counted from an origin `start` bytes before it. For JPEG it
// also holds the fields a compressed image needs and an interoperability directory.
std::vector<std::uint8_t> exifDirectory(ExifFor target, std::uint32_t start, std::uint32_t width = 0,
                                        std::uint32_t height = 0);

// "Exif\0\0", a little-endian TIFF header, IFD0 with the resolution fields and the Exif pointer.
std::vector<std::uint8_t> exifApp1Payload(std::uint32_t width, std::uint32_t height);

// The values exiftool must read back from either.
inline constexpr const char* kExifDateTimeOriginal = "2024:05:06 07:08:09";

} // namespace pexora::exporters::testing
