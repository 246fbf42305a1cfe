/*
 * Bridges the scanner library and the exporter plug-ins. One part fills a table of entry points
 * from the loaded library; another turns an image's raw bytes into 16-bit samples. The resulting
 * picture then goes to the first plug-in that accepts the target file, its channels and bits
 * choosing the export format code. Failures come back as false or as a message, where an empty
 * string means success.
 */
#include "scanlib/host/scan_host.h"

#include <algorithm>
#include <vector>

#include "exporters/host/export_call.h"

namespace pexora::scanhost {

namespace fs = std::filesystem;
using exporters::host::Picture;

bool QfsLib::bind() {
    module = platform::Module::load("QFSLib.dll");
    if (!module) return false;
    // The decltype takes each signature from the member's declaration, so a changed entry point is
    // edited only in the header.
    init = module.bind<decltype(init)>("QFSLibInit");
    end = module.bind<decltype(end)>("QFSLibEnd");
    newScanner = module.bind<decltype(newScanner)>("QFSNewScanner");
    deleteScanner = module.bind<decltype(deleteScanner)>("QFSDeleteScanner");
    action = module.bind<decltype(action)>("QFSAction");
    imageAbility = module.bind<decltype(imageAbility)>("QFSGetImageAbility");
    state = module.bind<decltype(state)>("QFSGetState");
    total = module.bind<decltype(total)>("QFSGetTotalScanner");
    info = module.bind<decltype(info)>("QFSGetScannerInfo");
    // A false answer can leave some pointers set, so the table is usable only after true.
    return init && end && newScanner && deleteScanner && action && imageAbility && state && total && info;
}

Picture toPicture(const test::ProgressRecorder::Image& image) {
    Picture picture;
    picture.width = image.pixelsPerLine;
    picture.height = image.lines;
    picture.channels = image.channels;
    picture.bits = image.bytesPerSample == 1 ? 8 : 16;
    // Widening each factor first keeps the product of a large scan from overflowing int.
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) *
                              static_cast<std::size_t>(picture.channels);
    picture.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // One-byte samples keep their 0 to 255 value unscaled. Two-byte samples are low byte
        // first: 0x34, 0x12 gives 0x1234. Missing bytes leave 0: with 5 bytes, samples 0 and 1 are
        // read, but sample 2 would need byte 5.
        if (image.bytesPerSample == 1) picture.samples[i] = i < image.bytes.size() ? image.bytes[i] : 0;
        else if (2 * i + 1 < image.bytes.size())
            picture.samples[i] = static_cast<std::uint16_t>(image.bytes[2 * i] | (image.bytes[2 * i + 1] << 8));
    }
    return picture;
}

std::string exportPicture(const fs::path& exporterFolder, const fs::path& file, const Picture& picture,
                          float dotsPerInch) {
    std::vector<fs::path> plugins;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(exporterFolder, error))
        if (exporters::host::upperCase(entry.path().extension().string()) == ".GEX") plugins.push_back(entry.path());
    // A folder that cannot be opened yields an end iterator, so the loop above is skipped and the
    // error shows here.
    if (error) return "cannot read the exporter folder " + exporterFolder.string();
    // Directory order is unspecified; sorting makes the choice repeatable when two plug-ins take
    // the same extension.
    std::sort(plugins.begin(), plugins.end());

    const bool grey = picture.channels == 1;
    // Any channel count but 1 counts as colour, so 3 channels at 16 bits select
    // EXPORT_FORMAT_RGB_48.
    const std::int32_t code = picture.bits == 8 ? (grey ? EXPORT_FORMAT_GREY_8 : EXPORT_FORMAT_RGB_24)
                                                : (grey ? EXPORT_FORMAT_GREY_16 : EXPORT_FORMAT_RGB_48);
    for (const fs::path& path : plugins) {
        auto plugin = exporters::host::ExporterPlugin::load(path);
        if (!plugin || !plugin->handlesFile(file)) continue;  // freed again: the next one is asked
        const auto stored = exporters::host::layOut(picture, code, false);
        if (!stored) return "the picture cannot be laid out for type " + std::to_string(code);
        exporters::host::ExportOptions options;
        options.resolutionX = options.resolutionY = dotsPerInch;
        const ExportStatus status = exporters::host::runExport(*plugin, exporters::host::EntryPoint::Map,
                                                               exporters::host::SourceKind::Memory, *stored,
                                                               file.string(), options);
        // The first plug-in that accepts the file settles the result; its failure is reported
        // without trying the next.
        if (status != 0) return path.filename().string() + " answered " + std::to_string(status);
        return {};
    }
    return "no exporter plug-in in " + exporterFolder.string() + " writes " + file.extension().string() + " files";
}

} // namespace pexora::scanhost
