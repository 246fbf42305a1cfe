/*
 * Finds the exporter plug-in for a file's extension and has it write an image. Export looks
 * through the plug-in folder and keeps the first plug-in that lists the extension; CallExporter
 * then gathers the image's pixels, handles, palette and format and calls the fullest entry point
 * the plug-in offers. Progress comes back through a static function, which finds the host in a
 * thread-local pointer set for the length of the call.
 */
#include "app/core/export/exporter_host.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "app/core/home/home_folder.h"
#include "app/core/image/image_buffer.h"
#include "app/core/util/text_utils.h"

namespace pexora::core {
namespace {

// The host whose export runs on this thread: the plug-in's progress callback carries no value of
// ours, and it is called on the exporting thread.
thread_local const CExporterHost* t_exporting = nullptr;

// Sets t_exporting for one scope and puts the former value back, after an exception too, so an
// export started inside another on the same thread does not leave the outer one without its host.
class Exporting {
public:
    explicit Exporting(const CExporterHost* host) : previous_(t_exporting) { t_exporting = host; }
    ~Exporting() { t_exporting = previous_; }
    Exporting(const Exporting&) = delete;
    Exporting& operator=(const Exporting&) = delete;

private:
    const CExporterHost* previous_;
};

} // namespace

std::filesystem::path ExporterFolder(const CoreContext& context) { return GetHomeFolder(context) / "Exporter"; }

CExporterHost::~CExporterHost() = default;

std::int32_t CExporterHost::PluginProgress(std::int32_t done, std::int32_t total, std::int32_t) {
    const CExporterHost* host = t_exporting;
    // Without a host or a progress function the plug-in gets 0, the answer that lets it go on.
    return host && host->progress_ ? host->progress_(done, total) : 0;
}

std::vector<std::filesystem::path> CExporterHost::PluginFiles() const {
    std::vector<std::filesystem::path> files;
    // Sorted by name, so that the plug-in that wins a shared extension is the same on every machine.
    for (const std::string& title : ListFilesWithExtension(pluginFolder_, "gex", false))
        files.push_back(pluginFolder_ / (title + ".gex"));
    return files;
}

// Null counts as accepting nothing, so BuildFilter can pass a plug-in that failed to load and uses
// it further only after this returns true.
bool CExporterHost::PluginAcceptsType(const ExporterPlugin* plugin, std::int32_t typeCode) {
    return plugin && plugin->accepts(typeCode);
}

std::string CExporterHost::GetPluginDescription(const ExporterPlugin& plugin) { return plugin.description(); }

std::vector<std::string> CExporterHost::GetPluginExtensions(const ExporterPlugin& plugin) { return plugin.extensions(); }

bool CExporterHost::PluginHandlesFile(const std::string& path, const ExporterPlugin& plugin) {
    return plugin.listsExtension(GetFileExtension(path, true));
}

void CExporterHost::BuildFilter(std::string& filter, std::int32_t typeCode) const {
    for (const auto& file : PluginFiles()) {
        const auto plugin = ExporterPlugin::load(file);
        // A plug-in that lists no extension can never be chosen, and its empty pair would end
        // the filter there.
        if (PluginAcceptsType(plugin.get(), typeCode) && !plugin->extensions().empty()) filter += plugin->filterEntry();
    }
    // Added even when no plug-in accepts the type; what the caller already had in filter stays in
    // front.
    filter += "|";
}

bool CExporterHost::SelectPluginForFile(const std::string& path) {
    for (const auto& file : PluginFiles()) {
        auto plugin = ExporterPlugin::load(file);
        if (plugin && PluginHandlesFile(path, *plugin)) {
            // CallExporter needs the plug-in after this loop, so it moves into kept_. When nothing
            // matches, kept_ still has its former plug-in, which is why Export calls CallExporter
            // only after true.
            kept_ = std::move(plugin);
            return true;
        }
    }
    return false;
}

void CExporterHost::Export(const std::string& path, CImageBuffer* image, const std::uint8_t* exifData,
                           std::int32_t exifSize, const std::uint8_t* iccProfile, std::int32_t iccSize,
                           const TiffTextTag* extraTags, std::int32_t extraTagsSize, std::int32_t writeJfif) {
    // Stays as it is when no plug-in lists the extension, so that case is reported as a file
    // error. An ExportException from CallExporter passes the handlers below and keeps its own
    // code.
    std::int32_t result = EXPORT_ERROR_FILE;
    try {
        if (SelectPluginForFile(path)) {
            CallExporter(path, image, exifData, exifSize, iccProfile, iccSize, extraTags, extraTagsSize, writeJfif);
            result = 0;
        }
    } catch (const std::bad_alloc&) {
        result = EXPORT_ERROR_MEMORY;
    } catch (const std::filesystem::filesystem_error&) {
        result = EXPORT_ERROR_FILE;
    }
    if (result != 0) throw ExportException(result);
}

void CExporterHost::CallExporter(const std::string& path, CImageBuffer* image, const std::uint8_t* exifData,
                                 std::int32_t exifSize, const std::uint8_t* iccProfile, std::int32_t iccSize,
                                 const TiffTextTag* extraTags, std::int32_t extraTagsSize, std::int32_t writeJfif) {
    if (!kept_ || !image || !image->IsValid()) throw ExportException(EXPORT_ERROR_PLUGIN);
    const ExporterPlugin& p = *kept_;

    // A windowed mapping is not forced into one view: the plug-in maps it through its handle.
    const bool mapping = image->GetStorage() == ImageStorage::Mapping;
    // Null pixels are accepted only for exportMap, which also gets the handles; for the other
    // entry points they end in an exception below.
    const std::uint8_t* pixels = (!mapping || image->IsContiguous()) ? image->GetBits() : nullptr;
    const int mappingHandle = mapping ? image->GetMappingHandle() : EXPORT_NO_HANDLE;
    const bool temporaryFile = image->GetStorage() == ImageStorage::TemporaryFile;
    const int fileHandle = temporaryFile ? image->GetFile() : EXPORT_NO_HANDLE;
    // The file does not hold the picture when its window could not be written back.
    if (temporaryFile && fileHandle == EXPORT_NO_HANDLE) throw ExportException(EXPORT_ERROR_FILE);
    const std::uint64_t dataSize = mapping ? image->MappedStore().GetSize() : 0;

    // The palette pointer refers into this vector, which has to live until the plug-in returns. It
    // stays null without a palette or when the colours cannot be read.
    std::vector<RgbQuad> table(static_cast<std::size_t>(image->GetPaletteSize()));
    const std::uint8_t* palette = nullptr;
    if (!table.empty() && image->GetColorTable(table.data(), static_cast<std::int32_t>(table.size())))
        palette = reinterpret_cast<const std::uint8_t*>(table.data());

    float xDpi = 0, yDpi = 0;
    image->GetResolution(&xDpi, &yDpi);
    const std::int32_t type = image->GetType(), width = image->GetWidth(), height = image->GetHeight();
    const auto rowBytes = static_cast<std::int32_t>(image->GetRowBytes());
    const std::int32_t channels = image->GetChannels(), bits = image->GetBitsPerChannel();
    const std::int32_t bottomUp = image->IsBottomUp() ? 1 : 0, quality = image->GetExtra();
    const ExportProgressProc progress = &CExporterHost::PluginProgress;
    const Exporting exporting(this);
    const char* out = path.c_str();

    ExportStatus status = 0;
    // Tried from the fullest interface to the barest, so a plug-in with several entry points gets
    // as much data as it can take.
    if (p.exportMap) {
        status = p.exportMap(out, type, pixels, mappingHandle, fileHandle, dataSize, bottomUp, palette, width, height,
                             xDpi, yDpi, rowBytes, channels, bits, quality, exifData, exifSize, iccProfile, iccSize,
                             extraTags, extraTagsSize, writeJfif, progress, 0);
    } else if (!pixels) {
        // The other writers read memory only; an image that is not in memory cannot go there.
        throw ExportException(EXPORT_ERROR_PLUGIN);
    } else if (p.exportWithData) {
        status = p.exportWithData(out, type, pixels, bottomUp, palette, width, height, xDpi, yDpi, rowBytes, channels,
                                  bits, quality, exifData, exifSize, iccProfile, iccSize, extraTags, extraTagsSize,
                                  writeJfif, progress, 0);
    } else if (p.exportEx) {
        // This form has no parameters for Exif data, ICC profile, extra tags or the JFIF choice;
        // they are left out without an error.
        status = p.exportEx(out, type, pixels, bottomUp, palette, width, height, xDpi, yDpi, rowBytes, channels, bits,
                            quality, progress, 0);
    } else if (p.exportPlain) {
        status = p.exportPlain(out, pixels, palette, width, height, xDpi, yDpi, rowBytes, channels, bits, quality,
                               progress, type);
    } else {
        throw ExportException(EXPORT_ERROR_PLUGIN);
    }
    // Every status but 0 gives the same error, also when the plug-in fails because progress asked
    // it to stop; CExportProgress tells that case apart by its own cancel flag.
    if (status != 0) throw ExportException(EXPORT_ERROR_PLUGIN);
}

} // namespace pexora::core
