/*
 * Turns a format's index images into bytes and back. For a save, the frames are copied into a
 * snapshot in natural order, which is then either composed into one sheet picture or written as
 * big-endian records with a JPEG each. For a load, the file is parsed and decoded completely
 * before the store's caches and frames are touched. Both directions go through the same pair of
 * JPEG routines and the same mapping from natural to list position, so a record returns to the
 * frame position it was taken from. Failures are reported through return values, and results are
 * handed over only once they are complete.
 */
#include "app/core/frames/index_image_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/imaging/byte_stream.h"
#include "app/core/util/geometry.h"
#include "app/core/util/record_fields.h"
#include "app/core/util/text_utils.h"
#include "exporters/common/jpeg_glue/jpeg_glue.h"
#include "exporters/host/plugin_library.h"
#include "platform/bytes.h"
#include "platform/file_mapping.h"

namespace pexora::core {
namespace {

constexpr std::int32_t kIndexQuality = 100;
constexpr std::int32_t kIndexFileDpi = 96;
constexpr float kSheetDpi = 300.0f;
constexpr std::int32_t kDecodedPelsPerMetre = 5668;
constexpr std::int32_t kSheetColumns = 6;
// Horizontally the gap of 100 less the left margin of 50 leaves 50 at the right edge. Vertically
// the gap of 70 less the top margin of 50 leaves only 20 below the last row, and the extra 30
// brings that to 50 too.
constexpr std::int32_t kCellGapX = 100, kCellGapY = 70, kMargin = 50, kBottomExtra = 30;
// Four 32-bit fields: rotation, two flips and the JPEG length.
constexpr std::size_t kRecordHeader = 16;
constexpr std::uintmax_t kLargestIndexFile = 256u << 20;

std::size_t StrideOf(std::int32_t width, std::int32_t bitsPerPixel) {
    // Rows are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 units, so 16 bytes for 15 bytes of pixels. The product is taken in 64 bits so that a
    // large width cannot overflow it.
    return static_cast<std::size_t>((static_cast<std::int64_t>(width) * bitsPerPixel + 31) / 32) * 4;
}

// Width and height from the first start-of-frame marker, read before anything is decoded so that
// a file cannot make us decode a picture of any size.
bool JpegFrameSize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height) {
    std::size_t at = 2;
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    while (at + 4 <= data.size()) {
        if (data[at] != 0xFF) return false;
        const std::uint8_t marker = data[at + 1];
        // A marker may be preceded by any number of 0xFF fill bytes; step over one and look again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3];
        // C4, C8 and CC lie within the range of the frame markers but are not frame headers:
        // Huffman tables, a reserved code and arithmetic conditioning.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // The size fields end at byte 9 of the segment, after marker, length and sample
            // precision; height is stored before width.
            if (at + 9 > data.size() || length < 7) return false;
            height = data[at + 5] << 8 | data[at + 6];
            width = data[at + 7] << 8 | data[at + 8];
            return true;
        }
        // The length counts its own two bytes but not the two of the marker. Even a length of 0
        // moves on by 2, so the loop ends on damaged data as well.
        at += 2 + length;
    }
    return false;
}

std::vector<std::uint8_t> EncodeBitmap(const CDibBitmap& image) {
    std::vector<std::uint8_t> jpeg;
    if (!image.IsValid() || !image.HasBits()) return jpeg;
    const std::int32_t bpp = image.GetBitsPerPixel();
    // Any other depth gives an empty result, which the index file stores as a record of length 0.
    // An 8-bit picture is encoded from its raw pixel values as grey; its colour table is not
    // consulted.
    if (bpp != 24 && bpp != 8) return jpeg;
    const BitmapSize size = image.GetSize();
    EncodeJpegToMemory(image.GetBits(), bpp == 24 ? 11 : 14, true, size.cx, size.cy, kIndexQuality, kIndexFileDpi,
                       kIndexFileDpi, true, {}, {}, jpeg);
    return jpeg;
}

std::string DateText(const platform::DateTime& date) {
    char text[32];
    // The fields are padded with blanks, not zeros: month 3 and day 7 end the text as ". 3. 7".
    std::snprintf(text, sizeof text, "%4d.%2d.%2d", static_cast<int>(date.year), static_cast<int>(date.month),
                  static_cast<int>(date.day));
    return text;
}

// The list position of the frame at natural position i.
std::int32_t ListIndex(const CFrameStore& store, FilmFormatCode format, std::int32_t i, std::int32_t count) {
    // With 36 frames in reversed order, natural position 0 is list index 35 and position 35 is
    // index 0. The count must be that of the whole list, or the mirror lands on the wrong frames.
    return store.IsFrameOrderReversed(format) ? count - 1 - i : i;
}

} // namespace

