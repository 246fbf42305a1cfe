/*
 * Holds a picture either as bottom-up rows with a colour table or as top-down device rows, and
 * draws one picture into another. Create goes through MakeSection, which empties the bitmap,
 * checks the size and allocates zeroed bits; the pixels are then filled and BuildPalette copies
 * the table into the palette that colour reads prefer. DrawInto reads the source and writes at the
 * target's depth, and CreateFromRect and Paste are built on it. A deep picture for a palette
 * target goes through PrepareDithered, which scales it with CreateFromRect before converting it.
 */
#include "app/core/imaging/dib_bitmap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace pexora::core {
namespace {

constexpr ColourEntry entry(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 0}; }

// Fixed colours at both ends of the halftone table: the sixteen basic colours with two light
// tints, so that grey 128 has an exact entry (index 7) of its own.
constexpr std::array<ColourEntry, 10> kHalftoneLow = {
    entry(0, 0, 0),     entry(128, 0, 0),   entry(0, 128, 0),   entry(128, 128, 0),   entry(0, 0, 128),
    entry(128, 0, 128), entry(0, 128, 128), entry(128, 128, 128), entry(192, 192, 192), entry(166, 202, 240)};
constexpr std::array<ColourEntry, 10> kHalftoneHigh = {
    entry(255, 251, 240), entry(160, 160, 164), entry(128, 128, 128), entry(255, 0, 0),   entry(0, 255, 0),
    entry(255, 255, 0),   entry(0, 0, 255),     entry(255, 0, 255),   entry(0, 255, 255), entry(255, 255, 255)};

constexpr std::array<ColourEntry, 2> kTable2 = {entry(0, 0, 0), entry(255, 255, 255)};
constexpr std::array<ColourEntry, 16> kTable16 = {
    entry(0, 0, 0),       entry(128, 0, 0),    entry(0, 128, 0),     entry(128, 128, 0),
    entry(0, 0, 128),     entry(128, 0, 128),  entry(0, 128, 128),   entry(128, 128, 128),
    entry(192, 220, 192), entry(166, 202, 0),  entry(42, 63, 170),   entry(42, 63, 255),
    entry(42, 95, 0),     entry(42, 95, 85),   entry(42, 95, 170),   entry(42, 95, 255)};

// The cube runs in steps of 51 with red slowest: r = 5, g = 0, b = 1 gives 10 + 180 + 0 + 1 = 191,
// the colour (255, 0, 51). Some colours occur more than once: white is at 225, 234 and 255, and a
// nearest-colour search returns 225, the first.
constexpr std::array<ColourEntry, 256> makeHalftone() {
    std::array<ColourEntry, 256> t{};
    for (int i = 0; i < 10; ++i) t[i] = kHalftoneLow[i], t[246 + i] = kHalftoneHigh[i];
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                t[10 + 36 * r + 6 * g + b] = entry(static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                                                   static_cast<std::uint8_t>(51 * b));
    for (int i = 0; i < 8; ++i) {
        const auto v = static_cast<std::uint8_t>(32 * i);
        t[226 + i] = entry(v, v, v);
    }
    t[234] = entry(255, 255, 255);
    for (int i = 235; i <= 245; ++i) t[i] = entry(0, 0, 0);
    return t;
}
// Compile-time constants, so there is nothing to build on first use and no race to guard.
constexpr std::array<ColourEntry, 256> kHalftone = makeHalftone();

// One counter for the whole process: a number handed out by Touch is not handed out again, so
// bitmaps created separately differ too. 0 is left to a bitmap that nothing has touched yet.
std::atomic<std::uint64_t> gGenerations{0};

bool supportedDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

