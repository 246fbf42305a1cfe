// What a host does with the scanner library's results: the delivered lines assembled into a
// picture, written as a file a person can open, or handed to the exporter plug-in that the
// Exporter folder offers for the file's extension (each plug-in is loaded in turn until one
// lists the extension, as the programs do).
#pragma once

#include <filesystem>
#include <string>

#include "exporters/host/test_image.h"
#include "pexora/export_records.h"
#include "pexora/scanlib_records.h"
#include "platform/module.h"
#include "tests/support/host_services.h"

namespace pexora::scanhost {

// The scanner library loaded by name from the program's lib folder, with the entry points a host
// calls bound by name, as the programs bind them.
struct QfsLib {
    platform::Module module;
    std::int32_t (*init)() = nullptr;
    std::int32_t (*end)() = nullptr;
    std::int32_t (*newScanner)(std::int32_t, const HostCallbacks*) = nullptr;
    std::int32_t (*deleteScanner)(std::int32_t) = nullptr;
    std::int32_t (*action)(std::int32_t, ActionRequest*) = nullptr;
    std::int32_t (*imageAbility)(std::int32_t, std::int32_t, HostImageAbility*) = nullptr;
    std::int32_t (*state)(std::int32_t, ScannerState*) = nullptr;
    std::int32_t (*total)() = nullptr;
    std::int32_t (*info)(std::int32_t, ScannerInfo*) = nullptr;

    // False when the library or one of the entry points is missing (module.error() tells).
    bool bind();
};

// The image a recorder assembled from its data records; 8 or 16 bits, grey or colour.
exporters::host::Picture toPicture(const test::ProgressRecorder::Image& image);

// Writes the picture through the Exporter folder's plug-in for the file's extension at the given
// resolution. Empty on success, else what went wrong.
std::string exportPicture(const std::filesystem::path& exporterFolder, const std::filesystem::path& file,
                          const exporters::host::Picture& picture, float dotsPerInch);

} // namespace pexora::scanhost
