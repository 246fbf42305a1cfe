/*
 * Turns a clock reading and a row size into the DateTime and RowsPerStrip values that the writer
 * sets.
 */
#include "exporters/tiff/tiff_fields.h"

#include <cstdio>

namespace pexora::exporters {

std::string tiffDateTime(const platform::DateTime& t) {
    char text[80];
    std::snprintf(text, sizeof text, "%4.4d:%2.2d:%2.2d %2.2d:%2.2d:%2.2d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::uint32_t tiffRowsPerStrip(std::int32_t rowBytes) {
    // A 9000-byte row gives 0, raised to 1 below; testing rowBytes first avoids a division by
    // zero.
    const std::int32_t rows = rowBytes > 0 ? 8192 / rowBytes : 0;
    return rows > 0 ? static_cast<std::uint32_t>(rows) : 1;
}

} // namespace pexora::exporters