int tableSizeFor(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

ColourRef colourOf(const ColourEntry& e) { return rgb(e.red, e.green, e.blue); }
std::uint8_t redOf(ColourRef c) { return static_cast<std::uint8_t>(c); }
std::uint8_t greenOf(ColourRef c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t blueOf(ColourRef c) { return static_cast<std::uint8_t>(c >> 16); }

// Index of the entry nearest to a colour (the first of equals), as a display maps a colour
// onto a palette.
std::uint8_t nearestEntry(std::span<const ColourEntry> table, ColourRef c) {
    // An empty table gives 0. A table may hold at most 256 entries, since the result is cut to a
    // byte.
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const long dr = long{table[i].red} - redOf(c), dg = long{table[i].green} - greenOf(c),
                   db = long{table[i].blue} - blueOf(c);
        const long d = dr * dr + dg * dg + db * db;
        // Strictly less, so the first of equal entries stays: grey 128 in the halftone table gives
        // 7, not 230 or 248.
        if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
    }
    return static_cast<std::uint8_t>(best);
}

// Reads one stored pixel as a colour; x is not checked here. An index past the end of a short
// table reads as black.
ColourRef readPacked(const std::uint8_t* row, int x, int bits, std::span<const ColourEntry> table) {
    auto fromTable = [&](std::size_t index) { return index < table.size() ? colourOf(table[index]) : 0; };
    switch (bits) {
    case 1: return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return fromTable((row[x >> 1] >> (x & 1 ? 0 : 4)) & 15);
    case 8: return fromTable(row[x]);
    case 16: {
        const unsigned v = row[2 * x] | (unsigned{row[2 * x + 1]} << 8);
        // Repeating the top bits at the bottom reaches the full range: 31 becomes 248 + 7 = 255,
        // and 16 becomes 128 + 4 = 132. The shift by 3 in writeColour gives the same five bits
        // back.
        auto expand = [](unsigned five) { return static_cast<std::uint8_t>((five << 3) | (five >> 2)); };
        return rgb(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
    }
    case 24: return rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: return rgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: return 0;
    }
}

// Changes one pixel and leaves the others that share its byte alone. At 1 bit the leftmost pixel
// is the highest bit: x = 10 is mask 0x20 of byte 1. Depths above 8 are ignored; they need
// writeColour.
void writeIndex(std::uint8_t* row, int x, int bits, unsigned index) {
    switch (bits) {
    case 1: {
        const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<std::uint8_t>(index & 1 ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        break;
    }
    case 4: {
        const int shift = x & 1 ? 0 : 4;
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(15 << shift)) | ((index & 15) << shift));
        break;
    }
    case 8: row[x] = static_cast<std::uint8_t>(index); break;
    default: break;
    }
}

void writeColour(std::uint8_t* row, int x, int bits, ColourRef c) {
    switch (bits) {
    case 16: {
        const unsigned v = ((redOf(c) >> 3u) << 10) | ((greenOf(c) >> 3u) << 5) | (blueOf(c) >> 3u);
        row[2 * x] = static_cast<std::uint8_t>(v), row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        break;
    }
    case 24: row[3 * x] = blueOf(c), row[3 * x + 1] = greenOf(c), row[3 * x + 2] = redOf(c); break;
    case 32: row[4 * x] = blueOf(c), row[4 * x + 1] = greenOf(c), row[4 * x + 2] = redOf(c), row[4 * x + 3] = 0; break;
    default: break;
    }
}

// Maps colours onto a target's table, remembering what it found.
class ColourMapper {
public:
    // Keeps a view, not a copy: the table must outlive the mapper and stay unchanged, or the
    // remembered indexes no longer fit it.
    explicit ColourMapper(std::span<const ColourEntry> table) : table_(table) {}
    std::uint8_t operator()(ColourRef c) {
        auto [it, added] = cache_.try_emplace(c, 0);
        if (added) it->second = nearestEntry(table_, c);
        return it->second;
    }

private:
    std::span<const ColourEntry> table_;
    std::unordered_map<ColourRef, std::uint8_t> cache_;
};

} // namespace

std::uint64_t DibHeader::colourCount() const {
    if (clrUsed) return clrUsed;
    // Shifting a 64-bit value by 64 or more is undefined, so such a bit count gives the largest
    // number, which fails the tests for 256 colours or fewer.
    return bitCount >= 64 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t{1} << bitCount;
}

