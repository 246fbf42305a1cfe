// The TIFF plug-in: its codes and names around the TIFF writer, and the module's clock.
#include <array>
#include <string_view>

#include "exporters/common/export_request.h"
#include "exporters/tiff/tiff_writer.h"
#include "platform/clock.h"

namespace pexora::exporters {
namespace {

constexpr std::array<std::string_view, 2> kExtensions{".TIF", ".TIFF"};

bool acceptsCode(std::int32_t code) { return code >= 1 && code <= 18; }

// The module-wide time source of the plug-in: the real clock.
platform::ClockSlot& moduleClock() {
    static platform::ClockSlot clock;
    return clock;
}

ExportStatus writeWithModuleClock(const ExportRequest& request) { return writeTiff(request, moduleClock().get()); }

} // namespace

const PluginDefinition& thisPlugin() {
    static const PluginDefinition plugin{kExtensions, "TIFF.GEX", "TIFF", /*exFormWritesJfif=*/false,
                                         acceptsCode, writeWithModuleClock};
    return plugin;
}

} // namespace pexora::exporters
