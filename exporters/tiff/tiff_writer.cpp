/*
 * Turns an export request into an uncompressed little-endian TIFF through libtiff, whose reads and
 * writes go through callbacks to an OutputFile. writeTiff checks the code, geometry and source
 * before it creates the file, then sets the fields, writes raw strips, appends the Exif block,
 * closes the directory and commits. The fields must precede the strips, and the Exif pointer must
 * be set before the directory is written. On an early return TiffWriter's destructor frees the
 * handle while discarding further output, and commit is not reached.
 */
#include "exporters/tiff/tiff_writer.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <vector>

#include <tiffio.h>

#include "exporters/common/export_request.h"
#include "exporters/common/format_codes.h"
#include "exporters/common/output_file.h"
#include "exporters/tiff/exif_block.h"
#include "exporters/tiff/tiff_fields.h"

namespace pexora::exporters {
namespace {

// Also the result when libtiff does not open or the final commit fails.
constexpr ExportStatus kCannotCreate = 2;
constexpr ExportStatus kNoPhotometric = 6;
constexpr ExportStatus kFailed = 0xFFFF; // rows, geometry, writes and cancel

// Codes the writer has a photometric interpretation for.
bool writableCode(std::int32_t code) {
    static constexpr std::array<std::int32_t, 11> kWritable{1, 4, 8, 10, 11, 12, 13, 14, 16, 17, 18};
    for (auto c : kWritable)
        if (c == code) return true;
    return false;
}

// libtiff writes through the output file; once the export has failed it takes no more data.
struct TiffFileIo {
    OutputFile& file;
    // Set by TiffWriter's destructor before it frees the handle, and not reset afterwards.
    bool discarding = false;
};

extern "C" tmsize_t ioRead(thandle_t h, void* buf, tmsize_t n) {
    return static_cast<tmsize_t>(static_cast<TiffFileIo*>(h)->file.read(buf, static_cast<std::size_t>(n)));
}
extern "C" tmsize_t ioWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* io = static_cast<TiffFileIo*>(h);
    // Claims full success so that libtiff finishes its cleanup normally, although nothing reaches
    // the file.
    if (io->discarding) return n;
    return io->file.write(buf, static_cast<std::size_t>(n)) ? n : -1;
}
extern "C" toff_t ioSeek(thandle_t h, toff_t off, int whence) {
    OutputFile& file = static_cast<TiffFileIo*>(h)->file;
    // toff_t is unsigned, so a negative offset arrives as a huge number and the addition wraps
    // back: a base of 100 and an offset of -4 give 96.
    const toff_t base = whence == SEEK_END ? file.size() : whence == SEEK_CUR ? file.position() : 0;
    file.seek(base + off);
    return file.position();
}
extern "C" int ioClose(thandle_t) { return 0; } // the output file closes its own descriptor
extern "C" toff_t ioSize(thandle_t h) { return static_cast<TiffFileIo*>(h)->file.size(); }
// Returning 0 tells libtiff that the file cannot be mapped, so it uses the read callback.
extern "C" int ioMap(thandle_t, void**, toff_t*) { return 0; }
extern "C" void ioUnmap(thandle_t, void*, toff_t) {}
// Returning 1 marks the message as handled, which keeps libtiff from passing it on to its global
// handlers.
extern "C" int silentHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// An open TIFF writer; dropped without a directory unless closed.
class TiffWriter {
public:
    explicit TiffWriter(TiffFileIo& io) : io_(io) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options) return;
        TIFFOpenOptionsSetErrorHandlerExtR(options, silentHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, silentHandler, nullptr);
        // The "l" fixes little-endian order. The Exif block is little-endian and is copied in
        // without swapping, so the two must agree. If the open fails, tif_ stays null and
        // writeTiff checks for that.
        tif_ = TIFFClientOpenExt("CORVANE TIFF", "wl", &io_, ioRead, ioWrite, ioSeek, ioClose, ioSize, ioMap,
                                 ioUnmap, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffWriter() {
        if (!tif_) return;
        // Must come before TIFFCleanup, which flushes pending data and the directory through
        // ioWrite.
        io_.discarding = true;
        TIFFCleanup(tif_);
    }
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    TIFF* get() const { return tif_; }

    // Writes the directory; true when every byte reached the file.
    bool close() {
        // Flushed separately because TIFFCleanup returns nothing, so a failed directory write
        // would go unnoticed. Clearing tif_ afterwards keeps the destructor from freeing the
        // handle twice.
        const bool flushed = TIFFFlush(tif_) == 1;
        TIFFCleanup(tif_);
        tif_ = nullptr;
        return flushed && io_.file.flush();
    }

private:
    TiffFileIo& io_;
    TIFF* tif_ = nullptr;
};

// Without a palette, codes 1, 4 and 8 become min-is-black, so their indexes read as grey levels.
// The default branch relies on writableCode having let only RGB codes get that far.
std::uint16_t photometricOf(std::int32_t code, const std::uint8_t* palette) {
    switch (code) {
    case 1: // a palette whose first entry is not black means white is zero
        return palette && (palette[0] || palette[1] || palette[2]) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    case 4:
    case 8:
        return palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK;
    case 10:
    case 14:
        return PHOTOMETRIC_MINISBLACK;
    default:
        return PHOTOMETRIC_RGB;
    }
}

void setImageFields(TIFF* tif, const ExportRequest& r, const FormatLayout& layout, platform::Clock& clock) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(r.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(r.height));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(layout.samples));
    // Set ahead of the colour map, because libtiff takes the length of the map from this field.
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(layout.bitsPerSample));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(r.resolutionX));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(r.resolutionY));
    const std::uint16_t photometric = photometricOf(layout.code, r.palette);
    if (photometric == PHOTOMETRIC_PALETTE) {
        // One entry per colour of the code; 8-bit components scaled so 255 becomes 65535.
        std::vector<std::uint16_t> red(std::size_t{1} << layout.bitsPerSample), green(red.size()), blue(red.size());
        // libtiff reads 1 << bitsPerSample values from each array, hence their size; entries from
        // paletteSize on stay black. The source stores blue first, and its fourth byte is not
        // used.
        for (std::size_t i = 0; i < static_cast<std::size_t>(layout.paletteSize); ++i) {
            red[i] = static_cast<std::uint16_t>(r.palette[4 * i + 2] * 257);
            green[i] = static_cast<std::uint16_t>(r.palette[4 * i + 1] * 257);
            blue[i] = static_cast<std::uint16_t>(r.palette[4 * i] * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    // writeRows calls the same function with the same argument, so its strip numbers fit this
    // field.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, tiffRowsPerStrip(r.rowBytes));
    TIFFSetField(tif, TIFFTAG_DATETIME, tiffDateTime(clock.now()).c_str());
}

void setTextFields(TIFF* tif, const ExportRequest& r) {
    static constexpr std::array<std::int32_t, 4> kTextTags{TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL,
                                                          TIFFTAG_SOFTWARE};
    for (const TiffTextTag& t : r.textTags) {
        bool known = false;
        for (auto tag : kTextTags) known = known || tag == t.tag;
        if (!known) continue;
        // TIFFSetField reads up to a NUL, which a full record does not have, so the text is copied
        // with its length capped at the record's size.
        const std::string text(t.text, strnlen(t.text, sizeof t.text));
        TIFFSetField(tif, static_cast<std::uint32_t>(t.tag), text.c_str());
    }
}

void setIccProfile(TIFF* tif, const ExportRequest& r) {
    if (!r.icc.empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(r.icc.size()), r.icc.data());
}

// Rows go out a strip at a time, straight from the strip buffer: uncompressed strips are the
// converted rows themselves, so libtiff need not copy them once more.
bool writeRows(TIFF* tif, const ExportRequest& r, const FormatLayout& layout, RowSource& source) {
    // Three row sizes are in play: stride is the distance between stored rows, used is the part of
    // it that holds pixels, and rowSize is what a row takes in the file.
    const std::uint64_t stride = static_cast<std::uint64_t>(r.rowBytes);
    const std::uint64_t used = packedRowBytes(layout, r.width);
    const auto rowSize = static_cast<std::size_t>(sampleRowBytes(layout, r.width));
    const std::uint32_t rowsPerStrip = tiffRowsPerStrip(r.rowBytes);
    // Holds one full strip, or the whole image if that is shorter.
    std::vector<std::uint8_t> strip(rowSize * std::min<std::uint32_t>(rowsPerStrip, static_cast<std::uint32_t>(r.height)));
    std::size_t filled = 0;
    for (std::int32_t i = 0; i < r.height; ++i) {
        // A bottom-up image keeps its top row last: with 23 rows, output row 0 is stored row 22.
        const std::int32_t stored = r.bottomUp ? r.height - 1 - i : i;
        const std::uint8_t* bytes = source.fetch(static_cast<std::uint64_t>(stored) * stride, used);
        if (!bytes) return false;
        toRgbOrder(layout, bytes, strip.data() + filled, r.width);
        filled += rowSize;
        const bool lastRow = i == r.height - 1;
        if (filled == strip.size() || lastRow) {
            // With 3 rows and 2 per strip, i = 1 completes strip 0 and i = 2 writes strip 1 with a
            // single row.
            const auto index = static_cast<std::uint32_t>(i) / rowsPerStrip;
            if (TIFFWriteRawStrip(tif, index, strip.data(), static_cast<tmsize_t>(filled)) != static_cast<tmsize_t>(filled))
                return false;
            filled = 0;
        }
        // A nonzero answer cancels the export, which ends with kFailed.
        if (r.reportProgress(i)) return false;
    }
    return true;
}

// Appends the relocated Exif block at an even offset behind the data written so far and points
// the Exif field at it. A malformed block is left out; a failed write fails the export.
bool writeExifDirectory(TIFF* tif, const ExportRequest& r, TiffFileIo& io) {
    if (r.exif.empty()) return true;
    // Pending strip data must be in the file first, or its size would not be the true end of the
    // pixels.
    if (TIFFFlushData(tif) != 1) return false;
    OutputFile& file = io.file;
    std::uint64_t end = file.size();
    file.seek(end);
    if (end % 2) {
        const std::uint8_t pad = 0;
        if (!file.write(&pad, 1)) return false;
        ++end;
    }
    // Offsets in a classic TIFF have 32 bits. Beyond that the block is left out and the export
    // still succeeds.
    if (end > 0xFFFFFFFFu) return true;
    const auto block = relocateExifBlock(r.exif, static_cast<std::uint32_t>(end));
    if (!block) return true;
    if (!file.write(block->data(), block->size())) return false;
    // Set only once the block is written, so the field cannot point at missing data. libtiff reads
    // this argument as 64 bits from the variable argument list, which is why end is passed uncast.
    TIFFSetField(tif, TIFFTAG_EXIFIFD, end);
    return true;
}

} // namespace

ExportStatus writeTiff(const ExportRequest& r, platform::Clock& clock) {
    const std::int32_t code = effectiveCode(r.typeCode, r.channels, r.bitsPerChannel);
    r.reportProgress(0);
    if (!writableCode(code)) return kNoPhotometric;
    // The result is dereferenced without a test, so the writableCode check has to stay in front.
    const FormatLayout layout = *layoutOf(code);
    if (r.width <= 0 || r.height <= 0 || r.rowBytes <= 0 ||
        static_cast<std::uint64_t>(r.rowBytes) < packedRowBytes(layout, r.width))
        return kFailed;
    // Opened before the output, so a request without pixels creates no file.
    RowSource source(r.source, /*tryWholeView=*/true);
    if (!source.hasSource()) return kFailed;

    auto file = OutputFile::create(r.path);
    if (!file) return kCannotCreate;
    TiffFileIo io{*file};
    // Declared after file and io so that it is destroyed first: its destructor still calls back
    // into both.
    TiffWriter writer(io);
    if (!writer.get()) return kCannotCreate;
    setImageFields(writer.get(), r, layout, clock);
    setTextFields(writer.get(), r);
    setIccProfile(writer.get(), r);
    if (!writeRows(writer.get(), r, layout, source)) return kFailed;
    if (!writeExifDirectory(writer.get(), r, io)) return kFailed;
    if (!writer.close()) return kFailed;
    return file->commit() ? EXPORT_STATUS_OK : kCannotCreate;
}

} // namespace pexora::exporters