std::span<const ColourEntry> standardColourTable(int entries) {
    switch (entries) {
    case 2: return kTable2;
    case 16: return kTable16;
    case 256: return kHalftone;
    default: return {};
    }
}

std::size_t dibRowBytes(std::int32_t width, int bitsPerPixel) {
    if (bitsPerPixel == 15) bitsPerPixel = 16;
    // Rounds up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes with one of padding. A negative width counts as 0.
    return (static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
}

CDibBitmap::CDibBitmap(const CDibBitmap* source) {
    if (!source || !source->IsValid()) return;
    std::vector<ColourEntry> table;
    if (source->palette_) table = *source->palette_;
    Create(source->GetSize(), source->GetBitsPerPixel(), source->HasBits() ? source->GetBits() : nullptr, table);
}

void CDibBitmap::Clear() {
    kind_ = Kind::Empty;
    header_ = {};
    colourTable_.clear();
    palette_.reset();
    bits_.clear();
    device_ = {};
    deviceBits_.clear();
    Touch();
}

void CDibBitmap::Touch() { generation_ = ++gGenerations; }

// The arguments must not refer to this bitmap's own header or table, because Clear empties both
// before they are read. A failure leaves the bitmap empty, without its old picture.
int CDibBitmap::MakeSection(const DibHeader& header, std::span<const ColourEntry> colourTable) {
    Clear();
    if (header.width <= 0 || header.height <= 0 || !supportedDepth(header.bitCount)) return 0;
    const std::size_t rowBytes = dibRowBytes(header.width, header.bitCount);
    // Dividing the limit keeps the product from overflowing; the bits must fit a signed 32-bit
    // size. At 30000 pixels of 24 bits a row is 90000 bytes, so 23860 rows pass and 23861 are
    // refused.
    if (rowBytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / static_cast<std::size_t>(header.height))
        return 0;
    try {
        bits_.assign(rowBytes * static_cast<std::size_t>(header.height), 0);
    } catch (const std::bad_alloc&) {
        bits_.clear();
        return 0;
    }
    header_ = header;
    header_.sizeImage = static_cast<std::uint32_t>(bits_.size());
    colourTable_.assign(colourTable.begin(), colourTable.end());
    kind_ = Kind::Section;
    Touch();
    return 1;
}

// The bits passed in must cover all rows in the stored layout, bottom-up and padded. They must not
// point into this bitmap, whose own bits are zeroed before the copy. When they are given, the fill
// colour is ignored.
int CDibBitmap::Create(BitmapSize size, int bitsPerPixel, const std::uint8_t* bits, std::span<const ColourEntry> colourTable,
                       ColourRef fill) {
    const int colours = tableSizeFor(bitsPerPixel);
    DibHeader h;
    h.width = size.cx;
    h.height = size.cy;
    h.bitCount = static_cast<std::uint16_t>(bitsPerPixel);
    h.xPelsPerMeter = h.yPelsPerMeter = kScreenPelsPerMeter;
    h.clrUsed = h.clrImportant = static_cast<std::uint32_t>(colours);
    std::vector<ColourEntry> table(static_cast<std::size_t>(colours));
    const auto source = colourTable.empty() ? standardColourTable(colours) : colourTable;
    // A short table leaves the rest black: 16 entries given for 8 bits leave 16-255 at zero.
    // Surplus entries are dropped, and above 8 bits nothing is copied.
    std::copy_n(source.begin(), std::min(source.size(), table.size()), table.begin());
    if (!MakeSection(h, table)) return 0;
    if (bits) {
        std::memcpy(bits_.data(), bits, bits_.size());
    } else if (colours) {
        const std::uint8_t index = nearestEntry(colourTable_, fill);
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) writeIndex(RowFromTop(y), x, bitsPerPixel, index);
    } else if (bitsPerPixel == 24 && redOf(fill) == greenOf(fill) && greenOf(fill) == blueOf(fill)) {
        // A grey (white above all) fills whole rows at once; the row padding stays 0.
        for (int y = 0; y < size.cy; ++y) std::memset(RowFromTop(y), redOf(fill), 3 * static_cast<std::size_t>(size.cx));
    } else {
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) writeColour(RowFromTop(y), x, bitsPerPixel, fill);
    }
    // Has to follow MakeSection, which dropped the old palette. GetPixel and the same-table test
    // in DrawInto read the palette, not the section's table.
    BuildPalette();
    return 1;
}

