// The bitmap of both programs: a device-independent bitmap held as plain data (bottom-up rows
// padded to 4 bytes, 24-bit pixels blue, green, red, a colour table at 8 bits or fewer), with its
// creation paths, the two stream forms, pixel access, drawing into another bitmap and the image
// operations (bicubic resize, error diffusion, rotation, mirroring). Nothing here needs a display;
// the Qt helper library draws these bitmaps onto real surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/core/util/geometry.h"
#include "app/core/imaging/byte_stream.h"

namespace pexora::core {

// Width and height of a bitmap in pixels.
struct BitmapSize {
    std::int32_t cx = 0, cy = 0;
    friend bool operator==(const BitmapSize&, const BitmapSize&) = default;
};

// One colour-table entry as it is stored: blue, green, red, 0.
struct ColourEntry {
    std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
    friend bool operator==(const ColourEntry&, const ColourEntry&) = default;
};

// A colour reference 0x00BBGGRR.
using ColourRef = std::uint32_t;
constexpr ColourRef rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r | (ColourRef{g} << 8) | (ColourRef{b} << 16);
}

// The 40-byte info header of a DIB, field by field.
struct DibHeader {
    std::int32_t width = 0, height = 0;
    std::uint16_t planes = 1, bitCount = 0;
    std::uint32_t compression = 0, sizeImage = 0;
    std::int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0, clrImportant = 0;

    // clrUsed, or 2 to the power of the bit count when that is 0.
    std::uint64_t colourCount() const;
};

// The standard colour tables for bitmaps made without one: 2 (black, white), 16, and the
// 256-entry halftone table (fixed colours, a 6x6x6 cube at 10-225, greys at 226-233).
std::span<const ColourEntry> standardColourTable(int entries);

// Bytes of one stored row: ceil(width x bits / 32) x 4, 15 bits counted as 16.
std::size_t dibRowBytes(std::int32_t width, int bitsPerPixel);

inline constexpr std::int32_t kScreenPelsPerMeter = 3779;  // 96 dots per inch

class CDibBitmap {
public:
    CDibBitmap() = default;
    // A copy of the source's size, depth, colour table and bits; a device-dependent source has no
    // bits and gives a white bitmap; a missing or invalid source gives an empty bitmap.
    explicit CDibBitmap(const CDibBitmap* source);

    // ---- creation: 1 on success, 0 on failure (the bitmap is then empty) ----
    int Create(BitmapSize size, int bitsPerPixel, const std::uint8_t* bits = nullptr,
               std::span<const ColourEntry> colourTable = {}, ColourRef fill = rgb(255, 255, 255));
    int CreateFromRect(const CDibBitmap& source, const Rect& sizeRect, const Rect& sourceRect, int bitsPerPixel,
                       const std::optional<Rect>& clip = std::nullopt);
    // A BMP file: always when `force` is set, else only for the extension "bmp" in any case.
    int LoadFile(const std::filesystem::path& path, bool force = false);
    // The program's own bitmap of that id.
    int LoadResourceBitmap(int id);
    // A packed DIB: info header, colour table, bits.
    int CreateFromPackedDib(std::span<const std::uint8_t> packed);
    // Either stream form: the BMP file, or the device-dependent bitmap record.
    int Read(ByteStream& stream);

    // Makes the bitmap device-dependent at the display's depth (24 or 32): the picture and palette
    // stay, the bits are no longer addressable (HasBits false, GetBits null).
    int ConvertToDeviceDependent(int displayBitsPerPixel);

    // ---- saving: 1 on success, 0 when the stream fails ----
    int WriteBmp(ByteStream& stream, float dotsPerInch) const;
    int WriteBmpStream(ByteStream& stream, float dotsPerInch) const;

