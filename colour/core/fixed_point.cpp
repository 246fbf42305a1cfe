/*
 * Converts between doubles and 16-bit or 32-bit fixed-point numbers, with a signature selecting
 * the format. Conversions to fixed point first turn NaN into 0; the number formats and L, ab, XYZ
 * and C then clamp to their range, while hue wraps around the circle. An unknown selector gives a
 * fixed fallback value rather than an error.
 */
#include "colour/core/fixed_point.h"

#include <cmath>

#include "colour/core/signatures.h"

namespace pexora::colour {
namespace {

// trunc toward zero into a wide integer; a NaN (which no comparison catches) counts as 0 so that
// no conversion is ever undefined.
std::int64_t truncate(double v) { return std::isnan(v) ? 0 : static_cast<std::int64_t>(v); }

} // namespace

std::uint16_t pcsToFixed16(double v, std::uint32_t selector) {
    if (std::isnan(v)) v = 0.0;
    switch (selector) {
    case sig::L:
        if (v > 100.39) return 65535;
        if (v < 0.0) return 0;
        // Rounds to the nearest step: L 100 becomes 65280, and the limit above keeps the result
        // within 65535.
        return static_cast<std::uint16_t>(truncate(v * 652.8 + 0.5));
    case sig::ab:
        if (v > 127.996) return 65535;
        if (v < -128.0) return 0;
        return static_cast<std::uint16_t>(truncate((v + 128.0) * 256.0 + 0.5));
    case sig::XYZ: {
        if (v > 1.999969) return 65535;
        if (v < 0.0) return 0;
        const std::int64_t whole = truncate(v);
        // The rounded fraction may reach 32768 and carry into the whole part: 0.99999 gives 0 *
        // 32768 + 32768, the code for 1.0.
        const std::int64_t frac = truncate((v - static_cast<double>(whole)) * 32768.0 + 0.5);
        return static_cast<std::uint16_t>(whole * 32768 + frac);
    }
    case sig::C:
        // Chroma shares the plain 8.8 format and so is cut off, not rounded: 10.999 gives 2815.
        return doubleToFixed16(v, sig::uf16);
    case sig::H:
        // The cast wraps a full turn, 65536, to 0.
        return static_cast<std::uint16_t>(radToFixed16(v));
    default:
        return 65535;
    }
}

double fixed16ToPcs(std::uint16_t v, std::uint32_t selector) {
    switch (selector) {
    // The factor is 1 / 652.8, so 65280 gives 100 again.
    case sig::L: return v * 0.0015318627450980392;
    case sig::ab: return v / 256.0 - 128.0;
    case sig::XYZ: return v / 32768.0;
    case sig::C: return v / 256.0;
    case sig::H: return fixed16ToRad(v);
    // Lies outside the range of all five encodings, so it cannot be taken for a converted value.
    default: return -999.0;
    }
}

std::int32_t radToFixed16(double r) {
    // Infinite and very large angles count as 0, which keeps the conversion to an integer defined.
    if (std::isnan(r) || std::fabs(r) > 1e9) r = 0.0;
    const double k = static_cast<double>(truncate(r * 0.15915497620314795));
    // A positive angle loses its whole turns: 7.0 has k = 1, leaves 0.716816 and gives 7477. Zero
    // takes the other branch and comes out as a full turn, 65536, which is why the result is wider
    // than 16 bits.
    const double angle = r > 0.0 ? r - k * 6.283184 : r + (k + 1.0) * 6.283184;
    return static_cast<std::int32_t>(truncate(angle * 10430.380520449504 + 0.5));
}

// One full turn, 6.283184, divided by 65536; 32768 gives half a turn, 3.141592.
double fixed16ToRad(std::uint16_t v) { return v * 0.000095873779296875; }

double fixed16ToDouble(std::int32_t value, std::uint32_t selector) {
    // Only the low 16 bits count. 0xFF00 is -1.0 when read as sf16 and 255.0 as uf16.
    const auto low = static_cast<std::uint16_t>(value);
    const auto signedLow = static_cast<std::int16_t>(low);
    switch (selector) {
    case sig::sf15: return signedLow / 32768.0;
    case sig::sf16: return signedLow / 256.0;
    case sig::uf16: return low / 256.0;
    default: return -1.0;
    }
}

std::uint16_t doubleToFixed16(double x, std::uint32_t selector) {
    if (std::isnan(x)) x = 0.0;
    switch (selector) {
    case sig::sf15:
        if (x > 0.99996) return 0x7FFF;
        if (x < -1.0) return 0x8000;
        return static_cast<std::uint16_t>(truncate(x * 32768.0));
    case sig::sf16:
        if (x > 127.996) return 0x7FFF;
        if (x < -128.0) return 0x8000;
        // Cuts off toward zero and keeps the low 16 bits as two's complement: -0.5 gives -128,
        // stored as 0xFF80.
        return static_cast<std::uint16_t>(truncate(x * 256.0));
    case sig::uf16:
        if (x > 255.996) return 0xFFFF;
        if (x < 0.0) return 0;
        return static_cast<std::uint16_t>(truncate(x * 256.0));
    default:
        return 0xFFFF;
    }
}

double fixed32ToDouble(std::int32_t value, std::uint32_t selector) {
    switch (selector) {
    case sig::sf31: return value / 2147483648.0;
    case sig::sf32: return value / 65536.0;
    case sig::uf32: return static_cast<std::uint32_t>(value) / 65536.0;
    default: return -1.0;
    }
}

std::int32_t doubleToFixed32(double x, std::uint32_t selector) {
    if (std::isnan(x)) x = 0.0;
    // Built unsigned because uf32 needs all 32 bits: 40000.0 becomes 0x9C400000, which is negative
    // as the returned int32 until fixed32ToDouble casts it back. An unknown selector leaves all
    // bits set, so -1 is returned.
    std::uint32_t bits = 0xFFFFFFFFu;
    switch (selector) {
    case sig::sf31:
        if (x > 0.99998) bits = 0x7FFFFFFF;
        else if (x < -1.0) bits = 0x80000000u;
        else bits = static_cast<std::uint32_t>(truncate(x * 2147483648.0));
        break;
    case sig::sf32:
        if (x > 32767.99998) bits = 0x7FFFFFFF;
        else if (x < -32768.0) bits = 0x80000000u;
        else bits = static_cast<std::uint32_t>(truncate(x * 65536.0));
        break;
    case sig::uf32:
        if (x > 65535.99998) bits = 0xFFFFFFFFu;
        else if (x < 0.0) bits = 0;
        else bits = static_cast<std::uint32_t>(truncate(x * 65536.0));
        break;
    default:
        break;
    }
    return static_cast<std::int32_t>(bits);
}

} // namespace pexora::colour
