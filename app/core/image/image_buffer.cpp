/*
 * Keeps one picture as a block of stored rows and moves pixels in and out of it the same way for
 * all three storages. Create works out the row length from the type code, reserves the block and
 * fills it; row and pixel access then turns a picture position into a byte offset, which
 * StoredBytes resolves in the storage in use. Copying and DIB export are built on GetRow and
 * handle one row at a time, because a windowed storage may have to move its window for the next
 * row. The geometry fields and the open storage must agree, so they are set together in Create and
 * cleared together in Free.
 */
#include "app/core/image/image_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/core/correction/luma_chroma.h"
#include "platform/bytes.h"

namespace pexora::core {

int CImageBuffer::Create(ImageStorage storage, ImageSize size, std::int32_t type, bool bottomUp,
                         const std::uint8_t* pixels, const RgbQuad* colorTable, float xDpi, float yDpi,
                         std::int32_t extra, bool packedRows) {
    // Releases any earlier image first, so a buffer can be created again; a failure further down
    // leaves no old pixels behind.
    Free();
    storage_ = storage;
    bottomUp_ = bottomUp;
    width_ = size.cx;
    height_ = size.cy;
    type_ = type;
    // Must be set before RowBytesFor runs below, since that reads it to choose between padded and
    // packed rows.
    packedRows_ = packedRows;
    xDpi_ = xDpi;
    yDpi_ = yDpi;
    extra_ = extra;
    const ImageTypeInfo& info = ImageTypeRow(type);
    channels_ = info.channels;
    bitsPerChannel_ = info.bitsPerChannel;
    bytesPerPixel_ = info.bytesPerPixel;
    // Nothing is allocated yet, so the buffer stays invalid although its size and type fields are
    // already set.
    if (width_ <= 0 || height_ <= 0 || channels_ == 0) {
        rowBytes_ = 0;
        return 0;
    }
    rowBytes_ = RowBytesFor(width_, channels_ * bitsPerChannel_);
    const std::uint64_t dataSize = GetDataSize();
    bool allocated = false;
    switch (storage) {
    case ImageStorage::Heap:
        // An image over the memory limit is not even tried, and a failed allocation gives null
        // instead of throwing; both end as allocated == false.
        if (dataSize <= SIZE_MAX && dataSize <= ImageMemoryLimit()) heap_.reset(new (std::nothrow) std::uint8_t[dataSize]);
        allocated = static_cast<bool>(heap_);
        break;
    case ImageStorage::Mapping: allocated = mapped_.Create(dataSize); break;
    case ImageStorage::TemporaryFile: allocated = tempFile_.Create(dataSize); break;
    }
    // Only types with palette entries get a table. Failing to allocate it fails the whole image,
    // so a valid buffer of such a type has its table.
    if (allocated && GetPaletteSize() > 0) {
        colorTable_.reset(new (std::nothrow) RgbQuad[static_cast<std::size_t>(GetPaletteSize())]);
        allocated = static_cast<bool>(colorTable_);
    }
    if (!allocated) {
        Free();
        return 0;
    }
    if (!pixels) {
        // A mapping and a temporary file read as zeros until written: touching them here would
        // commit the whole image at once.
        if (storage == ImageStorage::Heap) std::memset(heap_.get(), 0, dataSize);
    } else if (std::uint8_t* bits = GetBits()) {
        // The source must hold dataSize bytes laid out with this buffer's own row length, padding
        // included.
        std::memcpy(bits, pixels, dataSize);
    } else {
        // Reached when the storage gives no single pointer, as with the temporary file. Here i
        // counts rows in stored order, like the source, so no bottom-up turn is applied.
        for (std::int32_t i = 0; i < height_; ++i) {
            std::uint8_t* stored = StoredBytes(static_cast<std::uint64_t>(i) * rowBytes_, rowBytes_);
            if (!stored) {
                Free();
                return 0;
            }
            std::memcpy(stored, pixels + static_cast<std::uint64_t>(i) * rowBytes_, rowBytes_);
        }
    }
    // A caller's table must hold GetPaletteSize() entries; without one, the entries become zero.
    if (colorTable_) {
        for (std::int32_t i = 0; i < GetPaletteSize(); ++i) colorTable_[i] = colorTable ? colorTable[i] : RgbQuad{};
    }
    return 1;
}

// Restores the defaults and closes all three storages, whichever was in use. The storage kind, the
// row order and the packing flag keep their values until the next Create.
void CImageBuffer::Free() {
    heap_.reset();
    mapped_.Close();
    tempFile_.Close(true);
    colorTable_.reset();
    xDpi_ = yDpi_ = 96.0f;
    extra_ = 100;
    type_ = 0;
    width_ = height_ = 0;
    channels_ = bitsPerChannel_ = bytesPerPixel_ = 0;
    rowBytes_ = 0;
}

// Asks only the storage that Create selected. bytesPerPixel_ is not tested here, so ReadPixels and
// WritePixels test it themselves.
bool CImageBuffer::IsValid() const {
    bool stored = false;
    switch (storage_) {
    case ImageStorage::Heap: stored = static_cast<bool>(heap_); break;
    case ImageStorage::Mapping: stored = mapped_.IsOpen(); break;
    case ImageStorage::TemporaryFile: stored = tempFile_.IsOpen(); break;
    }
    return stored && channels_ != 0 && bitsPerChannel_ != 0 && rowBytes_ != 0 && width_ > 0 && height_ > 0;
}

// Copies the smaller of count and the palette size; entries of out beyond that are left as they
// were.
bool CImageBuffer::GetColorTable(RgbQuad* out, std::int32_t count) const {
    if (!colorTable_ || !out || count <= 0 || GetPaletteSize() <= 0) return false;
    std::copy_n(colorTable_.get(), std::min(count, GetPaletteSize()), out);
    return true;
}

void CImageBuffer::GetResolution(float* x, float* y) const {
    if (x) *x = xDpi_;
    if (y) *y = yDpi_;
}

std::uint32_t CImageBuffer::RowBytesFor(std::int32_t width, std::int32_t bitsPerPixel) const {
    const std::uint64_t bits = static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint32_t>(std::max(bitsPerPixel, 0));
    // Five pixels of 24 bits are 120 bits: padded, (120 + 31) / 32 = 4 words or 16 bytes; packed,
    // 15 bytes. The product is formed in 64 bits so that a wide row does not overflow it.
    return static_cast<std::uint32_t>(packedRows_ ? bits / 8 : (bits + 31) / 32 * 4);
}

std::int32_t CImageBuffer::GetPaletteSize() const { return ImageTypeRow(type_).paletteEntries; }

// The offset counts in stored order, so callers go through StoredRowOffset first. The mapping and
// the temporary file check the range themselves.
std::uint8_t* CImageBuffer::StoredBytes(std::uint64_t offset, std::uint64_t length) {
    switch (storage_) {
    case ImageStorage::Heap:
        // Comparing length with what is left after offset avoids the sum offset + length, which
        // could wrap.
        if (!heap_ || offset > GetDataSize() || length > GetDataSize() - offset) return nullptr;
        return heap_.get() + offset;
    case ImageStorage::Mapping: return mapped_.Access(offset, length);
    case ImageStorage::TemporaryFile: return tempFile_.Access(offset, length);
    }
    return nullptr;
}

// With 100 bottom-up rows of 16 bytes, picture row 0 is stored row 99 at offset 1584, and picture
// row 99 is at offset 0. The row must already be in range.
std::uint64_t CImageBuffer::StoredRowOffset(std::int32_t row) const {
    const std::int32_t stored = bottomUp_ ? height_ - 1 - row : row;
    return static_cast<std::uint64_t>(stored) * rowBytes_;
}

std::uint8_t* CImageBuffer::GetRow(std::int32_t row) {
    if (!IsValid() || row < 0 || row >= height_) return nullptr;
    return StoredBytes(StoredRowOffset(row), rowBytes_);
}

std::uint8_t* CImageBuffer::ReadPixels(std::int32_t x, std::int32_t y, std::int32_t count) {
    // Testing count against width_ - x cannot overflow once x is known not to be negative, and it
    // also rejects an x at or past the right edge.
    if (!IsValid() || bytesPerPixel_ == 0 || y < 0 || y >= height_ || x < 0 || count <= 0 || count > width_ - x)
        return nullptr;
    return StoredBytes(StoredRowOffset(y) + static_cast<std::uint64_t>(x) * bytesPerPixel_,
                       static_cast<std::uint64_t>(count) * bytesPerPixel_);
}

int CImageBuffer::WritePixels(std::int32_t x, std::int32_t y, const std::uint8_t* data, std::uint64_t length) {
    if (!IsValid() || !data || bytesPerPixel_ == 0 || y < 0 || y >= height_ || x < 0 || x >= width_) return 0;
    const std::uint64_t inRow = static_cast<std::uint64_t>(x) * bytesPerPixel_;
    // The length is in bytes and may reach into the padding: with 16 row bytes and 3 bytes a
    // pixel, x = 4 leaves 16 - 12 = 4 bytes.
    if (length > rowBytes_ - inRow) return 0;
    const std::uint64_t offset = StoredRowOffset(y) + inRow;
    // Goes straight to the file, without first reading the surrounding granules. The store frees
    // its window on the way, so data must not point into this buffer's own window and earlier row
    // pointers end here.
    if (storage_ == ImageStorage::TemporaryFile) return tempFile_.Write(offset, data, length) ? 1 : 0;
    std::uint8_t* target = StoredBytes(offset, length);
    if (!target) return 0;
    std::memcpy(target, data, length);
    return 1;
}

std::uint8_t* CImageBuffer::GetBits() {
    switch (storage_) {
    case ImageStorage::Heap: return heap_.get();
    // A zero length at offset 0 makes the mapped store widen its window to the whole image.
    case ImageStorage::Mapping: return mapped_.IsOpen() ? mapped_.Access(0, 0) : nullptr;
    case ImageStorage::TemporaryFile: return nullptr;
    }
    return nullptr;
}

bool CImageBuffer::IsContiguous() const {
    if (!IsValid()) return false;
    // A windowed mapping does not count, even after GetBits, because a later access can still
    // replace its window.
    return storage_ == ImageStorage::Heap || (storage_ == ImageStorage::Mapping && mapped_.HasWholeView());
}

int CImageBuffer::CopyTo(CImageBuffer* target) {
    if (target == this) return 1;
    if (!target || !IsValid() || !target->IsValid() || type_ != target->type_ || width_ != target->width_ ||
        height_ != target->height_ || channels_ != target->channels_ || bitsPerChannel_ != target->bitsPerChannel_)
        return 0;
    // With equal height, row length and row order the two blocks match byte for byte, so one copy
    // does it, padding included.
    if (IsContiguous() && target->IsContiguous() && bottomUp_ == target->bottomUp_ && rowBytes_ == target->rowBytes_) {
        std::memcpy(target->GetBits(), GetBits(), GetDataSize());
        return 1;
    }
    // The picture bytes of a row; padding is each buffer's own.
    const std::uint64_t pictureBytes =
        (static_cast<std::uint64_t>(width_) * static_cast<std::uint32_t>(channels_ * bitsPerChannel_) + 7) / 8;
    for (std::int32_t row = 0; row < height_; ++row) {
        // Both pointers can be held together because they come from different buffers, each with
        // its own window.
        const std::uint8_t* source = GetRow(row);
        std::uint8_t* destination = target->GetRow(row);
        if (!source || !destination) return 0;
        // Limited to the shorter stored row: ten 1-bit pixels make 2 picture bytes, while a packed
        // row holds only 10 / 8 = 1.
        std::memcpy(destination, source, std::min<std::uint64_t>(pictureBytes, std::min(rowBytes_, target->rowBytes_)));
    }
    return 1;
}

// Brings the stored samples into the blue, green, red byte order of a DIB, 8 bits each. Padding in
// out is not written, so the caller must clear it beforehand.
bool CImageBuffer::ConvertRowToDib(std::int32_t row, std::uint8_t* out) {
    const std::uint8_t* s = GetRow(row);
    if (!s || !out) return false;
    const std::int32_t w = width_;
    switch (type_) {
    case imagetype::kRgb8:
        for (std::int32_t x = 0; x < w; ++x, s += 3, out += 3) out[0] = s[2], out[1] = s[1], out[2] = s[0];
        break;
    case imagetype::kBgr16:
        // Each 16-bit sample is stored low byte first, so the odd bytes are the high ones; 0x1234
        // becomes 0x12.
        for (std::int32_t x = 0; x < w; ++x, s += 6, out += 3) out[0] = s[1], out[1] = s[3], out[2] = s[5];
        break;
    case imagetype::kRgb16:
        for (std::int32_t x = 0; x < w; ++x, s += 6, out += 3) out[0] = s[5], out[1] = s[3], out[2] = s[1];
        break;
    case imagetype::kGrey16:
        for (std::int32_t x = 0; x < w; ++x, s += 2) *out++ = s[1];
        break;
    case 12:
    case 17: {
        // Four stored bytes a pixel, as far as the row holds whole ones.
        const std::int32_t pixels = std::min<std::int64_t>(w, rowBytes_ / 4);
        // Type 17 holds the first and third bytes in the opposite order to type 12. Both are
        // inverted on output, and the fourth byte of each pixel is not read.
        const bool reversed = type_ == 17;
        for (std::int32_t x = 0; x < pixels; ++x, s += 4, out += 3) {
            out[0] = static_cast<std::uint8_t>(~s[reversed ? 2 : 0]);
            out[1] = static_cast<std::uint8_t>(~s[1]);
            out[2] = static_cast<std::uint8_t>(~s[reversed ? 0 : 2]);
        }
        break;
    }
    // The remaining types are copied as stored, partial last byte included, but not beyond the
    // stored row.
    default: {
        const std::uint64_t bytes = (static_cast<std::uint64_t>(channels_ * bitsPerChannel_) * static_cast<std::uint32_t>(w) + 7) / 8;
        std::memcpy(out, s, std::min<std::uint64_t>(bytes, rowBytes_));
        break;
    }
    }
    return true;
}

std::vector<std::uint8_t> CImageBuffer::ToPackedDib() { return ToPackedDibHsl(0, 0, 0); }

std::vector<std::uint8_t> CImageBuffer::ToPackedDibHsl(std::int32_t hue, std::int32_t saturation, std::int32_t lightness) {
    if (!IsValid()) return {};
    const std::int32_t entries = ImageTypeDibPaletteSize(type_);
    const std::int32_t bitCount = ImageTypeDibBitCount(type_);
    // The DIB's row length is padded to 4 bytes whatever the buffer's own packing, so it can
    // differ from rowBytes_.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width_) * static_cast<std::uint32_t>(bitCount) + 31) / 32 * 4;
    const std::uint64_t imageSize = stride * static_cast<std::uint32_t>(height_);
    // The header's image size field has 32 bits, so a larger picture gives an empty result.
    if (imageSize > UINT32_MAX) return {};
    bytes::Writer header;
    header.u32(40);
    header.i32(width_);
    // A positive height tells the reader that the rows run bottom-up, which is how the loop below
    // places them.
    header.i32(height_);
    header.u16(1);
    header.u16(static_cast<std::uint16_t>(bitCount));
    header.u32(0);
    header.u32(static_cast<std::uint32_t>(imageSize));
    // Pixels per metre, with the fraction cut off: 96 dpi gives 3779.
    header.i32(static_cast<std::int32_t>(xDpi_ * kInchesPerMetre));
    header.i32(static_cast<std::int32_t>(yDpi_ * kInchesPerMetre));
    header.u32(0);
    header.u32(0);
    std::vector<std::uint8_t> dib;
    try {
        // Zero filling also sets the row padding and any pixels that ConvertRowToDib leaves out.
        dib.assign(40 + 4 * static_cast<std::size_t>(entries) + imageSize, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::copy(header.data().begin(), header.data().end(), dib.begin());
    std::vector<RgbQuad> table(static_cast<std::size_t>(entries));
    // A type without a table of its own gets a grey ramp where entry i is (i, i, i).
    if (!GetColorTable(table.data(), entries)) {
        for (std::int32_t i = 0; i < entries; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            table[static_cast<std::size_t>(i)] = {v, v, v, 0};
        }
    }
    std::uint8_t* p = dib.data() + 40;
    for (const RgbQuad& q : table) *p++ = q.blue, *p++ = q.green, *p++ = q.red, *p++ = 0;
    // Only 24-bit output is corrected, and three zeros skip the step entirely.
    const bool hsl = bitCount == 24 && (hue != 0 || saturation != 0 || lightness != 0);
    for (std::int32_t row = 0; row < height_; ++row) {
        // Picture row 0 goes to the last place: with 100 rows it starts at 99 * stride.
        std::uint8_t* out = p + static_cast<std::uint64_t>(height_ - 1 - row) * stride;
        if (!ConvertRowToDib(row, out)) return {};
        // Runs in place after the conversion, over the pixel bytes without the padding.
        if (hsl) ApplyHslToRow(out, out, 3, 8, 2, 1, 0, static_cast<std::size_t>(width_) * 3, hue, saturation, lightness);
    }
    return dib;
}

} // namespace pexora::core