    // ---- queries ----
    BitmapSize GetSize() const;
    int GetBitsPerPixel() const;
    std::size_t GetRowBytes() const;
    std::uint8_t* GetBits();
    const std::uint8_t* GetBits() const;
    bool IsValid() const { return kind_ != Kind::Empty; }
    bool HasBits() const { return kind_ == Kind::Section; }
    bool IsDeviceDependent() const { return kind_ == Kind::DeviceDependent; }
    bool HasColorTable() const;
    bool GetColorTable(std::span<ColourEntry> out) const;
    const std::optional<std::vector<ColourEntry>>& Palette() const { return palette_; }
    const DibHeader& Header() const { return header_; }
    std::span<const ColourEntry> SectionColourTable() const { return colourTable_; }
    int GetChannelCount() const;
    int GetBitsPerChannel() const;
    int GetImageTypeCode() const;
    // Changes with every new picture (creation, conversion, rotation), so that a cache of a drawn
    // form can tell whether it is still current. Pixel writes through GetBits do not count.
    std::uint64_t Generation() const { return generation_; }

    // ---- pixels, counted from the top-left ----
    std::int64_t GetPixel(int x, int y) const;
    bool SetPixel(int x, int y, std::uint32_t value);
    bool Fill(std::uint32_t value);
    // The colour of any pixel of a bitmap with bits, whatever the depth (for drawing).
    ColourRef ColourAt(int x, int y) const;

    // ---- drawing into another bitmap ----
    int DrawInto(CDibBitmap& target, const Rect& targetRect, const Rect& sourceRect,
                 const std::optional<Rect>& clip, bool noDither) const;
    int Paste(const CDibBitmap& source, const Rect& rect);
    void BuildPalette();

    // ---- image operations ----
    int ResizeBicubic(const CDibBitmap& source, const Rect& destRect, const Rect& sourceRect);
    int ConvertTo1Bit(CDibBitmap& out) const;
    int ConvertTo8Bit(CDibBitmap& out) const;
    int Rotate(int degrees);
    void Flip(bool horizontal, bool vertical);

    // The device-dependent form's record (stream form 2).
    struct DeviceRecord {
        std::int32_t type = 0, width = 0, height = 0, widthBytes = 0;
        std::uint16_t planes = 1, bitsPixel = 0;
    };
    const DeviceRecord& Device() const { return device_; }
    std::span<const std::uint8_t> DeviceBits() const { return deviceBits_; }

private:
    enum class Kind { Empty, Section, DeviceDependent };

    void Clear();
    int MakeSection(const DibHeader& header, std::span<const ColourEntry> colourTable);
    int ReadBmpBody(ByteStream& stream);
    int ReadDeviceRecord(ByteStream& stream);
    std::uint8_t* RowFromTop(int y) { return bits_.data() + static_cast<std::size_t>(header_.height - 1 - y) * GetRowBytes(); }
    const std::uint8_t* RowFromTop(int y) const {
        return bits_.data() + static_cast<std::size_t>(header_.height - 1 - y) * GetRowBytes();
    }
    std::uint32_t IndexAt(int x, int y) const;
    // The turn by any angle into the zeroed bits of the turned size (e, f: the turned picture's
    // offset; s, c: the inverse turn's sine and cosine).
    void TurnByMapping(std::uint8_t* bits, std::size_t newRowBytes, int newWidth, int newHeight, int e, int f,
                       std::int32_t s, std::int32_t c) const;
    void Touch();

    Kind kind_ = Kind::Empty;
    DibHeader header_;
    std::vector<ColourEntry> colourTable_;               // the section's own table (or 3 masks)
    std::optional<std::vector<ColourEntry>> palette_;    // the logical palette, at 256 colours or fewer
    std::vector<std::uint8_t> bits_;
    DeviceRecord device_;
    std::vector<std::uint8_t> deviceBits_;               // top-down rows of widthBytes
    std::uint64_t generation_ = 0;
};

// One entry of the bicubic resize's product table: trunc(W(phase / 64) x value) for phases 0-127,
// 0 for phase 128.
std::int32_t BicubicProduct(int phase, int value);

// What a dithered draw puts on a surface of 1 or 8 bits: the part of the destination that the
// clip box leaves visible, and the converted picture for it, drawn there 1:1. No value when the
// combination of depths has no conversion (nothing is drawn); an empty visible part draws nothing
// and succeeds.
struct DitheredPart {
    Rect visible;
    CDibBitmap bitmap;
};
std::optional<DitheredPart> PrepareDithered(const CDibBitmap& bitmap, const Rect& sourceRect, const Rect& destRect,
                                            const Rect& clipBox, int deviceBits);

} // namespace pexora::core
