// The index images of a holder saved and loaded again: the program's own index-image file (a
// big-endian record file with one JPEG per frame and each frame's rotation and flips) and index
// sheets (one picture of up to six thumbnails per row, as BMP or JPEG at 300 dpi). Saving works
// on a snapshot of the frames taken on the user-interface thread, so that the save can run on a
// worker; loading decodes the whole file before any cache or frame changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/film/film_codes.h"
#include "app/core/imaging/dib_bitmap.h"
#include "platform/clock.h"

namespace pexora::core {

class CFrameStore;

// JPEG of a bitmap's bits in memory: type 11 (blue, green, red) or 16 (red, green, blue) as three
// components, 14 as one grey component; rows padded to 4 bytes. 0 on success, -1 on any failure
// (out is then empty).
std::int32_t EncodeJpegToMemory(const std::uint8_t* bits, std::int32_t imageType, bool bottomUp, std::int32_t width,
                                std::int32_t height, std::int32_t quality, std::int32_t xDpi, std::int32_t yDpi,
                                bool writeJfif, std::span<const std::uint8_t> app1, std::span<const std::uint8_t> app2,
                                std::vector<std::uint8_t>& out);
// A grey JPEG becomes an 8-bit bitmap with a grey table, a colour one a 24-bit bitmap, both at
// 5668 pixels per metre; false for anything else, for an unreadable JPEG and for one larger than
// an index image can be.
bool DecodeJpegToDib(std::span<const std::uint8_t> data, CDibBitmap& out);

// The largest index image a file may hold, in pixels either way.
inline constexpr std::int32_t kLargestIndexImage = 4096;

// What the index save and the sheets need of the frame store's index caches.
class IndexCaches {
public:
    virtual ~IndexCaches() = default;
    // The frame's cached index image, else the placeholder; false when neither loads.
    virtual bool LoadIndexBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) = 0;
    virtual bool SaveIndexCache(FilmFormatCode format, std::int32_t index, const CDibBitmap& bitmap) = 0;
    // A 24-bit bitmap turned into 8-bit grey in place.
    virtual void ConvertDibToGray8(CDibBitmap& bitmap) = 0;
};

// The frame store's own index caches: its cache bitmaps and its grey conversion.
class FrameStoreIndexCaches final : public IndexCaches {
public:
    explicit FrameStoreIndexCaches(CFrameStore& store) : store_(store) {}
    bool LoadIndexBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) override;
    bool SaveIndexCache(FilmFormatCode format, std::int32_t index, const CDibBitmap& bitmap) override;
    void ConvertDibToGray8(CDibBitmap& bitmap) override;

private:
    CFrameStore& store_;
};

// The frames of a format as the save sees them, in natural order.
struct IndexFrameImage {
    CDibBitmap image;   // invalid when nothing loads
    std::int32_t rotation = 0, flipH = 0, flipV = 0;
};
struct IndexSnapshot {
    bool monochrome = false;
    std::vector<IndexFrameImage> frames;
};

// Taken on the user-interface thread: the first count frames of the format, in natural order.
IndexSnapshot TakeIndexSnapshot(CFrameStore& store, IndexCaches& caches, FilmFormatCode format, FilmTypeCode type,
                                std::int32_t count);

// The index-image file: header with the writing date, one record per frame.
// A monochrome film's images are written grey.
std::vector<std::uint8_t> WriteIndexFile(const IndexSnapshot& snapshot, IndexCaches& caches, const platform::DateTime& date);
// The sheet: c = min(count, 6) columns, cells the size of the first image plus 100 x 70 pixels,
// margins of 50, grey for a monochrome film. False for an empty snapshot.
bool ComposeIndexSheet(const IndexSnapshot& snapshot, IndexCaches& caches, CDibBitmap& page);

// Writes the snapshot as a BMP sheet ("BMP"), a JPEG sheet ("JPG") or an index-image file (any
// other extension), through a temporary file renamed over the target; false on any failure, the
// earlier file then kept.
bool SaveIndexImage(const IndexSnapshot& snapshot, IndexCaches& caches, const std::filesystem::path& path,
                    const std::string& extension, const platform::DateTime& date);

// One record of an index-image file, decoded.
struct IndexFileFrame {
    std::int32_t rotation = 0, flipH = 0, flipV = 0;
    std::optional<CDibBitmap> image;   // none for a record without JPEG data
};
// Decodes the file: the records that are whole before the first damaged one (a short head, a
// length past the end), each without its image when that does not decode. False (out empty) for
// a damaged header or when not one record is whole.
bool ParseIndexFile(std::span<const std::uint8_t> data, std::vector<IndexFileFrame>& out);

// Loads an index-image file into the format's frames: the file is decoded first; only then are
// the format's index and preview caches deleted and the whole records given to the frames in
// natural order (frames beyond them keep no index image). False, nothing changed, when the file
// cannot be read or holds nothing whole.
bool LoadIndexFile(CFrameStore& store, IndexCaches& caches, FilmFormatCode format, const std::filesystem::path& path);

} // namespace pexora::core
