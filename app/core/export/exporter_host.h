// The programs' side of the exporter plug-ins: the save dialog's filter built from the plug-ins
// that can write an image type, and the export of an image buffer through the plug-in that lists
// the file's extension. Plug-ins are loaded by path at each use (exporters/host does the loading
// and the resource lookup); the image is handed over in place, as a pointer, a mapping
// descriptor or a file descriptor.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exporters/host/plugin_library.h"
#include "pexora/export_records.h"

namespace pexora::core {

class CImageBuffer;
class CoreContext;

// The folder Exporter under the home folder, where every model takes its plug-ins from.
std::filesystem::path ExporterFolder(const CoreContext& context);

// An export failure with its ExportError code (EXPORT_ERROR_*).
struct ExportException : std::exception {
    explicit ExportException(std::int32_t c) : code(c) {}
    const char* what() const noexcept override { return "export failed"; }
    std::int32_t code;
};

using exporters::host::ExporterPlugin;

class CExporterHost {
public:
    // Plug-ins are looked for as *.gex in the folder.
    explicit CExporterHost(std::filesystem::path exporterFolder = {}) : pluginFolder_(std::move(exporterFolder)) {}
    virtual ~CExporterHost();
    CExporterHost(const CExporterHost&) = delete;
    CExporterHost& operator=(const CExporterHost&) = delete;

    void SetPluginFolder(const std::filesystem::path& exporterFolder) { pluginFolder_ = exporterFolder; }
    const std::filesystem::path& GetPluginFolder() const { return pluginFolder_; }

    // What the plug-in's progress reaches during this host's exports: (rows done, rows in all);
    // nonzero asks the plug-in to stop. None answers 0. The plug-in calls back on the thread
    // that exports, so the callback it is handed finds the host of that thread.
    using Progress = std::function<std::int32_t(std::int32_t done, std::int32_t total)>;
    void SetProgress(Progress progress) { progress_ = std::move(progress); }

    // Appends "<description> (*.A;*.B)|*.A;*.B|" per plug-in that accepts the type, then "|".
    void BuildFilter(std::string& filter, std::int32_t typeCode) const;
    // Writes the image through the plug-in listing the path's extension; throws ExportException.
    void Export(const std::string& path, CImageBuffer* image, const std::uint8_t* exifData = nullptr,
                std::int32_t exifSize = 0, const std::uint8_t* iccProfile = nullptr, std::int32_t iccSize = 0,
                const TiffTextTag* extraTags = nullptr, std::int32_t extraTagsSize = 0, std::int32_t writeJfif = 1);

    // Keeps the first plug-in (by file name) that lists the path's extension; false when none does.
    bool SelectPluginForFile(const std::string& path);
    static bool PluginHandlesFile(const std::string& path, const ExporterPlugin& plugin);
    static bool PluginAcceptsType(const ExporterPlugin* plugin, std::int32_t typeCode);
    static std::string GetPluginDescription(const ExporterPlugin& plugin);
    static std::vector<std::string> GetPluginExtensions(const ExporterPlugin& plugin);
    // The plug-in files, in the order they are tried.
    std::vector<std::filesystem::path> PluginFiles() const;
    const ExporterPlugin* KeptPlugin() const { return kept_.get(); }

protected:
    // One call into the kept plug-in; throws ExportException(EXPORT_ERROR_PLUGIN) when there is
    // none, it has no writer that can reach the image, or it returns a nonzero status.
    void CallExporter(const std::string& path, CImageBuffer* image, const std::uint8_t* exifData,
                      std::int32_t exifSize, const std::uint8_t* iccProfile, std::int32_t iccSize,
                      const TiffTextTag* extraTags, std::int32_t extraTagsSize, std::int32_t writeJfif);

private:
    static std::int32_t PluginProgress(std::int32_t done, std::int32_t total, std::int32_t reserved);

    std::filesystem::path pluginFolder_;
    std::unique_ptr<ExporterPlugin> kept_;
    Progress progress_;
};

} // namespace pexora::core