void CDibBitmap::BuildPalette() {
    palette_.reset();
    // With compression 3 the table holds channel masks, not colours. At 16 bits or more a clrUsed
    // of 0 counts as at least 65536 colours, so no palette is made.
    if (kind_ == Kind::Section && header_.colourCount() <= 256 && header_.compression != 3) palette_ = colourTable_;
}

// Only the size of sizeRect counts, not its position, and the clip is in the new bitmap's
// coordinates. Create empties this bitmap before the source is read, so the source must be another
// object. Places the source does not cover stay white.
int CDibBitmap::CreateFromRect(const CDibBitmap& source, const Rect& sizeRect, const Rect& sourceRect, int bitsPerPixel,
                               const std::optional<Rect>& clip) {
    if (bitsPerPixel == 0) bitsPerPixel = source.GetBitsPerPixel();
    std::vector<ColourEntry> table;
    if (source.palette_ && bitsPerPixel <= 8) table = *source.palette_;
    if (!Create({sizeRect.width(), sizeRect.height()}, bitsPerPixel, nullptr, table)) return 0;
    source.DrawInto(*this, {0, 0, sizeRect.width(), sizeRect.height()}, sourceRect, clip, false);
    return 1;
}

int CDibBitmap::CreateFromPackedDib(std::span<const std::uint8_t> packed) {
    MemoryStream stream({packed.begin(), packed.end()});
    return ReadBmpBody(stream);
}

int CDibBitmap::ConvertToDeviceDependent(int displayBitsPerPixel) {
    if (kind_ != Kind::Section || (displayBitsPerPixel != 24 && displayBitsPerPixel != 32)) return 0;
    DeviceRecord record;
    record.width = header_.width;
    record.height = header_.height;
    record.bitsPixel = static_cast<std::uint16_t>(displayBitsPerPixel);
    // Device rows are padded to 2 bytes, not 4: 3 pixels at 24 bits take (72 + 15) / 16 * 2 = 10
    // bytes, against 12 in a section.
    record.widthBytes = (record.width * displayBitsPerPixel + 15) / 16 * 2;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(record.widthBytes) * static_cast<std::size_t>(record.height));
    for (int y = 0; y < record.height; ++y)
        for (int x = 0; x < record.width; ++x)
            writeColour(bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(record.widthBytes), x,
                        displayBitsPerPixel, ColourAt(x, y));
    const bool hadPalette = palette_.has_value();
    // Only now may the palette be moved out, since ColourAt needed it for the loop above. Clear
    // would drop it; put back afterwards, it keeps HasColorTable true at 24 or 32 bits.
    std::vector<ColourEntry> palette = hadPalette ? std::move(*palette_) : std::vector<ColourEntry>{};
    Clear();
    kind_ = Kind::DeviceDependent;
    device_ = record;
    deviceBits_ = std::move(bits);
    if (hadPalette) palette_ = std::move(palette);
    return 1;
}

BitmapSize CDibBitmap::GetSize() const {
    switch (kind_) {
    case Kind::Section: return {header_.width, header_.height};
    case Kind::DeviceDependent: return {device_.width, device_.height};
    default: return {};
    }
}

int CDibBitmap::GetBitsPerPixel() const {
    switch (kind_) {
    case Kind::Section: return header_.bitCount;
    case Kind::DeviceDependent: return device_.bitsPixel;
    default: return 0;
    }
}

