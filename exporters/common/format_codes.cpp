/*
 * Turns image type codes into pixel layouts, and uses those layouts to size rows and to put
 * samples in red, green, blue order. effectiveCode settles the code of a call, layoutOf looks it
 * up, and the layout found then feeds the two row size functions and toRgbOrder. No state is kept
 * between calls; the tables are constants.
 */
#include "exporters/common/format_codes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace pexora::exporters {
namespace {

// Entry i must hold code i + 1: layoutOf indexes with code - 1 and never compares the code field,
// so a row inserted in the middle shifts the lookups after it.
constexpr std::array<FormatLayout, 18> kLayouts{{
    {1, 1, 1, 1, false, 2},
    {2, 1, 2, 2, false, 4},
    {3, 1, 3, 3, false, 8},
    {4, 1, 4, 4, false, 16},
    {5, 1, 5, 5, false, 32},
    {6, 1, 6, 6, false, 64},
    {7, 1, 7, 7, false, 128},
    {8, 1, 8, 8, false, 256},
    {9, 3, 5, 16, true, 0},
    {10, 1, 16, 16, false, 0},
    {11, 3, 8, 24, true, 0},
    {12, 3, 8, 32, true, 0},
    {13, 3, 16, 48, true, 0},
    {14, 1, 8, 8, false, 0},
    {15, 3, 5, 16, false, 0},
    {16, 3, 8, 24, false, 0},
    {17, 3, 8, 32, false, 0},
    {18, 3, 16, 48, false, 0},
}};

struct DerivedCode {
    std::int32_t channels, bits, code;
};
constexpr std::array<DerivedCode, 7> kDerived{{
    {1, 1, 1}, {1, 4, 4}, {1, 8, 8}, {1, 16, 10}, {3, 5, 9}, {3, 8, 11}, {3, 16, 18},
}};
constexpr DerivedCode kFourChannels{4, 8, 12};

} // namespace

std::optional<FormatLayout> layoutOf(std::int32_t code) {
    if (code < 1 || code > static_cast<std::int32_t>(kLayouts.size())) return std::nullopt;
    return kLayouts[static_cast<std::size_t>(code - 1)];
}

std::int32_t formatCodeFromLayout(std::int32_t channels, std::int32_t bitsPerChannel) {
    for (const auto& d : kDerived)
        if (d.channels == channels && d.bits == bitsPerChannel) return d.code;
    if (channels == kFourChannels.channels && bitsPerChannel == kFourChannels.bits) return kFourChannels.code;
    return 0;
}

std::int32_t effectiveCode(std::int32_t typeCode, std::int32_t channels, std::int32_t bitsPerChannel) {
    return typeCode == 0 ? formatCodeFromLayout(channels, bitsPerChannel) : typeCode;
}

std::uint64_t packedRowBytes(const FormatLayout& layout, std::int32_t width) {
    if (width <= 0) return 0;
    // Rounds up to whole bytes: 10 pixels of code 4 take (40 + 7) / 8 = 5 bytes. Widening before
    // the multiplication keeps a large width from overflowing 32 bits.
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(layout.storedBitsPerPixel) + 7) / 8;
}

std::uint64_t sampleRowBytes(const FormatLayout& layout, std::int32_t width) {
    if (width <= 0) return 0;
    // For 10 pixels of code 12 this is 240 bits or 30 bytes, where packedRowBytes gives 40.
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(layout.samples * layout.bitsPerSample) + 7) / 8;
}

void toRgbOrder(const FormatLayout& layout, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    if (layout.samples == 1) {
        std::memcpy(dst, src, static_cast<std::size_t>(packedRowBytes(layout, width)));
        return;
    }
    const std::size_t sampleBytes = static_cast<std::size_t>(layout.bitsPerSample / 8);
    const std::size_t inStep = static_cast<std::size_t>(layout.storedBitsPerPixel / 8);
    const std::size_t outStep = 3 * sampleBytes;
    // Code 16 already has the wanted order and no pad byte, so the row is copied whole; code 17
    // steps 4 bytes in and 3 out and needs the loop.
    if (!layout.blueFirst && inStep == outStep) {
        std::memcpy(dst, src, static_cast<std::size_t>(width) * outStep);
        return;
    }
    for (std::int32_t x = 0; x < width; ++x, src += inStep, dst += outStep) {
        for (std::size_t s = 0; s < 3; ++s) {
            // Code 11 maps s = 0, 1, 2 to stored samples 2, 1, 0; the bytes inside a sample keep
            // their order.
            const std::size_t from = layout.blueFirst ? 2 - s : s;
            for (std::size_t b = 0; b < sampleBytes; ++b) dst[s * sampleBytes + b] = src[from * sampleBytes + b];
        }
    }
}

std::int32_t truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    // Both limits are exact as doubles; -2.7 passes both tests and becomes -2.
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

} // namespace pexora::exporters
