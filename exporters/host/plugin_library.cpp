/*
 * Loads an exporter module with dlopen, binds its entry points by name and turns its resources
 * into the strings a save dialog needs. A missing entry point does not fail the load but stays
 * null: the query methods test for that and answer false or empty, and code that calls the public
 * pointers directly has to test them too. The pointers hold only while the ExporterPlugin lives,
 * since its destructor unloads the module.
 */
#include "exporters/host/plugin_library.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <span>

#include "platform/bytes.h"

namespace pexora::exporters::host {
namespace {

// The cast is unchecked, so Fn must be the signature the module was built with.
template <class Fn>
Fn bind(void* handle, const char* name) {
    return reinterpret_cast<Fn>(::dlsym(handle, name));
}

} // namespace

std::string upperCase(std::string s) {
    // toupper is undefined for negative values other than EOF, which a signed char above 127 would
    // become.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::unique_ptr<ExporterPlugin> ExporterPlugin::load(const std::filesystem::path& path, std::string* error) {
    // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at a later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = ::dlerror();
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it. From here on the object owns the
    // handle and closes it.
    std::unique_ptr<ExporterPlugin> plugin(new ExporterPlugin(handle));
    plugin->exportInfo = bind<ExportInfoProcFn>(handle, "ExportInfoProc");
    plugin->exportMap = bind<ImageExportMapProcFn>(handle, "ImageExportMapProc");
    plugin->exportWithData = bind<ImageExportWithDataProcFn>(handle, "ImageExportWithDataProc");
    plugin->exportEx = bind<ImageExportExProcFn>(handle, "ImageExportExProc");
    plugin->exportPlain = bind<ImageExportProcFn>(handle, "ImageExportProc");
    plugin->findResource = bind<GexFindResourceFn>(handle, "GexFindResource");
    plugin->loadString = bind<GexLoadStringFn>(handle, "GexLoadString");
    return plugin;
}

ExporterPlugin::~ExporterPlugin() { ::dlclose(handle_); }

bool ExporterPlugin::accepts(std::int32_t typeCode) const { return exportInfo && exportInfo(typeCode) != 0; }

std::vector<std::string> ExporterPlugin::extensions() const {
    std::vector<std::string> out;
    if (!findResource) return out;
    std::uint32_t size = 0;
    const auto* data = static_cast<const std::uint8_t*>(findResource(EXPORT_INFO_RESOURCE_TYPE, EXPORT_INFO_RESOURCE_ID, &size));
    if (!data) return out;
    bytes::Reader in(std::span<const std::uint8_t>(data, size));
    // The division drops an incomplete record at the end of the resource.
    for (std::uint32_t i = 0; i < size / sizeof(ExportInfoRecord); ++i) {
        out.push_back(upperCase(in.fixedString(sizeof(ExportInfoRecord::extension))));
        in.skip(sizeof(ExportInfoRecord::moduleName));
    }
    return out;
}

std::string ExporterPlugin::description() const {
    char buffer[256] = {};
    if (!loadString || loadString(EXPORT_DESCRIPTION_STRING_ID, buffer, sizeof buffer) <= 0) return {};
    return buffer;
}

std::string ExporterPlugin::filterEntry() const {
    std::string list;
    for (const auto& e : extensions()) {
        if (!list.empty()) list += ';';
        // A leading dot is dropped because the pattern brings its own: .JPG and JPG both give
        // *.JPG. The test for an empty string keeps e[0] and substr within bounds.
        list += "*." + e.substr(e.empty() || e[0] != '.' ? 0 : 1);
    }
    return description() + " (" + list + ")|" + list + "|";
}

bool ExporterPlugin::handlesFile(const std::filesystem::path& path) const {
    return listsExtension(path.extension().string());
}

bool ExporterPlugin::listsExtension(const std::string& extension) const {
    const std::string ext = upperCase(extension);
    // handlesFile passes an empty string for a path without an extension.
    if (ext.empty()) return false;
    const auto all = extensions();
    return std::find(all.begin(), all.end(), ext) != all.end();
}

} // namespace pexora::exporters::host
