// The exported entry points and module resources of a plug-in. Compiled into each plug-in; the
// plug-in supplies thisPlugin().
#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "exporters/common/export_request.h"
#include "platform/bytes.h"
#include "platform/utf8.h"

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// when the module is built with hidden symbols.
#define GEX_API extern "C" __attribute__((visibility("default")))

using pexora::exporters::ExportRequest;
using pexora::exporters::thisPlugin;

namespace {

// Turns a pointer and a signed size into a view; a null pointer or a size of zero or less gives an
// empty one. Nothing is copied, so the caller's memory must stay valid during the export.
template <class T>
std::span<const T> blockOf(const T* data, std::int32_t size) {
    return data && size > 0 ? std::span<const T>(data, static_cast<std::size_t>(size)) : std::span<const T>();
}

std::span<const TiffTextTag> textTagsOf(const TiffTextTag* tags, std::int32_t bytes) {
    // The cast keeps the comparison signed. Against a plain sizeof, a negative byte count would
    // convert to a huge unsigned value and pass.
    if (!tags || bytes < static_cast<std::int32_t>(sizeof(TiffTextTag))) return {};
    // The size arrives in bytes, not records; the division drops an incomplete record at the end.
    return {tags, static_cast<std::size_t>(bytes) / sizeof(TiffTextTag)};
}

// The exported functions are noexcept, so an exception leaving the writer would end the host
// process. It becomes a status here instead.
ExportStatus runWriter(const ExportRequest& request) noexcept {
    try {
        return thisPlugin().write(request);
    } catch (...) {
        return 0xFFFF; // nothing may cross the module boundary
    }
}

// The EXPORTINFO resource: 40-byte records written field by field.
const std::vector<std::uint8_t>& exportInfoResource() {
    // Built once and kept, because GexFindResource hands out a pointer into these bytes. There is
    // one record per extension, so a plug-in with a single extension yields 40 bytes.
    static const std::vector<std::uint8_t> bytes = [] {
        pexora::bytes::Writer w;
        for (const std::string_view extension : thisPlugin().extensions) {
            w.fixedString(extension, sizeof(ExportInfoRecord::extension));
            w.fixedString(thisPlugin().moduleName, sizeof(ExportInfoRecord::moduleName));
        }
        return w.take();
    }();
    return bytes;
}

// Compares without regard to case. Equal lengths are checked first, since std::equal takes no end
// for b and could read past it; the unsigned char casts are needed because toupper is undefined
// for negative values.
bool sameResourceType(const char* a, std::string_view b) {
    const std::string_view s(a);
    return s.size() == b.size() &&
           std::equal(s.begin(), s.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

GEX_API int32_t ExportInfoProc(int32_t typeCode) noexcept { return thisPlugin().accepts(typeCode) ? 1 : 0; }

// The full form, where the request is filled in; the three shorter exports reach it by forwarding
// to the next longer one with defaults for what they lack.
GEX_API ExportStatus ImageExportMapProc(
    const char* path, int32_t typeCode, const uint8_t* pixels, int mappingHandle, int fileHandle,
    uint64_t dataSize, int32_t bottomUp, const uint8_t* palette, int32_t width, int32_t height,
    float resolutionX, float resolutionY, int32_t rowBytes, int32_t channels, int32_t bitsPerChannel,
    int32_t quality, const uint8_t* exifData, int32_t exifSize, const uint8_t* iccProfile, int32_t iccSize,
    const TiffTextTag* extraTags, int32_t extraTagsSize, int32_t writeJfif, ExportProgressProc progress,
    int32_t /*reserved*/) noexcept {
    ExportRequest r;
    r.path = path;
    r.typeCode = typeCode;
    r.source = {pixels, mappingHandle, fileHandle, dataSize};
    r.bottomUp = bottomUp != 0;
    r.palette = palette;
    r.width = width;
    r.height = height;
    r.resolutionX = resolutionX;
    r.resolutionY = resolutionY;
    r.rowBytes = rowBytes;
    r.channels = channels;
    r.bitsPerChannel = bitsPerChannel;
    // Just the low 16 bits count, read as signed: 0x1005A gives 90 and 0xFFFF gives -1.
    r.quality = static_cast<int16_t>(quality & 0xFFFF);
    r.exif = blockOf(exifData, exifSize);
    r.icc = blockOf(iccProfile, iccSize);
    r.textTags = textTagsOf(extraTags, extraTagsSize);
    // Just the low byte decides, so 0x100 counts as false although the argument is not zero.
    r.writeJfif = (writeJfif & 0xFF) != 0;
    r.progress = progress;
    return runWriter(r);
}

// For pixels already in memory: both handles are marked absent and the data size is passed as 0.
GEX_API ExportStatus ImageExportWithDataProc(
    const char* path, int32_t typeCode, const uint8_t* pixels, int32_t bottomUp, const uint8_t* palette,
    int32_t width, int32_t height, float resolutionX, float resolutionY, int32_t rowBytes, int32_t channels,
    int32_t bitsPerChannel, int32_t quality, const uint8_t* exifData, int32_t exifSize,
    const uint8_t* iccProfile, int32_t iccSize, const TiffTextTag* extraTags, int32_t extraTagsSize,
    int32_t writeJfif, ExportProgressProc progress, int32_t reserved) noexcept {
    return ImageExportMapProc(path, typeCode, pixels, EXPORT_NO_HANDLE, EXPORT_NO_HANDLE, 0, bottomUp, palette,
                              width, height, resolutionX, resolutionY, rowBytes, channels, bitsPerChannel,
                              quality, exifData, exifSize, iccProfile, iccSize, extraTags, extraTagsSize,
                              writeJfif, progress, reserved);
}

// Has no metadata arguments, so the Exif, ICC and text tag blocks are empty, and the plug-in's own
// definition decides whether a JFIF header is asked for.
GEX_API ExportStatus ImageExportExProc(
    const char* path, int32_t typeCode, const uint8_t* pixels, int32_t bottomUp, const uint8_t* palette,
    int32_t width, int32_t height, float resolutionX, float resolutionY, int32_t rowBytes, int32_t channels,
    int32_t bitsPerChannel, int32_t quality, ExportProgressProc progress, int32_t reserved) noexcept {
    return ImageExportWithDataProc(path, typeCode, pixels, bottomUp, palette, width, height, resolutionX,
                                   resolutionY, rowBytes, channels, bitsPerChannel, quality, nullptr, 0,
                                   nullptr, 0, nullptr, 0, thisPlugin().exFormWritesJfif ? 1 : 0, progress,
                                   reserved);
}

// The shortest form takes the type code last, not second, and has no orientation argument: the 1
// passed on declares the rows bottom-up.
GEX_API ExportStatus ImageExportProc(
    const char* path, const uint8_t* pixels, const uint8_t* palette, int32_t width, int32_t height,
    float resolutionX, float resolutionY, int32_t rowBytes, int32_t channels, int32_t bitsPerChannel,
    int32_t quality, ExportProgressProc progress, int32_t typeCode) noexcept {
    return ImageExportExProc(path, typeCode, pixels, 1, palette, width, height, resolutionX, resolutionY,
                             rowBytes, channels, bitsPerChannel, quality, progress, 0);
}

GEX_API const void* GexFindResource(const char* type, int id, uint32_t* size) noexcept {
    // Cleared before any check, so each path that returns null leaves a size of 0.
    if (size) *size = 0;
    if (!type || !sameResourceType(type, EXPORT_INFO_RESOURCE_TYPE) || id != EXPORT_INFO_RESOURCE_ID)
        return nullptr;
    // The first lookup builds the table and can run out of memory; that is answered like an
    // unknown resource.
    try {
        const auto& bytes = exportInfoResource();
        if (size) *size = static_cast<uint32_t>(bytes.size());
        // The bytes belong to the module: the caller must not free them or use them after
        // unloading it.
        return bytes.data();
    } catch (...) {
        return nullptr;
    }
}

GEX_API int GexLoadString(int id, char* buffer, int bufferSize) noexcept {
    if (!buffer || bufferSize <= 0) return 0;
    // Terminated up front, so an unknown id leaves an empty string and not old buffer contents.
    buffer[0] = '\0';
    if (id != EXPORT_DESCRIPTION_STRING_ID) return 0;
    return static_cast<int>(pexora::utf8::copyToField(thisPlugin().description, buffer,
                                                      static_cast<std::size_t>(bufferSize)));
}
