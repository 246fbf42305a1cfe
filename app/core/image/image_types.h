// The image type codes shared with the exporter plug-ins, read through small tables: channels,
// bits per channel, bytes per pixel, colour-table entries and the DIB form of each code.
#pragma once

#include <cstdint>

namespace pexora::core {

// One row of the type-code table.
struct ImageTypeInfo {
    std::int32_t channels = 0;
    std::int32_t bitsPerChannel = 0;
    std::int32_t bytesPerPixel = 0;   // channels x bits / 8, the fraction dropped
    std::int32_t paletteEntries = 0;  // colour-table entries of the buffer
    std::int32_t dibBitCount = 0;
    std::int32_t dibPaletteEntries = 0;
};

// The row of a code; all zero outside 1-18.
const ImageTypeInfo& ImageTypeRow(std::int32_t type);

inline std::int32_t ImageTypeChannels(std::int32_t type) { return ImageTypeRow(type).channels; }
inline std::int32_t ImageTypeBitsPerChannel(std::int32_t type) { return ImageTypeRow(type).bitsPerChannel; }
inline std::int32_t ImageTypeDibBitCount(std::int32_t type) { return ImageTypeRow(type).dibBitCount; }
inline std::int32_t ImageTypeDibPaletteSize(std::int32_t type) { return ImageTypeRow(type).dibPaletteEntries; }
// True for the colour codes whose samples are stored blue first: 9, 11, 12 and 13.
bool ImageTypeIsColor(std::int32_t type);

// The codes the system creates.
namespace imagetype {
inline constexpr std::int32_t kGrey16 = 10;
inline constexpr std::int32_t kBgr8 = 11;
inline constexpr std::int32_t kBgr16 = 13;
inline constexpr std::int32_t kGrey8 = 14;
inline constexpr std::int32_t kRgb8 = 16;
inline constexpr std::int32_t kRgb16 = 18;
} // namespace imagetype

} // namespace pexora::core
