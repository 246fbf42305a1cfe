/*
 * Pins down how the UTF-8 helpers behave at their limits: cuts inside a character, fields with
 * little or no room, and counts beyond the text.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <array>

namespace pexora::utf8 {
namespace {

// "aé写😀": 1-, 2-, 3- and 4-byte characters, 10 bytes.
const std::string kMixed = "a\xC3\xA9\xE5\x86\x99\xF0\x9F\x98\x80";

TEST(Utf8, CutsOnlyAtCharacterBoundaries) {
    // Indexed by the byte limit. Limits 3 to 5 all give 3, because the three-byte character fills
    // bytes 3 to 5 and fits only from limit 6.
    const std::size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (std::size_t max = 0; max < std::size(expected); ++max)
        EXPECT_EQ(cutToBytes(kMixed, max).size(), expected[max]) << max;
}

TEST(Utf8, FixedFieldsKeepRoomForTheTerminator) {
    std::array<char, 6> field;
    // Without this fill, the '\0' checks below could not show that copyToField wrote the padding
    // itself.
    field.fill('x');
    EXPECT_EQ(copyToField(kMixed, field.data(), field.size()), 3u); // 5 bytes of room, "aé" fits
    EXPECT_EQ(fromField(field.data(), field.size()), "a\xC3\xA9");
    EXPECT_EQ(field[3], '\0');
    EXPECT_EQ(field[5], '\0');

    EXPECT_EQ(copyToField("abc", field.data(), 1), 0u);
    EXPECT_EQ(field[0], '\0');
    EXPECT_EQ(copyToField("abc", nullptr, 0), 0u);

    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(fromField(unterminated, 4), "abcd"); // never reads past the field
}

TEST(Utf8, CountsAndTakesCharacters) {
    EXPECT_EQ(characterCount(kMixed), 4u);
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(firstCharacters(kMixed, 0), "");
    EXPECT_EQ(firstCharacters(kMixed, 3), "a\xC3\xA9\xE5\x86\x99");
    EXPECT_EQ(firstCharacters(kMixed, 9), kMixed);
}

} // namespace
} // namespace pexora::utf8
