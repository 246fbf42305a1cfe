// The two stream forms of a bitmap: the BMP file (file header, info header, colour table, bits)
// and the device-dependent bitmap record. Readers refuse, leaving the bitmap empty, any header
// they cannot honour instead of reading past what the stream holds.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "app/core/imaging/bitmap_resources.h"
#include "app/core/imaging/dib_bitmap.h"
#include "platform/bytes.h"

namespace pexora::core {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
// The fields take 20 bytes; the last 4 are written as zeros and ignored on reading.
constexpr std::size_t kDeviceRecordBytes = 24;
// What one bitmap may occupy; larger headers are refused before anything is allocated.
constexpr std::uint64_t kMostImageBytes = std::uint64_t{1} << 31;

bool supportedDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool readExactly(ByteStream& stream, std::span<std::uint8_t> out) { return stream.Read(out) == out.size(); }

// The cast drops the fraction: 96 dpi gives 3779.53 and is stored as 3779.
std::int32_t pelsPerMeter(float dotsPerInch) {
    return static_cast<std::int32_t>(static_cast<double>(dotsPerInch) * 39.370078740157474);
}

// The only bit-field layouts drawn correctly: 5-5-5 at 16 bits and 8-8-8 at 32.
bool standardMasks(int bits, std::span<const std::uint8_t> masks) {
    bytes::Reader r(masks);
    const std::uint32_t red = r.u32(), green = r.u32(), blue = r.u32();
    if (bits == 16) return red == 0x7C00 && green == 0x03E0 && blue == 0x001F;
    return bits == 32 && red == 0xFF0000 && green == 0x00FF00 && blue == 0x0000FF;
}

} // namespace

// Expects the stream just past the 14-byte file header and takes the colour table and bits as
// following the info header directly. Sizes are checked against the stream before the section is
// made, and the early Clear means that a refusal up to that point leaves the bitmap empty.
int CDibBitmap::ReadBmpBody(ByteStream& stream) {
    Clear();
    std::array<std::uint8_t, kInfoHeaderBytes> raw{};
    if (!readExactly(stream, raw)) return 0;
    bytes::Reader r(raw);
    const std::uint32_t headerSize = r.u32();
    DibHeader h;
    h.width = r.i32();
    h.height = r.i32();
    h.planes = r.u16();
    h.bitCount = r.u16();
    h.compression = r.u32();
    h.sizeImage = r.u32();
    h.xPelsPerMeter = r.i32();
    h.yPelsPerMeter = r.i32();
    h.clrUsed = r.u32();
    h.clrImportant = r.u32();
    // Longer headers of later versions start with the same fields; what follows is skipped.
    if (headerSize < kInfoHeaderBytes || headerSize - kInfoHeaderBytes > stream.Remaining()) return 0;
    // The test above has ruled out sizes below 40, so this unsigned difference cannot wrap; a
    // 124-byte header skips 84 bytes.
    if (headerSize > kInfoHeaderBytes && !stream.Seek(stream.Position() + (headerSize - kInfoHeaderBytes))) return 0;
    // A negative height, which marks a top-down BMP, is refused along with zero sizes.
    if (h.width <= 0 || h.height <= 0 || !supportedDepth(h.bitCount)) return 0;
    const bool bitFields = h.compression == 3;
    if (h.compression != 0 && !(bitFields && (h.bitCount == 16 || h.bitCount == 32))) return 0;

    // A colour table of more than 256 entries cannot be held; skipping it would take its bytes
    // for pixels.
    if (h.clrUsed > 256) return 0;
    const std::uint64_t colours = h.colourCount() <= 256 ? h.colourCount() : 0;
    // With compression 3, three 32-bit colour masks stand where the table would be.
    const std::uint64_t tableBytes = bitFields ? 12 : 4 * colours;
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(dibRowBytes(h.width, h.bitCount)) * static_cast<std::uint64_t>(h.height);
    // The cap is tested first, so the sum is at most 2^31 + 1024. A header that promises more than
    // the stream holds fails before its buffers are allocated.
    if (imageBytes > kMostImageBytes || tableBytes + imageBytes > stream.Remaining()) return 0;

    std::vector<std::uint8_t> tableRaw(static_cast<std::size_t>(tableBytes));
    if (!readExactly(stream, tableRaw)) return 0;
    if (bitFields && !standardMasks(h.bitCount, tableRaw)) return 0;
    // Bit-field masks travel as entries too, 12 / 4 = 3 of them, so MakeSection receives them
    // through the same parameter as a palette.
    std::vector<ColourEntry> table(static_cast<std::size_t>(tableBytes / 4));
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {tableRaw[4 * i], tableRaw[4 * i + 1], tableRaw[4 * i + 2], tableRaw[4 * i + 3]};
    if (!MakeSection(h, table)) return 0;
    // The section exists by now, so a failed read must clear it or a partly filled bitmap would
    // remain.
    if (!readExactly(stream, bits_)) {
        Clear();
        return 0;
    }
    BuildPalette();
    return 1;
}

