// A host's view of one exporter plug-in loaded by path: the entry points bound by name, the
// extensions and description read from its resources, and its line of a save dialog's filter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pexora/export_records.h"

namespace pexora::exporters::host {

class ExporterPlugin {
public:
    // Loads the module; nothing (and the reason in `error`) when it does not load.
    static std::unique_ptr<ExporterPlugin> load(const std::filesystem::path& path, std::string* error = nullptr);
    ~ExporterPlugin();
    ExporterPlugin(const ExporterPlugin&) = delete;
    ExporterPlugin& operator=(const ExporterPlugin&) = delete;

    // ExportInfoProc of the plug-in; false when it has none.
    bool accepts(std::int32_t typeCode) const;
    // The EXPORTINFO extensions, upper case, with their dots.
    std::vector<std::string> extensions() const;
    // String 2000, at most 255 bytes.
    std::string description() const;
    // "<description> (*.A;*.B)|*.A;*.B|"
    std::string filterEntry() const;
    // True when the path's extension is one of the plug-in's.
    bool handlesFile(const std::filesystem::path& path) const;
    // True when the extension (with its dot, any case) is one of the plug-in's; never for "".
    bool listsExtension(const std::string& extension) const;

    ExportInfoProcFn exportInfo = nullptr;
    ImageExportMapProcFn exportMap = nullptr;
    ImageExportWithDataProcFn exportWithData = nullptr;
    ImageExportExProcFn exportEx = nullptr;
    ImageExportProcFn exportPlain = nullptr;
    GexFindResourceFn findResource = nullptr;
    GexLoadStringFn loadString = nullptr;

private:
    explicit ExporterPlugin(void* handle) : handle_(handle) {}
    void* handle_;
};

std::string upperCase(std::string s);

} // namespace pexora::exporters::host
