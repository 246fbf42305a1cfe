// The TIFF writer: one uncompressed little-endian image directory in strips through libtiff,
// with resolution, date and time, text tags, an ICC profile and the caller's Exif directory.
#pragma once

#include "exporters/common/export_request.h"
#include "platform/clock.h"

namespace pexora::exporters {

// Writes the request's image to its path; the DateTime field is the clock's local time.
ExportStatus writeTiff(const ExportRequest& request, platform::Clock& clock);

} // namespace pexora::exporters