// Reads the record and, directly after it, height rows of widthBytes each. Members are set only
// once the bits have arrived, so a short stream leaves the bitmap as Clear left it.
int CDibBitmap::ReadDeviceRecord(ByteStream& stream) {
    Clear();
    std::array<std::uint8_t, kDeviceRecordBytes> raw{};
    if (!readExactly(stream, raw)) return 0;
    bytes::Reader r(raw);
    DeviceRecord record;
    record.type = r.i32();
    record.width = r.i32();
    record.height = r.i32();
    record.widthBytes = r.i32();
    record.planes = r.u16();
    record.bitsPixel = r.u16();
    if (record.width <= 0 || record.height <= 0 || record.widthBytes <= 0 || !supportedDepth(record.bitsPixel)) return 0;
    // A row must hold all its pixels: 10 pixels at 24 bits need 240 bits, so a widthBytes of 29 is
    // refused and 30 or more accepted.
    if (static_cast<std::uint64_t>(record.widthBytes) * 8 < static_cast<std::uint64_t>(record.width) * record.bitsPixel) return 0;
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(record.widthBytes) * static_cast<std::uint64_t>(record.height);
    if (imageBytes > kMostImageBytes || imageBytes > stream.Remaining()) return 0;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(imageBytes));
    if (!readExactly(stream, bits)) return 0;
    kind_ = Kind::DeviceDependent;
    device_ = record;
    deviceBits_ = std::move(bits);
    // The record carries no colours, so depths up to 8 bits get the standard table of 2, 16 or 256
    // entries.
    if (record.bitsPixel <= 8) {
        const auto table = standardColourTable(1 << record.bitsPixel);
        palette_.emplace(table.begin(), table.end());
    }
    return 1;
}

// Tells the two forms apart by the leading BM. Without it, or when fewer than 14 bytes could be
// read, the stream goes back to where it stood, because those bytes belong to the device record.
int CDibBitmap::Read(ByteStream& stream) {
    const std::uint64_t start = stream.Position();
    std::array<std::uint8_t, kFileHeaderBytes> fileHeader{};
    if (readExactly(stream, fileHeader) && fileHeader[0] == 'B' && fileHeader[1] == 'M') return ReadBmpBody(stream);
    if (!stream.Seek(start)) {
        Clear();
        return 0;
    }
    return ReadDeviceRecord(stream);
}

// Accepts BMP files only, not device records. Without force, a name that does not end in .bmp is
// turned away before anything is touched, so the current bitmap stays; a file that cannot be
// opened or lacks BM empties it.
int CDibBitmap::LoadFile(const std::filesystem::path& path, bool force) {
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!force && extension != ".bmp") return 0;
    FileStream stream(path, FileStream::Mode::Read);
    std::array<std::uint8_t, kFileHeaderBytes> fileHeader{};
    if (!stream.IsOpen() || !readExactly(stream, fileHeader) || fileHeader[0] != 'B' || fileHeader[1] != 'M') {
        Clear();
        return 0;
    }
    return ReadBmpBody(stream);
}

// Steps over the file header so that CreateFromPackedDib gets the data from the info header on.
// The size test must precede subspan, whose offset may not pass the end.
int CDibBitmap::LoadResourceBitmap(int id) {
    const auto resource = FindBitmapResource(id);
    if (resource.size() < kFileHeaderBytes) {
        Clear();
        return 0;
    }
    return CreateFromPackedDib(resource.subspan(kFileHeaderBytes));
}

// Writes what follows the file header: info header, masks or colours, then bits. Both resolutions
// come from dotsPerInch, not from header_, and the header is 40 bytes long even when a longer one
// was read.
int CDibBitmap::WriteBmpStream(ByteStream& stream, float dotsPerInch) const {
    if (!HasBits()) return 0;
    const std::int32_t ppm = pelsPerMeter(dotsPerInch);
    bytes::Writer w;
    w.u32(kInfoHeaderBytes);
    w.i32(header_.width);
    w.i32(header_.height);
    w.u16(header_.planes);
    w.u16(header_.bitCount);
    w.u32(header_.compression);
    w.u32(header_.sizeImage);
    w.i32(ppm);
    w.i32(ppm);
    w.u32(header_.clrUsed);
    w.u32(header_.clrImportant);
    // WriteBmp announces 4 * count bytes for the colours, so palette_ has to hold exactly count
    // entries for its pixel offset to be right.
    const auto count = header_.colourCount();
    if (header_.compression == 3) {
        for (const ColourEntry& e : colourTable_) w.raw(std::array<std::uint8_t, 4>{e.blue, e.green, e.red, e.reserved});
    } else if (count >= 1 && count <= 256 && palette_) {
        for (const ColourEntry& e : *palette_) w.raw(std::array<std::uint8_t, 4>{e.blue, e.green, e.red, 0});
    }
    return stream.Write(w.data()) && stream.Write(bits_) ? 1 : 0;
}

// Chooses the form by kind_; a bitmap of neither kind writes nothing and returns 0. A failed write
// can leave part of the output in the stream.
int CDibBitmap::WriteBmp(ByteStream& stream, float dotsPerInch) const {
    if (kind_ == Kind::Section) {
        const auto count = header_.colourCount();
        const std::uint32_t tableBytes = header_.compression == 3 ? 12 : count <= 256 ? 4 * static_cast<std::uint32_t>(count) : 0;
        bytes::Writer w;
        w.u8('B');
        w.u8('M');
        // 54 is file header plus info header, 14 + 40. With 256 colours the table adds 1024, so
        // the bits start at 1078.
        w.u32(header_.sizeImage + tableBytes + 54);
        w.u16(0);
        w.u16(0);
        w.u32(tableBytes + 54);
        return stream.Write(w.data()) && WriteBmpStream(stream, dotsPerInch) ? 1 : 0;
    }
    if (kind_ == Kind::DeviceDependent) {
        bytes::Writer w;
        w.i32(device_.type);
        w.i32(device_.width);
        w.i32(device_.height);
        w.i32(device_.widthBytes);
        w.u16(device_.planes);
        w.u16(device_.bitsPixel);
        w.zeros(4);
        return stream.Write(w.data()) && stream.Write(deviceBits_) ? 1 : 0;
    }
    return 0;
}

} // namespace pexora::core
