// Field values of the TIFF plug-in that do not need a file to be checked.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace pexora::exporters {

// The DateTime field: "YYYY:MM:DD HH:MM:SS" of a local time.
std::string tiffDateTime(const platform::DateTime& local);

// RowsPerStrip: strips of about 8 KB, at least one row.
std::uint32_t tiffRowsPerStrip(std::int32_t rowBytes);

} // namespace pexora::exporters
