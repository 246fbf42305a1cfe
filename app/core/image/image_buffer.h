// One scanned image with its pixel format, geometry, resolution and colour table, in one of three
// storages: the heap, a page-file mapping or a temporary file. Rows are addressed from the top of
// the picture whatever the storage order; a returned row pointer is valid until the next access
// to the same buffer. The buffer is filled by the scan-data copy, corrected in place, turned into
// packed DIBs for display and handed in place to an exporter plug-in.
#pragma once

#include <cstdint>
#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "app/core/image/image_store.h"
#include "app/core/image/image_types.h"

namespace pexora::core {

enum class ImageStorage : std::int32_t { Heap = 0, Mapping = 1, TemporaryFile = 2 };

struct ImageSize {
    std::int32_t cx = 0, cy = 0;
};

// One colour-table entry: blue, green, red, 0.
struct RgbQuad {
    std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

inline constexpr double kInchesPerMetre = 39.370078740157474;

class CImageBuffer {
public:
    CImageBuffer() = default;
    ~CImageBuffer() { Free(); }
    CImageBuffer(const CImageBuffer&) = delete;
    CImageBuffer& operator=(const CImageBuffer&) = delete;

    // 1 on success, 0 on failure (the buffer is then not valid). pixels (height rows of the
    // buffer's row bytes, in stored order) and colorTable may be null.
    int Create(ImageStorage storage, ImageSize size, std::int32_t type, bool bottomUp = true,
               const std::uint8_t* pixels = nullptr, const RgbQuad* colorTable = nullptr, float xDpi = 96.0f,
               float yDpi = 96.0f, std::int32_t extra = 100, bool packedRows = false);
    void Free();
    bool IsValid() const;

    bool GetColorTable(RgbQuad* out, std::int32_t count) const;
    void GetResolution(float* x, float* y) const;
    // Bytes of one row: padded to 4 bytes, or exactly width x bits / 8 with packed rows.
    std::uint32_t RowBytesFor(std::int32_t width, std::int32_t bitsPerPixel) const;
    std::uint64_t GetDataSize() const { return static_cast<std::uint64_t>(rowBytes_) * static_cast<std::uint32_t>(std::max(height_, 0)); }
    std::int32_t GetPaletteSize() const;

    // 1 when the target holds a copy of the picture, else 0 (nothing copied). Both buffers must be
    // valid and of one type code, width and height; rows are copied by picture row when their
    // orientation or length differ.
    int CopyTo(CImageBuffer* target);

    std::uint8_t* GetRow(std::int32_t row);
    std::uint8_t* ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count);
    int WritePixels(std::int32_t x, std::int32_t y, const std::uint8_t* data, std::uint64_t length);
    // The whole stored block when the storage gives it in one piece (heap, mapping), else null.
    // A windowed mapping then maps the whole image as its window.
    std::uint8_t* GetBits();
    // The pixels lie in one piece without moving a window (heap, or a mapping viewed whole), so
    // rows may be reached from several threads at once.
    bool IsContiguous() const;

    // A packed DIB (40-byte header, colour table, bottom-up rows); empty when it cannot be made.
    std::vector<std::uint8_t> ToPackedDib();
    std::vector<std::uint8_t> ToPackedDibHsl(std::int32_t hue, std::int32_t saturation, std::int32_t lightness);
    // One row, counted from the top, in DIB pixel form; out must hold the DIB row. False when the
    // row cannot be reached.
    bool ConvertRowToDib(std::int32_t row, std::uint8_t* out);

    // ---- queries ----
    ImageStorage GetStorage() const { return storage_; }
    std::int32_t GetType() const { return type_; }
    std::int32_t GetWidth() const { return width_; }
    std::int32_t GetHeight() const { return height_; }
    std::int32_t GetChannels() const { return channels_; }
    std::int32_t GetBitsPerChannel() const { return bitsPerChannel_; }
    std::int32_t GetBytesPerPixel() const { return bytesPerPixel_; }
    std::uint32_t GetRowBytes() const { return rowBytes_; }
    bool IsBottomUp() const { return bottomUp_; }
    bool HasPackedRows() const { return packedRows_; }
    std::int32_t GetExtra() const { return extra_; }
    // The JPEG quality a plug-in reads from the image.
    void SetExtra(std::int32_t extra) { extra_ = extra; }
    // The mapping's descriptor, -1 unless the mapping is the storage.
    int GetMappingHandle() const { return storage_ == ImageStorage::Mapping ? mapped_.GetMappingHandle() : -1; }
    // The temporary file's descriptor with the window written back; -1 unless it is the storage,
    // or when the window cannot be written back.
    int GetFile() { return storage_ == ImageStorage::TemporaryFile ? tempFile_.GetFile() : -1; }
    CTempFileStore& TempFileStore() { return tempFile_; }
    CMappedStore& MappedStore() { return mapped_; }

private:
    std::uint8_t* StoredBytes(std::uint64_t offset, std::uint64_t length);
    std::uint64_t StoredRowOffset(std::int32_t row) const;

    ImageStorage storage_ = ImageStorage::Heap;
    CTempFileStore tempFile_;
    CMappedStore mapped_;
    std::unique_ptr<std::uint8_t[]> heap_;
    std::unique_ptr<RgbQuad[]> colorTable_;
    std::int32_t type_ = 0;
    bool bottomUp_ = true;
    std::int32_t bitsPerChannel_ = 0, bytesPerPixel_ = 0, channels_ = 0;
    std::uint32_t rowBytes_ = 0;
    float xDpi_ = 96.0f, yDpi_ = 96.0f;
    std::int32_t width_ = 0, height_ = 0;
    std::int32_t extra_ = 100;
    bool packedRows_ = false;
};

} // namespace pexora::core
