// The big-endian integer and counted-string fields of the record files, against hand-made bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/util/record_fields.h"

namespace pexora::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Serialises one field through a default-constructed writer and hands back the bytes, so the
// string tests can compare the stored form directly or feed it to a reader.
Bytes Written(const CCountedStringField& field) {
    bytes::Writer out;
    field.Write(out);
    return out.take();
}

TEST(RecordFields, BigEndianIntegerWhateverTheStreamOrder) {
    for (const auto endian : {bytes::Endian::Little, bytes::Endian::Big}) {
        bytes::Writer out(endian);
        CBigEndianInt32Field(258).Write(out);
        CBigEndianInt32Field(-2).Write(out);
        // 258 is 1 * 256 + 2, hence 0, 0, 1, 2; -2 is 0xFFFFFFFE in two's complement. The expected
        // bytes are the same for both writer orders.
        EXPECT_EQ(out.data(), (Bytes{0, 0, 1, 2, 0xFF, 0xFF, 0xFF, 0xFE}));
        bytes::Reader in(out.data(), endian);
        CBigEndianInt32Field a, b, c(7);
        EXPECT_TRUE(a.Read(in));
        EXPECT_TRUE(b.Read(in));
        EXPECT_EQ(a.value, 258);
        EXPECT_EQ(b.value, -2);
        // The first two reads used up all eight bytes, so this one must fail and leave the preset
        // 7 in place.
        EXPECT_FALSE(c.Read(in));
        EXPECT_EQ(c.value, 7);
    }
    std::uint32_t v = 0x01020304;
    SwapBytes32(&v);
    EXPECT_EQ(v, 0x04030201u);
}

TEST(RecordFields, CountedStringIsALengthByteAndAFixedWidth) {
    Bytes windows{7, 'W', 'i', 'n', 'd', 'o', 'w', 's'};
    windows.resize(16, 0);
    EXPECT_EQ(Written(CCountedStringField(15, "Windows")), windows);

    // 254 ASCII bytes and a three-byte character: the character does not fit and is left out.
    const std::string longName = std::string(254, 'a') + "あ";
    // 254 + 3 = 257 bytes exceed the width of 255, so the count is 254 and the last byte of the
    // field stays zero padding.
    const Bytes stored = Written(CCountedStringField(255, longName));
    ASSERT_EQ(stored.size(), 256u);
    EXPECT_EQ(stored[0], 254);
    EXPECT_EQ(stored[255], 0);
    bytes::Reader in(stored);
    CCountedStringField back(255);
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.text, std::string(254, 'a'));

    const std::string japanese = "テスト";   // 9 bytes
    const Bytes jbytes = Written(CCountedStringField(255, japanese));
    bytes::Reader jin(jbytes);
    CCountedStringField jback(255);
    ASSERT_TRUE(jback.Read(jin));
    EXPECT_EQ(jback.text, japanese);
}

TEST(RecordFields, CountedStringReadingTable) {
    struct Case {
        const char* what;
        Bytes data;
        std::string expected;
        bool ok;
    };
    // The length byte is set independently of the body, so it can lie about it. Resizing to 16
    // pads a short body with zeros and cuts a long one to 15 bytes.
    const auto field = [](std::uint8_t length, std::string body) {
        Bytes b{length};
        b.insert(b.end(), body.begin(), body.end());
        b.resize(16, 0);
        return b;
    };
    // U+FFFD takes three bytes in UTF-8, so 15 bad bytes yield only 15 / 3 = 5 replacements. In
    // the case before it, the trailing 0xC4 starts a two-byte character that the length cuts off,
    // so it is dropped and not replaced.
    const std::vector<Case> cases = {
        {"plain", field(3, "abc"), "abc", true},
        {"length 0 keeps the text", field(0, "abc"), "old", true},
        {"length beyond the width is cut to it", field(200, "0123456789abcdefXYZ"), "0123456789abcde", true},
        {"a character cut by the length is dropped", field(4, "abあ"), "ab", true},
        {"short field", Bytes{3, 'a', 'b', 'c'}, "old", false},
        {"a byte that is no UTF-8 reads as U+FFFD", field(3, "a\xff\xc4"), "a\uFFFD", true},
        {"no UTF-8 at all, as far as the field holds", field(15, std::string(15, '\x80')), "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", true},
    };
    for (const auto& c : cases) {
        // The preset text shows which reads leave the field untouched: a zero length, which still
        // succeeds, and a short field, which fails.
        CCountedStringField f(15, "old");
        bytes::Reader in(c.data);
        EXPECT_EQ(f.Read(in), c.ok) << c.what;
        EXPECT_EQ(f.text, c.expected) << c.what;
        if (c.ok) {
            // A successful read consumes the length byte and all 15 text bytes, whatever the
            // length says, so a following field would start at the right place.
            EXPECT_EQ(in.position(), 16u) << c.what;
            // Saved and loaded again, the text stays what it is.
            const Bytes saved = Written(f);
            bytes::Reader again(saved);
            CCountedStringField back(15, "other");
            ASSERT_TRUE(back.Read(again));
            EXPECT_EQ(back.text, f.text) << c.what;
        }
    }
}

} // namespace
} // namespace pexora::core
