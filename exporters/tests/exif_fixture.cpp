/*
 * Builds Exif data field by field, with the offsets worked out from fixed sizes before anything is
 * written. The APP1 builder writes the identifier, a TIFF header and a first directory, then
 * appends the Exif directory, telling that builder where it will stand. Nothing checks the offsets
 * against the bytes, so the order of the writes must match the sums at the top of each function.
 */
#include "exif_fixture.h"

#include <string_view>

#include "platform/bytes.h"

namespace pexora::exporters::testing {
namespace {

enum : std::uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

// Every entry is 12 bytes. The last field holds the value itself or, when the data is longer than
// 4 bytes, its offset.
void entry(bytes::Writer& w, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    w.u16(tag);
    w.u16(type);
    w.u32(count);
    w.u32(value);
}
// A value of up to 4 bytes stands left-aligned in the entry.
void inlineEntry(bytes::Writer& w, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::string_view four) {
    w.u16(tag);
    w.u16(type);
    w.u32(count);
    w.fixedString(four, 4);
}
// The value fills the first two bytes of the 4-byte field, and the zero after it keeps the entry
// at 12 bytes.
void shortEntry(bytes::Writer& w, std::uint16_t tag, std::uint16_t value) {
    w.u16(tag);
    w.u16(kShort);
    w.u32(1);
    w.u16(value);
    w.u16(0);
}

} // namespace

std::vector<std::uint8_t> exifDirectory(ExifFor target, std::uint32_t start, std::uint32_t width,
                                        std::uint32_t height) {
    const bool jpeg = target == ExifFor::Jpeg;
    // Must equal the entries written below: seven common ones and four for JPEG alone.
    const std::uint32_t entries = jpeg ? 11 : 7;
    // The count takes 2 bytes and the link to a next directory 4, so with start 0 and 7 entries
    // the values begin at 90.
    const std::uint32_t data = start + 2 + 12 * entries + 4;
    const std::uint32_t exposure = data, fNumber = data + 8, dateTime = data + 16, interop = data + 36;
    bytes::Writer w;
    w.u16(static_cast<std::uint16_t>(entries));
    // TIFF wants the tags in ascending order, so a new entry goes in its sorted place.
    entry(w, 0x829A, kRational, 1, exposure);
    entry(w, 0x829D, kRational, 1, fNumber);
    shortEntry(w, 0x8827, 100);
    inlineEntry(w, 0x9000, kUndefined, 4, "0230");
    entry(w, 0x9003, kAscii, 20, dateTime);
    if (jpeg) inlineEntry(w, 0x9101, kUndefined, 4, std::string_view("\1\2\3\0", 4));
    inlineEntry(w, 0xA000, kUndefined, 4, "0100");
    shortEntry(w, 0xA001, 1);
    if (jpeg) {
        entry(w, 0xA002, kLong, 1, width);
        entry(w, 0xA003, kLong, 1, height);
        entry(w, 0xA005, kLong, 1, interop);
    }
    w.u32(0);
    w.u32(1);
    w.u32(125); // 1/125 s
    w.u32(28);
    w.u32(10); // f/2.8
    w.fixedString(kExifDateTimeOriginal, 20);
    if (jpeg) {
        w.u16(2);
        inlineEntry(w, 0x0001, kAscii, 4, "R98");
        inlineEntry(w, 0x0002, kUndefined, 4, "0100");
        w.u32(0);
    }
    return w.take();
}

std::vector<std::uint8_t> exifApp1Payload(std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kEntries = 5;
    // Offsets count from the TIFF header, not from the 6-byte identifier: 8 + 2 + 60 + 4 gives 74,
    // and two 8-byte rationals put the Exif directory at 90.
    const std::uint32_t rationals = 8 + 2 + 12 * kEntries + 4;
    const std::uint32_t exifStart = rationals + 16;
    bytes::Writer w;
    w.fixedString("Exif", 6);
    w.fixedString("II", 2);
    w.u16(42);
    w.u32(8);
    w.u16(kEntries);
    entry(w, 0x011A, kRational, 1, rationals);
    entry(w, 0x011B, kRational, 1, rationals + 8);
    shortEntry(w, 0x0128, 2);
    shortEntry(w, 0x0213, 1);
    entry(w, 0x8769, kLong, 1, exifStart);
    w.u32(0);
    for (int i = 0; i < 2; ++i) {
        w.u32(300);
        w.u32(1);
    }
    w.raw(exifDirectory(ExifFor::Jpeg, exifStart, width, height));
    return w.take();
}

} // namespace pexora::exporters::testing
