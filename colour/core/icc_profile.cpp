/*
 * Turns the frame of a profile image, its header and tag table, into structs and back. When
 * reading, readTagTable first accepts or refuses the layout, and findTag then picks the entry
 * whose offset and size locate the tag's bytes. When writing, serialiseProfile works out the
 * layout in one pass and emits bytes in a second, so both passes must round tag sizes alike.
 * Numbers are big-endian throughout and no state is kept between calls.
 */
#include "colour/core/icc_profile.h"

#include <algorithm>

#include "platform/bytes.h"

namespace pexora::colour {

using bytes::Endian;

std::uint32_t be32(std::span<const std::uint8_t> data, std::size_t offset) {
    bytes::Reader r(data, Endian::Big);
    r.seek(offset);
    return r.u32();
}

ColourStatus readTagTable(std::span<const std::uint8_t> image, std::vector<TagEntry>& table) {
    table.clear();
    // The length test comes first so that the size field is there to read. Equality also refuses
    // an image with bytes after its declared end.
    if (image.size() < kTagTableStart || be32(image, 0) != image.size()) return COLOUR_UNSUPPORTED;
    bytes::Reader r(image, Endian::Big);
    r.seek(kHeaderSize);
    const std::uint64_t count = r.u32();
    // Dividing the room bounds count before the reserve below: an image of 156 bytes has 24 after
    // the count field, so 2 entries pass and 3 do not.
    if (count > (image.size() - kTagTableStart) / kTagEntrySize) return COLOUR_UNSUPPORTED;
    const std::uint64_t dataStart = kTagTableStart + count * kTagEntrySize;

    std::vector<TagEntry> entries;
    entries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        TagEntry e;
        e.signature = r.u32();
        e.offset = r.u32();
        e.size = r.u32();
        // Summed in 64 bits, because offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32
        // bits and pass.
        if (e.offset < dataStart || std::uint64_t(e.offset) + e.size > image.size()) return COLOUR_UNSUPPORTED;
        entries.push_back(e);
    }
    if (r.failed()) return COLOUR_UNSUPPORTED;

    // Overlap: after sorting by position, each distinct range must begin at or after the end
    // of every range before it.
    std::vector<TagEntry> byPosition = entries;
    // Size breaks ties so that identical ranges become neighbours for the test below.
    std::sort(byPosition.begin(), byPosition.end(), [](const TagEntry& a, const TagEntry& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    });
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < byPosition.size(); ++i) {
        const TagEntry& e = byPosition[i];
        // For (168, 20), (168, 20), (188, 8) the second is skipped and the third starts exactly at
        // end; at 184 it would be refused.
        if (i > 0 && e.offset == byPosition[i - 1].offset && e.size == byPosition[i - 1].size) continue;
        if (e.offset < end) return COLOUR_UNSUPPORTED;
        end = std::uint64_t(e.offset) + e.size;
    }
    // The entries leave in file order, not sorted, and findTag searches them in that order.
    table = std::move(entries);
    return COLOUR_OK;
}

const TagEntry* findTag(const std::vector<TagEntry>& table, std::uint32_t signature) {
    auto it = std::find_if(table.begin(), table.end(), [&](const TagEntry& e) { return e.signature == signature; });
    return it == table.end() ? nullptr : &*it;
}

// The reads run in sequence, so their order and widths are the layout: version falls at byte 8 and
// deviceClass at 12, where ProfileState reads them directly. encodeHeader must keep the same
// order.
IccHeaderRecord decodeHeader(const HeaderBytes& header) {
    bytes::Reader r(header, Endian::Big);
    IccHeaderRecord h{};
    h.profileSize = r.u32();
    h.cmmType = r.u32();
    h.version = r.u32();
    h.deviceClass = r.u32();
    h.colourSpace = r.u32();
    h.pcs = r.u32();
    h.year = r.u16();
    h.month = r.u16();
    h.day = r.u16();
    h.hours = r.u16();
    h.minutes = r.u16();
    h.seconds = r.u16();
    h.magic = r.u32();
    h.platform = r.u32();
    h.flags = r.u32();
    h.manufacturer = r.u32();
    h.model = r.u32();
    h.attributesHigh = r.u32();
    h.attributesLow = r.u32();
    h.renderingIntent = r.u32();
    for (auto& v : h.illuminant) v = r.i32();
    h.creator = r.u32();
    return h;
}

HeaderBytes encodeHeader(const IccHeaderRecord& h) {
    bytes::Writer w(Endian::Big);
    w.u32(h.profileSize);
    w.u32(h.cmmType);
    w.u32(h.version);
    w.u32(h.deviceClass);
    w.u32(h.colourSpace);
    w.u32(h.pcs);
    for (std::uint16_t v : {h.year, h.month, h.day, h.hours, h.minutes, h.seconds}) w.u16(v);
    w.u32(h.magic);
    w.u32(h.platform);
    w.u32(h.flags);
    w.u32(h.manufacturer);
    w.u32(h.model);
    w.u32(h.attributesHigh);
    w.u32(h.attributesLow);
    w.u32(h.renderingIntent);
    for (std::int32_t v : h.illuminant) w.i32(v);
    w.u32(h.creator);
    w.zeros(kHeaderSize - w.size());
    HeaderBytes out{};
    std::copy(w.data().begin(), w.data().end(), out.begin());
    return out;
}

std::vector<std::uint8_t> serialiseProfile(HeaderBytes& header, const std::vector<TagData>& tags,
                                           std::vector<TagEntry>& table) {
    table.clear();
    // Two tags of 14 and 20 bytes start at 132 + 24 = 156 and at 156 + 16 = 172, and the image
    // ends at 192. The table keeps the unpadded size 14. The caller must ensure that the total
    // fits 32 bits.
    std::uint64_t offset = kTagTableStart + kTagEntrySize * tags.size();
    for (const TagData& t : tags) {
        const auto size = static_cast<std::uint32_t>(t.bytes.size());
        table.push_back({t.signature, static_cast<std::uint32_t>(offset), size});
        offset += (std::uint64_t(size) + 3) & ~std::uint64_t(3);
    }
    bytes::Writer sizeField(Endian::Big);
    sizeField.u32(static_cast<std::uint32_t>(offset));
    std::copy(sizeField.data().begin(), sizeField.data().end(), header.begin());

    bytes::Writer w(Endian::Big);
    w.raw(header);
    w.u32(static_cast<std::uint32_t>(tags.size()));
    for (const TagEntry& e : table) {
        w.u32(e.signature);
        w.u32(e.offset);
        w.u32(e.size);
    }
    for (const TagData& t : tags) {
        w.raw(t.bytes);
        w.alignTo(4);
    }
    return w.take();
}

} // namespace pexora::colour