std::int32_t EncodeJpegToMemory(const std::uint8_t* bits, std::int32_t imageType, bool bottomUp, std::int32_t width,
                                std::int32_t height, std::int32_t quality, std::int32_t xDpi, std::int32_t yDpi,
                                bool writeJfif, std::span<const std::uint8_t> app1, std::span<const std::uint8_t> app2,
                                std::vector<std::uint8_t>& out) {
    out.clear();
    // The caller must supply height rows of the padded stride; their extent cannot be checked from
    // the pointer.
    if (!bits || width <= 0 || height <= 0 || (imageType != 11 && imageType != 14 && imageType != 16)) return -1;
    const std::int32_t components = imageType == 14 ? 1 : 3;
    jpeg::CompressSettings settings;
    settings.width = width;
    settings.height = height;
    settings.input = components == 1 ? jpeg::InputKind::Grey : jpeg::InputKind::Rgb;
    settings.quality = quality;
    settings.densityX = static_cast<std::uint16_t>(xDpi);
    settings.densityY = static_cast<std::uint16_t>(yDpi);
    settings.writeJfif = writeJfif;
    settings.app1 = app1;
    settings.app2 = app2;
    jpeg::JpegEncoder encoder;
    if (!encoder.start(settings)) return -1;
    const std::size_t stride = StrideOf(width, components * 8);
    // Holds the pixels without the row padding, which the encoder must not see. Being a copy, it
    // can also be reordered while the caller's bits stay as they are.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * components);
    for (std::int32_t k = 0; k < height; ++k) {
        // The encoder takes rows from the top down, so a bottom-up bitmap is read from its last
        // stored row backwards.
        const std::uint8_t* stored = bits + static_cast<std::size_t>(bottomUp ? height - 1 - k : k) * stride;
        std::copy_n(stored, row.size(), row.begin());
        if (imageType == 11)
            for (std::size_t x = 0; x < row.size(); x += 3) std::swap(row[x], row[x + 2]);
        if (!encoder.writeRow(row.data())) return -1;
    }
    if (!encoder.finish()) return -1;
    // Assigned only after the encoder has finished, so that every failure above leaves the output
    // empty.
    out = encoder.output();
    return 0;
}

bool DecodeJpegToDib(std::span<const std::uint8_t> data, CDibBitmap& out) {
    std::int32_t width = 0, height = 0;
    if (!JpegFrameSize(data, width, height) || width <= 0 || height <= 0 || width > kLargestIndexImage ||
        height > kLargestIndexImage)
        return false;
    const auto decoded = jpeg::decodeJpeg(data);
    // The decoder has to agree with the size read from the header, because the stride and the row
    // copies below are computed from that size.
    if (!decoded || decoded->width != width || decoded->height != height ||
        (decoded->components != 1 && decoded->components != 3))
        return false;
    const std::int32_t bpp = decoded->components * 8;
    const std::size_t stride = StrideOf(width, bpp);
    bytes::Writer packed;
    // A packed DIB: the 40-byte header, the table if there is one, then the rows. The positive
    // height marks the rows as bottom-up, and a zero colour count means the full 256 entries at 8
    // bits.
    packed.u32(40);
    packed.i32(width);
    packed.i32(height);
    packed.u16(1);
    packed.u16(static_cast<std::uint16_t>(bpp));
    packed.u32(0);
    packed.u32(0);
    packed.i32(kDecodedPelsPerMetre);
    packed.i32(kDecodedPelsPerMetre);
    packed.u32(0);
    packed.u32(0);
    // At 8 bits each pixel is an index into this table, so entry i has to be grey level i for the
    // decoded values to show unchanged.
    if (bpp == 8)
        for (int i = 0; i < 256; ++i) packed.raw(std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
    // Starts zeroed, so the padding at the end of each row is zero.
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
    const std::size_t lineBytes = static_cast<std::size_t>(width) * decoded->components;
    for (std::int32_t s = 0; s < height; ++s) {
        // The decoded top row goes to the end of the buffer: with a height of 3, row 0 is stored
        // as row 2.
        std::uint8_t* to = rows.data() + static_cast<std::size_t>(height - 1 - s) * stride;
        std::copy_n(decoded->pixels.begin() + static_cast<std::ptrdiff_t>(s * lineBytes), lineBytes, to);
        if (bpp == 24)
            for (std::size_t x = 0; x < lineBytes; x += 3) std::swap(to[x], to[x + 2]);
    }
    packed.raw(rows);
    CDibBitmap bitmap;
    if (!bitmap.CreateFromPackedDib(packed.take())) return false;
    out = std::move(bitmap);
    return true;
}

bool FrameStoreIndexCaches::LoadIndexBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) {
    return store_.LoadIndexBitmap(format, index, bitmap);
}

