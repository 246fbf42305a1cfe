/*
 * Converts exposure records and measuring windows to and from fixed-size byte blocks, field by
 * field rather than by copying structs, so compiler padding never reaches the bytes. Each reader
 * mirrors its writer's order and widths; a change to one must be made in the other. Values pass
 * through without range checks.
 */
#include "scanlib/core/exposure/exposure_record.h"

#include <algorithm>
#include <bit>

#include "platform/bytes.h"

namespace pexora::scanlib {

void writeExposureRecord(const ExposureRecord& r, std::span<std::uint8_t, kExposureRecordBytes> out) {
    bytes::Writer w;
    // The raw bit pattern is stored, so a factor survives the round trip exactly, without
    // rounding.
    for (double f : r.factors) w.u64(std::bit_cast<std::uint64_t>(f));
    for (const ChannelLevel& l : r.levels) {
        w.u16(l.bandLevel);
        w.u16(l.offsetLevel);
        // Unused words are written too: each level takes 4 x 2 = 8 bytes, and dropping them would
        // shift every tone record.
        w.u16(l.unused[0]);
        w.u16(l.unused[1]);
    }
    for (const ToneRecord& t : r.tones) {
        w.u16(t.level);
        w.u16(t.target);
        w.u16(t.highlight);
        w.u16(t.top);
        w.i16(t.shift);
        w.u8(t.mode);
        for (std::uint8_t b : t.unused) w.u8(b);
        w.u64(std::bit_cast<std::uint64_t>(t.strength));
    }
    // The length comes from the writer, so the fields above must add up to kExposureRecordBytes.
    std::copy(w.data().begin(), w.data().end(), out.begin());
}

ExposureRecord readExposureRecord(std::span<const std::uint8_t, kExposureRecordBytes> in) {
    bytes::Reader r(in);
    ExposureRecord e;
    for (double& f : e.factors) f = std::bit_cast<double>(r.u64());
    for (ChannelLevel& l : e.levels) {
        l.bandLevel = r.u16();
        l.offsetLevel = r.u16();
        l.unused[0] = r.u16();
        l.unused[1] = r.u16();
    }
    for (ToneRecord& t : e.tones) {
        t.level = r.u16();
        t.target = r.u16();
        t.highlight = r.u16();
        t.top = r.u16();
        t.shift = r.i16();
        t.mode = r.u8();
        // Kept rather than skipped, so rewriting a record that was read preserves these bytes.
        for (std::uint8_t& b : t.unused) b = r.u8();
        t.strength = std::bit_cast<double>(r.u64());
    }
    return e;
}

void writeExposureWindow(const ExposureWindow& window, std::span<std::uint8_t, 16> out) {
    bytes::Writer w;
    w.u32(window.x);
    w.u32(window.y);
    w.u32(window.width);
    w.u32(window.height);
    // Four 32-bit fields fill the 16 bytes exactly.
    std::copy(w.data().begin(), w.data().end(), out.begin());
}

ExposureWindow readExposureWindow(std::span<const std::uint8_t, 16> in) {
    bytes::Reader r(in);
    ExposureWindow window;
    window.x = r.u32();
    window.y = r.u32();
    window.width = r.u32();
    window.height = r.u32();
    return window;
}

} // namespace pexora::scanlib
