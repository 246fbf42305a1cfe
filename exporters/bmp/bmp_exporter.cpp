// The BMP plug-in: uncompressed bottom-up Windows bitmaps with a 40-byte information header,
// indexed 1, 4 and 8 bits with a palette (the caller's or a grey ramp) and 24-bit colour.
#include <array>
#include <cstring>
#include <vector>

#include "exporters/common/export_request.h"
#include "exporters/common/format_codes.h"
#include "exporters/common/output_file.h"
#include "platform/bytes.h"

namespace pexora::exporters {
namespace {

constexpr ExportStatus kNoMemory = 1;
// Covers a missing pixel source, a row that cannot be fetched or written, and a failed flush.
// Refusals and failures to create, start or commit the file use kRefusedOrHeader.
constexpr ExportStatus kRowFailed = 4;
constexpr ExportStatus kRefusedOrHeader = 6;
constexpr ExportStatus kCancelled = 8;

constexpr std::array<std::string_view, 1> kExtensions{".BMP"};
// For example, 300 dots per inch gives 11811.02, stored as 11811.
constexpr double kMetresPerInchInverse = 39.370078740157474; // pixels per metre per dot per inch
constexpr std::uint32_t kHeadersSize = 14 + 40;

// One accepted type code and how it is stored. paletteEntries is 2 to the power bitsPerPixel for
// indexed images and 0 for 24-bit ones, which then carry no palette.
struct BmpCode {
    std::int32_t code;
    std::uint32_t paletteEntries;
    std::uint16_t bitsPerPixel;
    bool swapRedBlue; // stored red first: the file wants blue first
};
constexpr std::array<BmpCode, 6> kCodes{{
    {1, 2, 1, false}, {4, 16, 4, false}, {8, 256, 8, false},
    {11, 0, 24, false}, {14, 256, 8, false}, {16, 0, 24, true},
}};

// The result points into the constant table, so it stays valid for the life of the module; null
// means the code is not supported.
const BmpCode* bmpCodeOf(std::int32_t code) {
    for (const auto& c : kCodes)
        if (c.code == code) return &c;
    return nullptr;
}

bool acceptsCode(std::int32_t code) { return bmpCodeOf(code) != nullptr; }

// Builds everything ahead of the pixel rows. With 256 palette entries the palette takes 1024
// bytes, so the pixel data starts at 54 + 1024 = 1078.
std::vector<std::uint8_t> headersAndPalette(const ExportRequest& r, const BmpCode& c, std::uint32_t fileStride) {
    const std::uint32_t paletteBytes = 4 * c.paletteEntries;
    // Summed in 64 bits, since stride times height can pass the 32-bit field of the header.
    const std::uint64_t fileSize = kHeadersSize + paletteBytes + std::uint64_t{fileStride} * static_cast<std::uint64_t>(r.height);
    bytes::Writer w;
    w.u8('B');
    w.u8('M');
    w.u32(fileSize > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(fileSize)); // 0 for files beyond 4 GB
    w.u16(0);
    w.u16(0);
    w.u32(kHeadersSize + paletteBytes);
    w.u32(40);
    w.i32(r.width);
    // A positive height declares the rows bottom-up, which is the order writeBmp sends them in.
    w.i32(r.height);
    w.u16(1);
    w.u16(c.bitsPerPixel);
    w.u32(0);
    w.u32(0);
    w.i32(truncateToInt(static_cast<double>(r.resolutionX) * kMetresPerInchInverse));
    w.i32(truncateToInt(static_cast<double>(r.resolutionY) * kMetresPerInchInverse));
    // Zero colours used means the full palette for the bit depth, matching the entry counts in
    // kCodes.
    w.u32(0);
    w.u32(0);
    if (r.palette) {
        // Copied as it is, so the caller's palette must hold four bytes per entry in the file's
        // order: blue, green, red, reserved. For 24-bit codes the length is 0 and nothing is
        // added.
        w.raw({r.palette, paletteBytes});
    } else {
        // A grey ramp from black to white.
        for (std::uint32_t i = 0; i < c.paletteEntries; ++i) {
            // Sixteen entries give steps of 17, and two give 0 and 255. With no entries the loop
            // body, and so the division, is not reached.
            const auto v = static_cast<std::uint8_t>(255 * i / (c.paletteEntries - 1));
            w.u8(v);
            w.u8(v);
            w.u8(v);
            w.u8(0);
        }
    }
    return w.take();
}

// Checks the request before creating the file and commits as the last step, so a failed or
// cancelled export returns without a commit.
ExportStatus writeBmp(const ExportRequest& r) {
    const std::int32_t code = effectiveCode(r.typeCode, r.channels, r.bitsPerChannel);
    const BmpCode* c = bmpCodeOf(code);
    if (!c || r.width <= 0 || r.height <= 0) return kRefusedOrHeader;
    const FormatLayout layout = *layoutOf(code);
    const std::uint64_t used = packedRowBytes(layout, r.width);
    // The caller's rows may be padded but not shorter than the packed pixels, because used bytes
    // are read from each of them.
    if (r.rowBytes <= 0 || static_cast<std::uint64_t>(r.rowBytes) < used) return kRefusedOrHeader;
    // A 24-bit row of 5 pixels uses 15 bytes and is stored in 16.
    const std::uint64_t fileStride = (used + 3) / 4 * 4; // rows of a bitmap end on 4 bytes
    if (fileStride > 0xFFFFFFFFu) return kRefusedOrHeader;
    const std::uint64_t stride = static_cast<std::uint64_t>(r.rowBytes);
    RowSource source(r.source, /*tryWholeView=*/false);
    if (!source.hasSource()) return kRowFailed;

    auto file = OutputFile::create(r.path);
    if (!file) return kRefusedOrHeader;
    const auto head = headersAndPalette(r, *c, static_cast<std::uint32_t>(fileStride));
    if (!file->write(head.data(), head.size())) return kRefusedOrHeader;
    r.reportProgress(0);

    std::vector<std::uint8_t> row;
    try {
        // Zeroed once: the copy and the swap below touch just the used bytes, so the padding stays
        // zero in every row.
        row.assign(static_cast<std::size_t>(fileStride), 0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (std::int32_t i = 0; i < r.height; ++i) {
        // The bottom row goes first. For a top-down source of 100 rows, i = 0 picks stored row 99;
        // a bottom-up source is read in order.
        const std::int32_t stored = r.bottomUp ? i : r.height - 1 - i;
        const std::uint8_t* bytes = source.fetch(static_cast<std::uint64_t>(stored) * stride, used);
        ExportStatus status = EXPORT_STATUS_OK;
        if (!bytes) {
            status = kRowFailed;
        } else {
            // The row is copied before the swap so that the source pixels are not altered.
            std::memcpy(row.data(), bytes, static_cast<std::size_t>(used));
            if (c->swapRedBlue)
                for (std::size_t p = 0; p < static_cast<std::size_t>(r.width); ++p) std::swap(row[3 * p], row[3 * p + 2]);
            if (!file->write(row.data(), row.size())) status = kRowFailed;
        }
        // Progress is reported even after a failed row, and a cancel then replaces kRowFailed as
        // the result.
        if (r.reportProgress(i)) status = kCancelled;
        if (status != EXPORT_STATUS_OK) return status;
    }
    if (!file->flush()) return kRowFailed;
    return file->commit() ? EXPORT_STATUS_OK : kRefusedOrHeader;
}

} // namespace

const PluginDefinition& thisPlugin() {
    static const PluginDefinition plugin{kExtensions, "BMP.GEX", "BMP", /*exFormWritesJfif=*/false,
                                         acceptsCode, writeBmp};
    return plugin;
}

} // namespace pexora::exporters