bool FrameStoreIndexCaches::SaveIndexCache(FilmFormatCode format, std::int32_t index, const CDibBitmap& bitmap) {
    return store_.SaveIndexCache(format, index, bitmap);
}

void FrameStoreIndexCaches::ConvertDibToGray8(CDibBitmap& bitmap) { CFrameStore::ConvertDibToGray8(bitmap); }

IndexSnapshot TakeIndexSnapshot(CFrameStore& store, IndexCaches& caches, FilmFormatCode format, FilmTypeCode type,
                                std::int32_t count) {
    IndexSnapshot snapshot;
    snapshot.monochrome = !store.IsColorFilm(type);
    const std::int32_t frames = std::min(count, store.GetFrameCount(format));
    for (std::int32_t i = 0; i < frames; ++i) {
        // The mirror uses the store's full frame count, not the limited one: of 36 reversed
        // frames, a snapshot of 6 takes list indices 35 down to 30.
        const std::int32_t index = ListIndex(store, format, i, store.GetFrameCount(format));
        IndexFrameImage entry;
        // A failed load still adds an entry, with an invalid image, so that later frames keep
        // their positions.
        if (!caches.LoadIndexBitmap(format, index, entry.image)) entry.image = CDibBitmap();
        if (const CFilmFrame* frame = store.GetFrame(format, index)) frame->GetOrientation(&entry.rotation, &entry.flipH, &entry.flipV);
        snapshot.frames.push_back(std::move(entry));
    }
    return snapshot;
}

std::vector<std::uint8_t> WriteIndexFile(const IndexSnapshot& snapshot, IndexCaches& caches,
                                         const platform::DateTime& date) {
    bytes::Writer out(bytes::Endian::Big);
    CCountedStringField(15, "Windows").Write(out);
    CCountedStringField(15, DateText(date)).Write(out);
    CBigEndianInt32Field(static_cast<std::int32_t>(snapshot.frames.size())).Write(out);
    for (const IndexFrameImage& frame : snapshot.frames) {
        // The grey conversion works in place, so it is given a bitmap of its own and the snapshot
        // stays unchanged.
        CDibBitmap image(&frame.image);
        if (snapshot.monochrome) caches.ConvertDibToGray8(image);
        const std::vector<std::uint8_t> jpeg = EncodeBitmap(image);
        // ParseIndexFile reads these four fields in the same order; the two must change together.
        for (std::int32_t v : {frame.rotation, frame.flipH, frame.flipV, static_cast<std::int32_t>(jpeg.size())})
            CBigEndianInt32Field(v).Write(out);
        out.raw(jpeg);
    }
    return out.take();
}

bool ComposeIndexSheet(const IndexSnapshot& snapshot, IndexCaches& caches, CDibBitmap& page) {
    const auto count = static_cast<std::int32_t>(snapshot.frames.size());
    // The first image sets the cell size for the whole sheet, so without it there is no sheet,
    // even if later images are valid.
    if (count == 0 || !snapshot.frames[0].image.IsValid()) return false;
    const std::int32_t columns = std::min(count, kSheetColumns);
    // Rounds up: 8 frames in 6 columns give (8 + 5) / 6 = 2 rows.
    const std::int32_t rows = (count + columns - 1) / columns;
    const BitmapSize cell = snapshot.frames[0].image.GetSize();
    CDibBitmap sheet;
    if (!sheet.Create({columns * (cell.cx + kCellGapX), rows * (cell.cy + kCellGapY) + kBottomExtra}, 24)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        const CDibBitmap& image = snapshot.frames[static_cast<std::size_t>(i)].image;
        if (!image.IsValid()) continue;
        // With cells of 200 x 130, frame 7 is in column 1 of row 1: left is 50 + 300 = 350 and top
        // is 50 + 200 = 250.
        const std::int32_t left = kMargin + (i % columns) * (cell.cx + kCellGapX);
        const std::int32_t top = kMargin + (i / columns) * (cell.cy + kCellGapY);
        const BitmapSize size = image.GetSize();
        sheet.Paste(image, FitRectKeepAspect({left, top, left + cell.cx, top + cell.cy}, {0, 0, size.cx, size.cy}));
    }
    // Converted once after all pasting; the page is then no longer 24-bit, which is why
    // SaveIndexImage checks its depth before encoding.
    if (snapshot.monochrome) caches.ConvertDibToGray8(sheet);
    page = std::move(sheet);
    return true;
}

