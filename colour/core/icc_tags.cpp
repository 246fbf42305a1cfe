/*
 * Decodes single tags from their bytes and encodes them again, without knowing where a tag sits in
 * a profile. Readers check the type signature, then compare every count taken from the tag with
 * the bytes left before sizing a table by it. A reader may have filled part of its output when it
 * fails, so the result counts only with COLOUR_OK. Writers return the finished bytes without
 * padding, which is added when the profile is laid out.
 */
#include "colour/core/icc_tags.h"

#include <limits>

#include "colour/core/fixed_point.h"
#include "colour/core/signatures.h"
#include "platform/bytes.h"

namespace pexora::colour {
namespace {

using bytes::Endian;

// Leaves the reader at byte 8, behind the type and four skipped bytes. Some callers read on before
// looking at ok, so they must test it together with the reader's own failure state.
bytes::Reader typedReader(TagBytes tag, std::uint32_t type, bool& ok) {
    bytes::Reader r(tag, Endian::Big);
    ok = tag.size() >= 8 && r.u32() == type;
    r.skip(4);
    return r;
}

bool channelsValid(unsigned in, unsigned out, unsigned grid) {
    return in >= 1 && in <= kMaxLutChannels && out >= 1 && out <= kMaxLutChannels && grid >= 2;
}

// A text from a fixed area: the bytes up to the first NUL or the end of the area.
std::string textFrom(TagBytes area) {
    std::string s;
    for (std::uint8_t c : area) {
        if (c == 0) break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}

} // namespace

// Stopping as soon as n passes the limit keeps the product from overflowing 64 bits with the
// limits and one-byte grids used here. For grid 17 with 3 inputs and 3 outputs, n runs 3, 51, 867,
// 14739; a limit of 10000 gives 0 at the last step. Callers check channels and grid first, so that
// 0 can only mean too large.
std::uint64_t clutValueCount(unsigned grid, unsigned inChannels, unsigned outChannels, std::uint64_t limit) {
    std::uint64_t n = outChannels;
    if (n > limit) return 0;
    for (unsigned i = 0; i < inChannels; ++i) {
        n *= grid;
        if (n > limit) return 0;
    }
    return n;
}

ColourStatus readCurveTag(TagBytes tag, CurveTag& out) {
    bool ok = false;
    auto r = typedReader(tag, sig::curv, ok);
    const std::uint32_t count = r.u32();
    // The bound holds before the resize, so a large count in a short tag cannot cause a large
    // allocation. A count of 0 is accepted and leaves entries empty.
    if (!ok || r.failed() || count > r.remaining() / 2) return COLOUR_UNSUPPORTED;
    out.count = count;
    out.entries.resize(count);
    for (auto& e : out.entries) e = r.u16();
    return COLOUR_OK;
}

ColourStatus readXyzTag(TagBytes tag, std::array<std::int32_t, 3>& out) {
    bool ok = false;
    auto r = typedReader(tag, sig::XYZ, ok);
    for (auto& v : out) v = r.i32();
    return ok && r.ok() ? COLOUR_OK : COLOUR_UNSUPPORTED;
}

ColourStatus readTextTag(TagBytes tag, std::string& out) {
    bool ok = false;
    typedReader(tag, sig::text, ok);
    if (!ok) return COLOUR_UNSUPPORTED;
    // The subspan is within bounds because ok implies at least 8 bytes.
    out = textFrom(tag.subspan(8));
    return COLOUR_OK;
}

ColourStatus readDescriptionTag(TagBytes tag, std::string& out) {
    bool ok = false;
    auto r = typedReader(tag, sig::desc, ok);
    const std::uint32_t count = r.u32();
    if (!ok || r.failed() || count > r.remaining()) return COLOUR_UNSUPPORTED;
    // The text starts at 12, after type, reserved bytes and count. It ends at the first NUL, so a
    // count that includes the terminator and one that does not give the same string.
    out = textFrom(tag.subspan(12, count));
    return COLOUR_OK;
}

ColourStatus readAnyTextTag(TagBytes tag, std::string& out) {
    // A tag of the wrong type makes readTextTag return before it touches out, so the second
    // attempt starts clean.
    return readTextTag(tag, out) == COLOUR_OK ? COLOUR_OK : readDescriptionTag(tag, out);
}

ColourStatus readLutTag(TagBytes tag, bool allowLut8, LutTag& out) {
    bytes::Reader r(tag, Endian::Big);
    const std::uint32_t type = r.u32();
    const bool wide = type == sig::mft2;
    if (!wide && !(allowLut8 && type == sig::mft1)) return COLOUR_UNSUPPORTED;
    r.skip(4);
    out.inChannels = r.u8();
    out.outChannels = r.u8();
    out.gridPoints = r.u8();
    r.skip(1);
    for (auto& m : out.matrix) m = r.i32();
    if (r.failed() || !channelsValid(out.inChannels, out.outChannels, out.gridPoints)) return COLOUR_UNSUPPORTED;
    if (wide) {
        out.inEntries = r.u16();
        out.outEntries = r.u16();
        if (r.failed() || out.inEntries < kMinLutEntries || out.inEntries > kMaxLutEntries ||
            out.outEntries < kMinLutEntries || out.outEntries > kMaxLutEntries)
            return COLOUR_UNSUPPORTED;
    } else {
        // lut8 stores no table lengths: its tables begin at byte 48, whereas lut16 has two counts
        // there and begins at 52.
        out.inEntries = out.outEntries = 256;
    }
    const std::size_t valueSize = wide ? 2 : 1;
    // Room is counted in values, not bytes, so one comparison serves both widths. A lut8 with 3
    // inputs, 3 outputs and grid 2 needs 768 + 24 + 768 = 1560 values, hence a tag of at least
    // 1608 bytes.
    const std::uint64_t room = r.remaining() / valueSize;
    const std::uint64_t clutValues = clutValueCount(out.gridPoints, out.inChannels, out.outChannels, room);
    const std::uint64_t inValues = std::uint64_t(out.inChannels) * out.inEntries;
    const std::uint64_t outValues = std::uint64_t(out.outChannels) * out.outEntries;
    if (clutValues == 0 || inValues + clutValues + outValues > room) return COLOUR_UNSUPPORTED;

    auto readTable = [&](std::vector<std::uint16_t>& table, std::uint64_t n) {
        table.resize(n);
        // The shift takes 255 to 65280, not 65535; 65280 is also L = 100 in the 16-bit Lab form
        // that labToXyz16 reads.
        for (auto& v : table) v = wide ? r.u16() : static_cast<std::uint16_t>(r.u8() << 8);
    };
    readTable(out.inTables, inValues);
    readTable(out.clut, clutValues);
    readTable(out.outTables, outValues);
    return r.ok() ? COLOUR_OK : COLOUR_UNSUPPORTED;
}

std::vector<std::uint8_t> writeCurveTag(std::span<const std::uint16_t> entries) {
    bytes::Writer w(Endian::Big);
    w.u32(sig::curv);
    w.zeros(4);
    w.u32(static_cast<std::uint32_t>(entries.size()));
    for (std::uint16_t e : entries) w.u16(e);
    return w.take();
}

std::vector<std::uint8_t> writeXyzTag(const std::array<double, 3>& xyz) {
    bytes::Writer w(Endian::Big);
    w.u32(sig::XYZ);
    w.zeros(4);
    // Stored with 16 fraction bits, so 1.0 becomes 65536; ProfileState::xyz divides by the same
    // number.
    for (double v : xyz) w.i32(doubleToFixed32(v, sig::sf32));
    return w.take();
}

std::vector<std::uint8_t> writeTextTag(const std::string& text) {
    bytes::Writer w(Endian::Big);
    w.u32(sig::text);
    w.zeros(4);
    w.raw(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    w.u8(0);
    return w.take();
}

std::vector<std::uint8_t> writeDescriptionTag(const std::string& text) {
    bytes::Writer w(Endian::Big);
    w.u32(sig::desc);
    w.zeros(4);
    // The count includes the NUL: "Abc" stores 4 and makes a tag of 12 + 4 + 78 = 94 bytes. The
    // zero tail is 4 + 4 + 2 + 1 + 67 bytes and is written even though readDescriptionTag does not
    // look at it.
    w.u32(static_cast<std::uint32_t>(text.size() + 1));
    w.raw(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    w.u8(0);
    // Unicode language code and count, ScriptCode code and count, 67-byte Macintosh text.
    w.zeros(78);
    return w.take();
}

ColourStatus writeLutTag(const IccLutRecord& lut, std::vector<std::uint8_t>& out) {
    const unsigned n = lut.inChannels, m = lut.outChannels, g = lut.gridPoints;
    if (!channelsValid(n, m, g) || lut.inEntries < kMinLutEntries || lut.inEntries > kMaxLutEntries ||
        lut.outEntries < kMinLutEntries || lut.outEntries > kMaxLutEntries)
        return COLOUR_BAD_STATE;
    // The whole tag must stay addressable by a 32-bit size.
    const std::uint64_t maxValues = (std::numeric_limits<std::uint32_t>::max() - 52) / 2;
    // 52 is the lut16 header and each value takes 2 bytes, which leaves at most 2147483621 values.
    const std::uint64_t clutValues = clutValueCount(g, n, m, maxValues);
    const std::uint64_t inValues = std::uint64_t(n) * lut.inEntries;
    const std::uint64_t outValues = std::uint64_t(m) * lut.outEntries;
    if (clutValues == 0 || inValues + clutValues + outValues > maxValues) return COLOUR_BAD_STATE;
    if (!lut.inTables || !lut.outTables || !lut.clut) return COLOUR_BAD_STATE;

    bytes::Writer w(Endian::Big);
    w.u32(sig::mft2);
    w.zeros(4);
    w.u8(static_cast<std::uint8_t>(n));
    w.u8(static_cast<std::uint8_t>(m));
    w.u8(static_cast<std::uint8_t>(g));
    w.u8(0);
    // A whole 1 is stored as 65536. readLutTag hands back the stored form, so its matrix is not in
    // the units expected here.
    for (std::int32_t e : lut.matrix) w.i32(doubleToFixed32(static_cast<double>(e), sig::sf32));
    w.u16(lut.inEntries);
    w.u16(lut.outEntries);
    for (std::uint64_t i = 0; i < inValues; ++i) w.u16(lut.inTables[i]);
    for (std::uint64_t i = 0; i < clutValues; ++i) w.u16(lut.clut[i]);
    for (std::uint64_t i = 0; i < outValues; ++i) w.u16(lut.outTables[i]);
    // Assigned only at the end, so a refused record leaves out as it was.
    out = w.take();
    return COLOUR_OK;
}

} // namespace pexora::colour
