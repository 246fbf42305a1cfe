// Predicates on film formats (FilmFormatBit) and film types (FilmModeCode), and the small
// arithmetic helpers of the device formats.
#pragma once

#include <cstdint>

namespace pexora::devicelayer {

// Film format bits.
enum FilmFormat : std::uint32_t {
    FORMAT_35MM = 1,
    FORMAT_645 = 2,
    FORMAT_66 = 4,
    FORMAT_67 = 8,
    FORMAT_68 = 16,
    FORMAT_69 = 32,
    FORMAT_APS = 64,
    FORMAT_UNIVERSAL_A = 128,   // behaves as 6×9
    FORMAT_UNIVERSAL_B = 256,   // a long strip of 35 mm width
};

// Compares whole values, not bits, so a mask that combines several formats is not medium.
// FORMAT_UNIVERSAL_B falls under the default, like 35 mm and APS.
constexpr bool IsMediumFormat(std::uint32_t format) {
    switch (format) {
    case FORMAT_645: case FORMAT_66: case FORMAT_67: case FORMAT_68: case FORMAT_69:
    case FORMAT_UNIVERSAL_A:
        return true;
    default:
        return false;
    }
}

// Bit 4 marks colour in combined codes, while 256 and 1024 count only as exact values: 6 is colour
// and negative, 512 is neither.
constexpr bool IsColourFilm(std::int32_t filmType) {
    return (filmType & 4) != 0 || filmType == 256 || filmType == 1024;
}
constexpr bool IsNegativeFilm(std::int32_t filmType) { return (filmType & 2) != 0; }
constexpr bool IsWithoutGlass(std::int32_t filmType) { return (filmType & 0x10000) != 0; }

// Ties return the first of the largest.
constexpr std::uint16_t Max3(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    std::uint16_t m = a;
    if (b > m) m = b;
    if (c > m) m = c;
    return m;
}
constexpr std::uint32_t Max3(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t m = a;
    if (b > m) m = b;
    if (c > m) m = c;
    return m;
}
constexpr std::uint16_t Min3(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    std::uint16_t m = a;
    if (b < m) m = b;
    if (c < m) m = c;
    return m;
}
// The low bound is tested first; the result lies in the range only when low does not exceed high.
constexpr std::int16_t Clamp(std::int16_t v, std::int16_t low, std::int16_t high) {
    return v < low ? low : (v > high ? high : v);
}
constexpr std::uint32_t Clamp(std::uint32_t v, std::uint32_t low, std::uint32_t high) {
    return v < low ? low : (v > high ? high : v);
}
// The shift works on a promoted int, so the cast is what drops the bits above 16: 0x1234 becomes
// 0x123412, then 0x3412.
constexpr std::uint16_t SwapBytes16(std::uint16_t v) {
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
// 0x12345678 becomes 0x78563412; applying it twice restores the value.
constexpr std::uint32_t SwapBytes32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

} // namespace pexora::devicelayer