std::size_t CDibBitmap::GetRowBytes() const {
    switch (kind_) {
    case Kind::Section: return dibRowBytes(header_.width, header_.bitCount);
    case Kind::DeviceDependent: return static_cast<std::size_t>(device_.widthBytes);
    default: return 0;
    }
}

std::uint8_t* CDibBitmap::GetBits() { return HasBits() ? bits_.data() : nullptr; }
const std::uint8_t* CDibBitmap::GetBits() const { return HasBits() ? bits_.data() : nullptr; }

// For a section the header decides, so this can be true without a palette, as with compression 3
// and a small clrUsed. GetColorTable therefore checks both.
bool CDibBitmap::HasColorTable() const {
    if (kind_ != Kind::Section) return palette_.has_value();
    const auto count = header_.colourCount();
    return count >= 1 && count <= 256;
}

bool CDibBitmap::GetColorTable(std::span<ColourEntry> out) const {
    if (!HasColorTable() || !palette_) return false;
    std::copy_n(palette_->begin(), std::min(out.size(), palette_->size()), out.begin());
    return true;
}

int CDibBitmap::GetChannelCount() const {
    switch (GetBitsPerPixel()) {
    case 1: case 4: case 8: return 1;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

int CDibBitmap::GetBitsPerChannel() const {
    switch (GetBitsPerPixel()) {
    case 1: return 1;
    case 4: return 4;
    case 8: case 24: case 32: return 8;
    default: return 0;
    }
}

int CDibBitmap::GetImageTypeCode() const {
    switch (GetBitsPerPixel()) {
    case 1: return 1;
    case 4: return 4;
    case 8: return 8;
    case 16: return 9;
    case 24: return 11;
    case 32: return 12;
    default: return 0;
    }
}

std::uint32_t CDibBitmap::IndexAt(int x, int y) const {
    const std::uint8_t* row = RowFromTop(y);
    switch (header_.bitCount) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15;
    default: return row[x];
    }
}

std::int64_t CDibBitmap::GetPixel(int x, int y) const {
    // The wider signed result keeps -1 apart from the colours, 0 to 0xFFFFFF. Depths 4, 16 and 32
    // give -1 as well.
    if (!HasBits() || x < 0 || y < 0 || x >= header_.width || y >= header_.height) return -1;
    switch (header_.bitCount) {
    case 24: return readPacked(RowFromTop(y), x, 24, {});
    case 8: {
        const auto index = IndexAt(x, y);
        return palette_ && index < palette_->size() ? colourOf((*palette_)[index]) : 0;
    }
    // A set bit reads as black and a clear one as white, whatever the table holds.
    case 1: return IndexAt(x, y) ? 0 : 0xFFFFFF;
    default: return -1;
    }
}

bool CDibBitmap::SetPixel(int x, int y, std::uint32_t value) {
    if (!HasBits() || x < 0 || y < 0 || x >= header_.width || y >= header_.height) return false;
    // The value is a bit or an index, not a colour: any non-zero value sets the bit, which
    // GetPixel reads back as 0, black. The generation does not change.
    if (header_.bitCount == 1) writeIndex(RowFromTop(y), x, 1, value ? 1 : 0);
    else if (header_.bitCount == 8) writeIndex(RowFromTop(y), x, 8, value & 0xFF);
    else return false;
    return true;
}

bool CDibBitmap::Fill(std::uint32_t value) {
    if (!HasBits() || header_.bitCount != 24) return false;
    // Each byte, padding included, takes the low byte of the value, so the result is a grey: 0x80
    // gives (128, 128, 128).
    std::fill(bits_.begin(), bits_.end(), static_cast<std::uint8_t>(value));
    return true;
}

// There is no range check; the caller keeps x and y inside the picture. One-bit pixels go through
// the table here, so with the standard table a set bit is white, where GetPixel reports black.
ColourRef CDibBitmap::ColourAt(int x, int y) const {
    if (kind_ == Kind::Section) {
        const std::span<const ColourEntry> table = palette_ ? std::span<const ColourEntry>(*palette_) : colourTable_;
        return readPacked(RowFromTop(y), x, header_.bitCount, table);
    }
    if (kind_ == Kind::DeviceDependent) {
        const std::span<const ColourEntry> table =
            palette_ ? std::span<const ColourEntry>(*palette_) : standardColourTable(tableSizeFor(device_.bitsPixel));
        return readPacked(deviceBits_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(device_.widthBytes), x,
                          device_.bitsPixel, table);
    }
    return 0;
}

// The target must not be this bitmap, because it is painted white before the source pixels are
// read. Its generation stays as it was, so a caller that caches the target has to track the change
// itself.
int CDibBitmap::DrawInto(CDibBitmap& target, const Rect& targetRect, const Rect& sourceRect,
                         const std::optional<Rect>& clip, bool noDither) const {
    if (!IsValid() || !target.HasBits()) return 0;
    const Rect bounds{0, 0, target.header_.width, target.header_.height};
    // White first, over the whole target rectangle; the clip applies to the picture only.
    const Rect white = Intersect(targetRect, bounds);
    const std::uint8_t whiteIndex = nearestEntry(target.colourTable_, rgb(255, 255, 255));
    for (int y = white.top; y < white.bottom; ++y)
        for (int x = white.left; x < white.right; ++x) {
            if (target.header_.bitCount <= 8) writeIndex(target.RowFromTop(y), x, target.header_.bitCount, whiteIndex);
            else writeColour(target.RowFromTop(y), x, target.header_.bitCount, rgb(255, 255, 255));
        }
    const Rect drawable = clip ? Intersect(bounds, *clip) : bounds;

    if (!noDither && target.header_.bitCount <= 8 && GetBitsPerPixel() >= 9) {
        // A deep picture into a palette target: error diffusion over the visible part.
        auto part = PrepareDithered(*this, {0, 0, GetSize().cx, GetSize().cy}, targetRect, drawable, target.header_.bitCount);
        // These depths have no conversion, as for a target of 4 bits; the white already painted
        // stays.
        if (!part) return 0;
        if (part->visible.isEmpty()) return 1;
        // The converted part has the visible size, so this second call draws it 1:1, and its last
        // argument rules out another round of dithering.
        return part->bitmap.DrawInto(target, part->visible, {0, 0, part->visible.width(), part->visible.height()}, clip, true);
    }

    // Nearest-neighbour copy or stretch: each target pixel takes the source pixel its position
    // maps to, x = sourceLeft + (tx - targetLeft) * sourceWidth / targetWidth.
    Rect from = sourceRect, to = targetRect;
    const bool stretch = from.width() != to.width() || from.height() != to.height();
    // An empty source rectangle is taken as one of the target's size, a 1:1 copy from its corner.
    // With a width of 0, each target pixel would otherwise map to the same source column.
    if (stretch && (from.isEmpty() || to.isEmpty())) from = {from.left, from.top, from.left + to.width(), from.top + to.height()};
    // With equal depths and tables the indexes are copied as they are. This saves the search and
    // keeps duplicate entries apart: halftone index 255 stays 255, where a search for its colour
    // would give 225.
    const bool sameTable = GetBitsPerPixel() == target.header_.bitCount && GetBitsPerPixel() <= 8 && HasBits() &&
                           palette_ && *palette_ == target.colourTable_;
    ColourMapper map(target.colourTable_);
    const BitmapSize size = GetSize();
    const Rect area = Intersect(to, drawable);
    for (int ty = area.top; ty < area.bottom; ++ty) {
        // Widened to 64 bits before the product, then cut to a whole row: a source 10 high drawn 4
        // high gives rows 0, 2, 5 and 7. Rows and columns outside the source are skipped and stay
        // white.
        const std::int64_t sy = from.top + std::int64_t{ty - to.top} * from.height() / to.height();
        if (sy < 0 || sy >= size.cy) continue;
        std::uint8_t* out = target.RowFromTop(ty);
        for (int tx = area.left; tx < area.right; ++tx) {
            const std::int64_t sx = from.left + std::int64_t{tx - to.left} * from.width() / to.width();
            if (sx < 0 || sx >= size.cx) continue;
            const int x = static_cast<int>(sx), y = static_cast<int>(sy);
            if (sameTable) writeIndex(out, tx, target.header_.bitCount, IndexAt(x, y));
            else if (target.header_.bitCount <= 8) writeIndex(out, tx, target.header_.bitCount, map(ColourAt(x, y)));
            else writeColour(out, tx, target.header_.bitCount, ColourAt(x, y));
        }
    }
    return 1;
}

int CDibBitmap::Paste(const CDibBitmap& source, const Rect& rect) {
    if (!HasBits() || !source.HasBits() || header_.bitCount != 24 || source.header_.bitCount != 24) return 0;
    const Rect clipped = Intersect(rect, {0, 0, header_.width, header_.height});
    if (clipped.isEmpty()) return 1;
    // The part cut off the target is cut off the source too: a rectangle from -5 to 15 on a target
    // 10 wide is clipped to 0-10 and takes source columns 5-15.
    const Rect inSource{clipped.left - rect.left, clipped.top - rect.top, clipped.right - rect.left,
                        clipped.bottom - rect.top};
    CDibBitmap part;
    // The 1:1 copy into a separate bitmap lets the source be this bitmap itself. Places beyond the
    // source's edge arrive as white and overwrite the target.
    if (!part.CreateFromRect(source, inSource, inSource, 24)) return 0;
    for (int y = 0; y < clipped.height(); ++y)
        std::memcpy(RowFromTop(clipped.top + y) + 3 * static_cast<std::size_t>(clipped.left), part.RowFromTop(y),
                    3 * static_cast<std::size_t>(clipped.width()));
    // The rows were written directly, so without this call a cache would go on showing the old
    // picture.
    Touch();
    return 1;
}

std::optional<DitheredPart> PrepareDithered(const CDibBitmap& bitmap, const Rect& sourceRect, const Rect& destRect,
                                            const Rect& clipBox, int deviceBits) {
    DitheredPart result;
    result.visible = Intersect(destRect, clipBox);
    // Returning here also protects the divisions below: a visible part exists only if the
    // destination has a width and height above 0.
    if (result.visible.isEmpty()) return result;
    const Rect& v = result.visible;
    const std::int64_t sw = sourceRect.width(), sh = sourceRect.height();
    const std::int64_t dw = destRect.width(), dh = destRect.height();
    // Each edge is moved from the matching source edge in proportion. A source 0-100 drawn to 0-50
    // with 10-30 visible gives left 0 + 10 * 100 / 50 = 20 and right 100 - 20 * 100 / 50 = 60. A
    // fully visible picture keeps its exact edges.
    const Rect mapped{static_cast<std::int32_t>(sourceRect.left + (v.left - destRect.left) * sw / dw),
                      static_cast<std::int32_t>(sourceRect.top + (v.top - destRect.top) * sh / dh),
                      static_cast<std::int32_t>(sourceRect.right + (v.right - destRect.right) * sw / dw),
                      static_cast<std::int32_t>(sourceRect.bottom + (v.bottom - destRect.bottom) * sh / dh)};
    CDibBitmap part;
    // Scaling comes before the conversion, so the dithering works on pixels of the final size. The
    // depth stays the source's, so this draw does not dither and the calls cannot loop.
    if (!part.CreateFromRect(bitmap, v, mapped, bitmap.GetBitsPerPixel())) return std::nullopt;
    // An 8-bit surface needs a 24-bit picture, while a 1-bit surface takes the scaled part at
    // whatever depth it has.
    if (bitmap.GetBitsPerPixel() == 24 && deviceBits == 8) part.ConvertTo8Bit(result.bitmap);
    else if (deviceBits == 1) part.ConvertTo1Bit(result.bitmap);
    else return std::nullopt;
    return result;
}

} // namespace pexora::core
