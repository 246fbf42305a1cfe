/*
 * Checks a byte Writer and Reader against literal byte sequences and against each other. Values
 * written in one byte order must give the exact expected bytes and come back unchanged through a
 * Reader set to the same order. Other cases run a Reader past the end of its data, where the first
 * failure sticks, and cover fixed-width text fields, padding to a boundary and overwriting bytes
 * already written.
 */
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace pexora::bytes {
namespace {

TEST(Bytes, WritesAndReadsEveryWidthInBothByteOrders) {
    struct Case { Endian endian; std::vector<std::uint8_t> expected; };
    const Case cases[] = {
        {Endian::Little, {0xAB, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                          0xFF, 0xFE, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF}},
        {Endian::Big, {0xAB, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                       0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFD}},
    };
    for (const auto& c : cases) {
        Writer w(c.endian);
        w.u8(0xAB);
        w.u16(0x1234);
        w.u32(0x12345678);
        w.u64(0x0102030405060708ull);
        w.i8(-1);
        w.i16(-2);
        w.i32(-3);
        // The widths 1 + 2 + 4 + 8 + 1 + 2 + 4 add up to the 22 bytes of each case, so a wrong
        // width or order shows here before anything is read back.
        EXPECT_EQ(w.data(), c.expected);

        Reader r(w.data(), c.endian);
        EXPECT_EQ(r.u8(), 0xAB);
        EXPECT_EQ(r.u16(), 0x1234);
        EXPECT_EQ(r.u32(), 0x12345678u);
        EXPECT_EQ(r.u64(), 0x0102030405060708ull);
        EXPECT_EQ(r.i8(), -1);
        EXPECT_EQ(r.i16(), -2);
        EXPECT_EQ(r.i32(), -3);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(Bytes, ShortReadsGiveZeroAndStayFailed) {
    const std::vector<std::uint8_t> data{1, 2, 3};
    Reader r(data, Endian::Big);
    EXPECT_EQ(r.u16(), 0x0102);
    EXPECT_EQ(r.u16(), 0); // one byte left: nothing is taken
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.position(), 2u);
    EXPECT_EQ(r.u8(), 0); // stays failed although a byte is left
    EXPECT_TRUE(r.failed());

    Reader raw(data);
    std::uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(raw.raw(out));
    EXPECT_EQ(out[0], 9); // nothing copied
    EXPECT_TRUE(raw.raw(3).empty());

    Reader seek(data);
    // Position 3 equals the size and is valid, just past the last byte; 4 is out of range and
    // marks the reader failed.
    EXPECT_TRUE(seek.seek(3));
    EXPECT_TRUE(seek.ok());
    EXPECT_FALSE(seek.seek(4));
    EXPECT_TRUE(seek.failed());

    Reader skip(data);
    EXPECT_TRUE(skip.skip(2));
    EXPECT_FALSE(skip.skip(2));
    EXPECT_EQ(Reader(std::span<const std::uint8_t>{}).u32(), 0u);
}

TEST(Bytes, FixedStringsAlignmentAndPatches) {
    Writer w;
    w.fixedString("ABC", 6);
    w.fixedString("\xE5\x86\x99\xE7\x9C\x9F", 5); // two 3-byte characters do not fit: keep one whole
    // The two fields take 6 + 5 = 11 bytes, so one byte of padding follows and the u32 starts at
    // offset 12, where the patch below lands.
    w.alignTo(4);
    w.u32(0);
    w.patchU32(12, 0xCAFEBABE);
    // The default order puts the low byte first, so 0x5958 is stored as 'X', 'Y' over "AB" and the
    // field reads "XYC".
    w.patchU16(0, 0x5958);
    EXPECT_THROW(w.patchU32(14, 1), std::out_of_range); // changes nothing
    ASSERT_EQ(w.size(), 16u);

    Reader r(w.data());
    EXPECT_EQ(r.fixedString(6), "XYC");
    EXPECT_EQ(r.fixedString(5), "\xE5\x86\x99");
    EXPECT_TRUE(r.skip(1));
    EXPECT_EQ(r.u32(), 0xCAFEBABEu);

    Writer full;
    full.fixedString("SCANNER!", 8); // a field without room for a NUL holds its bytes
    EXPECT_EQ(Reader(full.data()).fixedString(8), "SCANNER!");
}

} // namespace
} // namespace pexora::bytes