bool SaveIndexImage(const IndexSnapshot& snapshot, IndexCaches& caches, const std::filesystem::path& path,
                    const std::string& extension, const platform::DateTime& date) {
    const std::string kind = exporters::host::upperCase(extension);
    std::vector<std::uint8_t> bytes;
    // The comparison ignores case, but "JPEG" matches neither name and gets the record file.
    if (kind == "BMP" || kind == "JPG") {
        CDibBitmap page;
        if (!ComposeIndexSheet(snapshot, caches, page)) return false;
        if (kind == "BMP") {
            MemoryStream stream;
            if (!page.WriteBmp(stream, kSheetDpi)) return false;
            bytes = stream.Data();
        } else {
            const BitmapSize size = page.GetSize();
            if (EncodeJpegToMemory(page.GetBits(), page.GetBitsPerPixel() == 24 ? 11 : 14, true, size.cx, size.cy,
                                   kIndexQuality, static_cast<std::int32_t>(kSheetDpi), static_cast<std::int32_t>(kSheetDpi),
                                   true, {}, {}, bytes) != 0)
                return false;
        }
    } else {
        bytes = WriteIndexFile(snapshot, caches, date);
    }
    return platform::writeFileAtomically(path, bytes);
}

bool ParseIndexFile(std::span<const std::uint8_t> data, std::vector<IndexFileFrame>& out) {
    out.clear();
    bytes::Reader in(data, bytes::Endian::Big);
    CCountedStringField system(15), date(15);
    CBigEndianInt32Field count;
    // A count of 0 is accepted and gives an empty list; a negative one is refused.
    if (!system.Read(in) || !date.Read(in) || !count.Read(in) || count.value < 0) return false;
    // The records read whole before a damaged one are kept; an image that does not decode is
    // left out of its record.
    std::vector<IndexFileFrame> frames;
    // The count is not relied on alone: each pass uses up at least 16 bytes, so a huge count stops
    // where the data does.
    for (std::int32_t i = 0; i < count.value && in.remaining() >= kRecordHeader; ++i) {
        CBigEndianInt32Field rotation, flipH, flipV, length;
        if (!rotation.Read(in) || !flipH.Read(in) || !flipV.Read(in) || !length.Read(in)) break;
        // Checked before the bytes are taken. If the second of three records claims more than is
        // left, the first is kept and the parse still succeeds.
        if (length.value < 0 || static_cast<std::uint64_t>(length.value) > in.remaining()) break;
        IndexFileFrame frame{rotation.value, flipH.value, flipV.value, std::nullopt};
        if (length.value > 0) {
            const std::vector<std::uint8_t> jpeg = in.raw(static_cast<std::size_t>(length.value));
            CDibBitmap image;
            if (DecodeJpegToDib(jpeg, image)) frame.image = std::move(image);
        }
        frames.push_back(std::move(frame));
    }
    // A file whose records are all damaged holds nothing to load.
    if (count.value > 0 && frames.empty()) return false;
    out = std::move(frames);
    return true;
}

bool LoadIndexFile(CFrameStore& store, IndexCaches& caches, FilmFormatCode format, const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The size is checked before the file is read into memory.
    if (error || size > kLargestIndexFile) return false;
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.good() && !file.eof()) return false;
    std::vector<IndexFileFrame> records;
    if (!ParseIndexFile(data, records)) return false;
    const std::int32_t count = store.GetFrameCount(format);
    // The last check that can fail; from here on the old caches are deleted and the load runs
    // through.
    if (!store.GetFrameList(format)) return false;
    store.DeleteIndexCache(format, -1);
    store.DeletePreviewCache(format, -1);
    store.DeleteCroppedPreviewCache(format, -1);
    for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < records.size(); ++i) {
        // The same mapping as in the snapshot, with the current order: a file saved under one
        // frame order loads correctly under the other.
        const std::int32_t index = ListIndex(store, format, i, count);
        CFilmFrame* frame = store.GetFrame(format, index);
        if (!frame) continue;
        const IndexFileFrame& record = records[static_cast<std::size_t>(i)];
        // The image goes into the cache while the frame stands at zero orientation; the record's
        // rotation and flips are set only afterwards. A record without an image still sets them.
        frame->SetOrientation(0, 0, 0);
        if (record.image) caches.SaveIndexCache(format, index, *record.image);
        frame->SetOrientation(record.rotation, record.flipH, record.flipV);
    }
    return true;
}

} // namespace pexora::core
