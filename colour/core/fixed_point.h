// Conversions between doubles and the ICC fixed-point forms and 16-bit PCS encodings.
#pragma once

#include <cstdint>

namespace pexora::colour {

// 16-bit PCS encodings selected by 'L   ', 'ab  ', 'XYZ ', 'C   ', 'H   '.
std::uint16_t pcsToFixed16(double value, std::uint32_t selector);
double fixed16ToPcs(std::uint16_t value, std::uint32_t selector);

// Hue angles: 65536 is one full turn; the result for 0 rad is 65536 (16-bit callers store 0).
std::int32_t radToFixed16(double radians);
double fixed16ToRad(std::uint16_t value);

// ICC fixed-point forms: 'sf15', 'sf16', 'uf16' (16-bit), 'sf31', 'sf32', 'uf32' (32-bit).
double fixed16ToDouble(std::int32_t value, std::uint32_t selector);
std::uint16_t doubleToFixed16(double value, std::uint32_t selector);
double fixed32ToDouble(std::int32_t value, std::uint32_t selector);
std::int32_t doubleToFixed32(double value, std::uint32_t selector);

} // namespace pexora::colour
