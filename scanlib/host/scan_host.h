// What a host does with the scanner library's results: the delivered lines assembled into a
// picture, written as a file a person can open, or handed to the exporter plug-in that the
// Exporter folder offers for the file's extension (each plug-in is loaded in turn until one
// lists the extension, as the programs do).
#pragma once

#include <filesystem>
#include <string>

#include "exporters/host/test_image.h"
#include "pexora/export_records.h"
#include "tests/support/host_services.h"

namespace pexora::scanhost {

// The image a recorder assembled from its data records; 8 or 16 bits, grey or colour.
exporters::host::Picture toPicture(const test::ProgressRecorder::Image& image);

// Writes the picture through the Exporter folder's plug-in for the file's extension at the given
// resolution. Empty on success, else what went wrong.
std::string exportPicture(const std::filesystem::path& exporterFolder, const std::filesystem::path& file,
                          const exporters::host::Picture& picture, float dotsPerInch);

} // namespace pexora::scanhost
