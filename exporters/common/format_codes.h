// The pixel layouts behind the image type codes, and the one conversion every writer that
// wants samples in red-green-blue order shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pexora/export_records.h"

namespace pexora::exporters {

struct FormatLayout {
    std::int32_t code;
    int samples;            // samples per pixel in the file (a pad byte is not a sample)
    int bitsPerSample;      // 1 … 16
    int storedBitsPerPixel; // bits one pixel takes in a stored row, pad byte included
    bool blueFirst;         // stored blue, green, red
    int paletteSize;        // entries of the caller's palette (indexed codes), else 0
};

// The layout of a code 1-18, or nothing for any other value.
std::optional<FormatLayout> layoutOf(std::int32_t code);

// The code a call means when it passes 0: derived from channels and bits per channel
// (0 when no code has that layout).
std::int32_t formatCodeFromLayout(std::int32_t channels, std::int32_t bitsPerChannel);

// typeCode, or the derived code when typeCode is 0.
std::int32_t effectiveCode(std::int32_t typeCode, std::int32_t channels, std::int32_t bitsPerChannel);

// Bytes that the pixels of one stored row occupy (without any padding of the caller's).
std::uint64_t packedRowBytes(const FormatLayout& layout, std::int32_t width);

// Bytes of one row in file order: samples only, no pad byte.
std::uint64_t sampleRowBytes(const FormatLayout& layout, std::int32_t width);

// One stored row into file order: red, green, blue for colour codes (pad bytes dropped),
// unchanged for grey and indexed codes. dst holds sampleRowBytes(layout, width) bytes.
void toRgbOrder(const FormatLayout& layout, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);

// A resolution as a whole number of units, truncated toward zero; NaN and values beyond the
// range of int32 become 0 or the nearest limit instead of undefined behaviour.
std::int32_t truncateToInt(double value);

} // namespace pexora::exporters
