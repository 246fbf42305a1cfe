/*
 * Calls one of a plug-in's entry points with an image held in memory, handing the bytes over as
 * memory, as a mapping or as a file. runExport settles the arguments, copies the bytes into a
 * descriptor when one is asked for, and returns the plug-in's status. kHostFailure comes back
 * instead when the entry point is missing, the source does not suit it or the copy fails. The
 * descriptor is local to runExport, so it outlasts the plug-in's call.
 */
#include "exporters/host/export_call.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace pexora::exporters::host {
namespace {

// A descriptor holding the image bytes, closed when the export is over.
class ImageDescriptor {
public:
    explicit ImageDescriptor(SourceKind kind) {
        if (kind == SourceKind::Mapping) {
            fd_ = ::memfd_create("pexora-export-image", MFD_CLOEXEC);
        } else {
            // mkstemp replaces the X characters in place, so the array has to be writable.
            char name[] = "/tmp/pexora-export-image-XXXXXX";
            fd_ = ::mkstemp(name);
            // Without its name the file vanishes when the last descriptor closes, even if the
            // process ends early.
            if (fd_ >= 0) ::unlink(name);
        }
    }
    ~ImageDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    ImageDescriptor(const ImageDescriptor&) = delete;
    ImageDescriptor& operator=(const ImageDescriptor&) = delete;

    bool fill(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            // pwrite leaves the descriptor's file position at 0; a short write goes round the loop
            // again.
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        // Empty bytes still succeed, provided the descriptor was created.
        return fd_ >= 0;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace

ExportStatus runExport(const ExporterPlugin& plugin, EntryPoint entry, SourceKind source,
                       const StoredImage& image, const std::string& path, const ExportOptions& o) {
    // A negative option means the image's own code; 0 is passed on as it is.
    const std::int32_t code = o.typeCode >= 0 ? o.typeCode : image.code;
    const std::uint8_t* palette = image.palette.empty() ? nullptr : image.palette.data();
    const std::uint8_t* exif = o.exif.empty() ? nullptr : o.exif.data();
    const std::uint8_t* icc = o.icc.empty() ? nullptr : o.icc.data();
    const TiffTextTag* tags = o.textTags.empty() ? nullptr : o.textTags.data();
    const auto exifSize = static_cast<std::int32_t>(o.exif.size());
    const auto iccSize = static_cast<std::int32_t>(o.icc.size());
    // The size goes over in bytes, not as a number of tags.
    const auto tagsSize = static_cast<std::int32_t>(o.textTags.size() * sizeof(TiffTextTag));

    const std::uint8_t* pixels = image.bytes.data();
    int mappingFd = EXPORT_NO_HANDLE, fileFd = EXPORT_NO_HANDLE;
    std::uint64_t dataSize = 0;
    ImageDescriptor descriptor(source);
    if (source != SourceKind::Memory) {
        // Only the Map entry point has parameters for descriptors, so the other three can take
        // memory only.
        if (entry != EntryPoint::Map || !descriptor.fill(image.bytes)) return kHostFailure;
        // Cleared so that the plug-in sees the descriptor alone as its source.
        pixels = nullptr;
        (source == SourceKind::Mapping ? mappingFd : fileFd) = descriptor.fd();
        // For a file the size stays 0.
        if (source == SourceKind::Mapping) dataSize = image.bytes.size();
    }

    switch (entry) {
    case EntryPoint::Map:
        if (!plugin.exportMap) return kHostFailure;
        return plugin.exportMap(path.c_str(), code, pixels, mappingFd, fileFd, dataSize, image.bottomUp, palette,
                                image.width, image.height, o.resolutionX, o.resolutionY, image.rowBytes,
                                image.channels, image.bitsPerChannel, o.quality, exif, exifSize, icc, iccSize,
                                tags, tagsSize, o.writeJfif, o.progress, 0);
    case EntryPoint::WithData:
        if (!plugin.exportWithData) return kHostFailure;
        return plugin.exportWithData(path.c_str(), code, pixels, image.bottomUp, palette, image.width, image.height,
                                     o.resolutionX, o.resolutionY, image.rowBytes, image.channels,
                                     image.bitsPerChannel, o.quality, exif, exifSize, icc, iccSize, tags, tagsSize,
                                     o.writeJfif, o.progress, 0);
    case EntryPoint::Ex:
        if (!plugin.exportEx) return kHostFailure;
        // This form has no Exif, ICC, text tag or JFIF arguments, so those options have no effect
        // here.
        return plugin.exportEx(path.c_str(), code, pixels, image.bottomUp, palette, image.width, image.height,
                               o.resolutionX, o.resolutionY, image.rowBytes, image.channels, image.bitsPerChannel,
                               o.quality, o.progress, 0);
    case EntryPoint::Plain:
        if (!plugin.exportPlain) return kHostFailure;
        // This form takes the code last, after the progress callback.
        return plugin.exportPlain(path.c_str(), pixels, palette, image.width, image.height, o.resolutionX,
                                  o.resolutionY, image.rowBytes, image.channels, image.bitsPerChannel, o.quality,
                                  o.progress, code);
    }
    return kHostFailure;
}

} // namespace pexora::exporters::host
