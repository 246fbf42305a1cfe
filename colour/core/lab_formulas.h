// CIE 1976 L*a*b*, XYZ and LCh conversions on doubles and on 16-bit PCS values.
#pragma once

#include <array>
#include <cstdint>

namespace pexora::colour {

using Triple = std::array<double, 3>;
using Triple16 = std::array<std::uint16_t, 3>;

// XYZ relative to the reference white (white = 1, 1, 1).
Triple xyzToLab(const Triple& xyz);
Triple labToXyz(const Triple& lab);
Triple lchToLab(const Triple& lch);   // H in radians
Triple labToLch(const Triple& lab);

// Integer forms on XYZ16 (0x8000 = 1.0), ICC version 2 Lab16 and LCh16.
Triple16 xyzToLab16(const Triple16& xyz);
Triple16 labToXyz16(const Triple16& lab);
Triple16 lchToLab16(const Triple16& lch);
Triple16 labToLch16(const Triple16& lab);

// The two constant tables of the integer forms: cube roots (1024 x cbrt(i), rounded) and sines
// (32768 x sin, 65536 steps per turn).
const std::array<std::uint16_t, 65536>& cubeRootTable();
const std::array<std::int16_t, 65536>& sineTable();

} // namespace pexora::colour
