// The JPEG plug-in: 8-bit colour and grey images as baseline JPEG, compressed whole into memory
// and written with one write, with the caller's APP1 and APP2 payloads after the JFIF marker.
#include <array>
#include <vector>

#include "exporters/common/export_request.h"
#include "exporters/common/format_codes.h"
#include "exporters/common/jpeg_glue/jpeg_glue.h"
#include "exporters/common/output_file.h"

namespace pexora::exporters {
namespace {

constexpr ExportStatus kWriteFailed = 4;   // also: a row that cannot be read, a libjpeg failure
constexpr ExportStatus kCannotCreate = 6;
constexpr ExportStatus kRefused = 7;       // a code, geometry or source it cannot write
constexpr ExportStatus kCancelled = 0xFFFF;
constexpr std::int32_t kMaxDimension = 65500; // the largest side a JPEG file can hold

constexpr std::array<std::string_view, 3> kExtensions{".JPG", ".JPE", ".JPEG"};

bool acceptsCode(std::int32_t code) { return code == 11 || code == 14 || code == 16; }

// The stride of the stored rows: the caller's, or rows padded to 4 bytes when it gives none.
std::uint64_t strideOf(const ExportRequest& r, const FormatLayout& layout) {
    if (r.rowBytes > 0) return static_cast<std::uint64_t>(r.rowBytes);
    return (packedRowBytes(layout, r.width) + 3) / 4 * 4;
}

ExportStatus writeJpeg(const ExportRequest& r) {
    r.reportProgress(0);
    const std::int32_t code = effectiveCode(r.typeCode, r.channels, r.bitsPerChannel);
    if (!acceptsCode(code)) return kRefused;
    const FormatLayout layout = *layoutOf(code);
    const std::uint64_t stride = strideOf(r, layout);
    RowSource source(r.source, /*tryWholeView=*/false);
    if (!source.hasSource() || r.width <= 0 || r.height <= 0 || r.width > kMaxDimension ||
        r.height > kMaxDimension)
        return kRefused;
    // Each row is read to its last pixel only; the image ends with the last row's pixels. A
    // stride the source cannot hold is refused before any buffer or file is made for it.
    const std::uint64_t used = packedRowBytes(layout, r.width);
    if (stride < used || !source.mayHold(stride * static_cast<std::uint64_t>(r.height - 1) + used)) return kRefused;

    auto file = OutputFile::create(r.path);
    if (!file) return kCannotCreate;

    jpeg::CompressSettings settings;
    settings.width = r.width;
    settings.height = r.height;
    settings.input = layout.samples == 1 ? jpeg::InputKind::Grey : jpeg::InputKind::Rgb;
    settings.quality = r.quality;
    settings.densityX = static_cast<std::uint16_t>(truncateToInt(r.resolutionX) & 0xFFFF);
    settings.densityY = static_cast<std::uint16_t>(truncateToInt(r.resolutionY) & 0xFFFF);
    settings.writeJfif = r.writeJfif;
    settings.app1 = r.exif;
    settings.app2 = r.icc;

    r.reportProgress(0);
    jpeg::JpegEncoder encoder;
    if (!encoder.start(settings)) return kWriteFailed;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(sampleRowBytes(layout, r.width)));
    for (std::int32_t i = 0; i < r.height; ++i) {
        if (r.reportProgress(i)) return kCancelled;
        const std::int32_t stored = r.bottomUp ? r.height - 1 - i : i;
        const std::uint8_t* bytes = source.fetch(static_cast<std::uint64_t>(stored) * stride, used);
        if (!bytes) return kWriteFailed;
        toRgbOrder(layout, bytes, row.data(), r.width);
        if (!encoder.writeRow(row.data())) return kWriteFailed;
    }
    if (!encoder.finish()) return kWriteFailed;
    if (!file->write(encoder.output().data(), encoder.output().size()) || !file->flush()) return kWriteFailed;
    return file->commit() ? EXPORT_STATUS_OK : kCannotCreate;
}

} // namespace

const PluginDefinition& thisPlugin() {
    static const PluginDefinition plugin{kExtensions, "JPEG.GEX", "JPEG", /*exFormWritesJfif=*/true,
                                         acceptsCode, writeJpeg};
    return plugin;
}

} // namespace pexora::exporters
