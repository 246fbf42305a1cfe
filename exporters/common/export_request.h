// One export as a plug-in's writer sees it: every argument of the richest entry point, with the
// older entry points' fixed values already filled in.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "exporters/common/row_source.h"
#include "pexora/export_records.h"

namespace pexora::exporters {

struct ExportRequest {
    const char* path = nullptr;
    std::int32_t typeCode = 0;
    ImageSource source;
    bool bottomUp = false;
    const std::uint8_t* palette = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    float resolutionX = 0;
    float resolutionY = 0;
    std::int32_t rowBytes = 0;
    std::int32_t channels = 0;
    std::int32_t bitsPerChannel = 0;
    std::int32_t quality = 0;
    std::span<const std::uint8_t> exif;  // empty when none
    std::span<const std::uint8_t> icc;   // empty when none
    std::span<const TiffTextTag> textTags;
    bool writeJfif = false;
    ExportProgressProc progress = nullptr;

    // Calls the host's progress callback; true when it asks to stop.
    bool reportProgress(std::int32_t done) const { return progress && progress(done, height, 0) != 0; }
};

// What distinguishes one plug-in: its resources, the codes it accepts and its writer.
struct PluginDefinition {
    std::span<const std::string_view> extensions; // with their leading dots, upper case
    std::string_view moduleName;
    std::string_view description;
    bool exFormWritesJfif; // the JFIF choice of the forms that carry no writeJfif argument
    bool (*accepts)(std::int32_t typeCode);
    ExportStatus (*write)(const ExportRequest& request);
};

// Each plug-in defines its own.
const PluginDefinition& thisPlugin();

} // namespace pexora::exporters
