// Stand-in exporter plug-ins for the host's tests, one source built into several modules whose
// entry points and resources differ by compile definitions. A call writes, in place of an image,
// one line telling which entry point was called and what it was handed, with a sum of the image
// bytes it read through that source.
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "pexora/export_records.h"

// Reads back to a test what an export host handed over: both export entry points forward to Write,
// and Write has SumOf read the pixels from whichever source it was given. Progress is asked once
// before the output is opened and once after it is closed, so cancelling can be tried at either
// end. Compile definitions decide which entry points exist, which status Write returns and what
// the extension records hold.
#define PX_API extern "C" __attribute__((visibility("default")))

namespace {

#ifndef PX_TAKES_18
#define PX_TAKES_18 0
#endif
#ifndef PX_STATUS
#define PX_STATUS 0
#endif

// Memory wins over the mapping, and the mapping over the file, when several are given. The sum
// covers whole rows, so padding counts: 12 bytes a row and height 2 add up 24 bytes. With no
// source at all it is 0.
unsigned long SumOf(const uint8_t* pixels, int mapping, int file, uint64_t dataSize, int32_t rowBytes, int32_t height) {
    // Widened before multiplying, since the product of two 32-bit values may not fit in 32 bits.
    const uint64_t size = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
    unsigned long sum = 0;
    if (pixels) {
        for (uint64_t i = 0; i < size; ++i) sum += pixels[i];
    } else if (mapping >= 0) {
        void* view = ::mmap(nullptr, dataSize, PROT_READ, MAP_SHARED, mapping, 0);
        if (view == MAP_FAILED) return 0;
        // Bounded by the view as well as by the image, because reading past the mapped length
        // could fault.
        for (uint64_t i = 0; i < size && i < dataSize; ++i) sum += static_cast<const uint8_t*>(view)[i];
        ::munmap(view, dataSize);
    } else if (file >= 0) {
        uint8_t byte = 0;
        // pread takes its own offset and leaves the descriptor's file position where the host had
        // it. A byte that cannot be read adds nothing.
        for (uint64_t i = 0; i < size; ++i)
            if (::pread(file, &byte, 1, static_cast<off_t>(i)) == 1) sum += byte;
    }
    return sum;
}

ExportStatus Write(const char* entry, const char* path, int32_t type, const uint8_t* pixels, int mapping, int file,
                   uint64_t dataSize, int32_t width, int32_t height, int32_t rowBytes, int32_t quality,
                   ExportProgressProc progress) {
    // A non-zero answer here returns 8 before the path has been touched.
    if (progress && progress(0, height, 0)) return 8;
    // Comes after the first progress call and before the open, so a configured status leaves no
    // file behind.
    if (PX_STATUS != 0) return PX_STATUS;
    FILE* out = std::fopen(path, "w");
    if (!out) return 2;
    std::fprintf(out, "entry=%s type=%d pixels=%d mapping=%d file=%d dataSize=%llu width=%d height=%d quality=%d sum=%lu\n",
                 entry, type, pixels ? 1 : 0, mapping >= 0 ? 1 : 0, file >= 0 ? 1 : 0,
                 static_cast<unsigned long long>(dataSize), width, height, quality,
                 SumOf(pixels, mapping, file, dataSize, rowBytes, height));
    std::fclose(out);
    // The line is complete and closed by now, so a cancel at this point has to remove the file
    // again.
    if (progress && progress(height, height, 0)) {
        std::remove(path);
        return 8;
    }
    return 0;
}

} // namespace

#ifndef PX_NO_INFO
PX_API int32_t ExportInfoProc(int32_t typeCode) noexcept { return typeCode == 16 || (PX_TAKES_18 && typeCode == 18); }
#endif

#ifdef PX_MAP
PX_API ExportStatus ImageExportMapProc(const char* path, int32_t typeCode, const uint8_t* pixels, int mappingHandle,
                                       int fileHandle, uint64_t dataSize, int32_t, const uint8_t*, int32_t width,
                                       int32_t height, float, float, int32_t rowBytes, int32_t, int32_t,
                                       int32_t quality, const uint8_t*, int32_t, const uint8_t*, int32_t,
                                       const TiffTextTag*, int32_t, int32_t, ExportProgressProc progress,
                                       int32_t) noexcept {
    return Write("Map", path, typeCode, pixels, mappingHandle, fileHandle, dataSize, width, height, rowBytes, quality,
                 progress);
}
#endif

// This entry point receives no handles; -1 for both makes SumOf read the pixels or, when they are
// null, return 0.
PX_API ExportStatus ImageExportProc(const char* path, const uint8_t* pixels, const uint8_t*, int32_t width,
                                    int32_t height, float, float, int32_t rowBytes, int32_t, int32_t, int32_t quality,
                                    ExportProgressProc progress, int32_t typeCode) noexcept {
    return Write("Plain", path, typeCode, pixels, -1, -1, 0, width, height, rowBytes, quality, progress);
}

#ifndef PX_NO_RESOURCES
PX_API const void* GexFindResource(const char* type, int id, uint32_t* size) noexcept {
    // 40-byte records: an 8-byte extension field, then the module name.
#if defined(PX_TWO_EXTENSIONS)
    static const char records[][40] = {".TWO\0\0\0\0TwoExt.gex", ".ABCDEFGTwoExt.gex"};   // the second fills its field
#elif defined(PX_EXTENSION)
    static const char records[][40] = {PX_EXTENSION "\0\0\0\0\0\0\0\0"};
#else
    static const char records[][40] = {".TST\0\0\0\0Full.gex", ".TEST\0\0\0Full.gex"};
#endif
    // Type and id must both match; otherwise the size is left unset.
    if (std::strcmp(type, EXPORT_INFO_RESOURCE_TYPE) != 0 || id != EXPORT_INFO_RESOURCE_ID) return nullptr;
    *size = sizeof records;
    return records;
}

// Returns the length that is really in the buffer: a buffer of 5 yields at most 4 characters and
// the terminator.
PX_API int GexLoadString(int id, char* buffer, int bufferSize) noexcept {
    if (id != EXPORT_DESCRIPTION_STRING_ID || bufferSize <= 0) return 0;
    std::snprintf(buffer, static_cast<std::size_t>(bufferSize), "%s", PX_DESCRIPTION);
    return static_cast<int>(std::strlen(buffer));
}
#endif
