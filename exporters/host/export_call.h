// One export as a host makes it: the stored image handed over in memory, as a memory-file
// mapping or as an open file, through any of the four writer entry points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exporters/host/plugin_library.h"
#include "exporters/host/test_image.h"

namespace pexora::exporters::host {

enum class SourceKind { Memory, Mapping, File };
enum class EntryPoint { Map, WithData, Ex, Plain };

struct ExportOptions {
    std::int32_t typeCode = -1; // -1: the image's code
    std::int32_t quality = 75;
    float resolutionX = 300, resolutionY = 300;
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> icc;
    std::vector<TiffTextTag> textTags;
    bool writeJfif = true;
    ExportProgressProc progress = nullptr;
};

// The status of the call; 0xFFFE when the source could not be prepared or the entry point is
// missing (a host-side failure no plug-in returns).
constexpr ExportStatus kHostFailure = 0xFFFE;

ExportStatus runExport(const ExporterPlugin& plugin, EntryPoint entry, SourceKind source,
                       const StoredImage& image, const std::string& path, const ExportOptions& options);

} // namespace pexora::exporters::host
