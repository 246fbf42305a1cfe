// The layout of an ICC version 2 profile image: header, tag table and the bounds-checked
// reading of both. Every offset and size taken from a profile is checked here before use.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pexora/colour_records.h"

namespace pexora::colour {

inline constexpr std::size_t kHeaderSize = 128;
inline constexpr std::size_t kTagTableStart = 132;
inline constexpr std::size_t kTagEntrySize = 12;
inline constexpr std::uint32_t kMinimumVersion = 0x02000000;

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

struct TagEntry {
    std::uint32_t signature = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Checks a whole profile image: the declared size equals the image size, the tag table fits,
// and every tag lies after the tag table, inside the image, and overlaps no other tag (two
// entries may share the very same data). Fills the tag table on success; 16 otherwise.
ColourStatus readTagTable(std::span<const std::uint8_t> image, std::vector<TagEntry>& table);

// The first entry with the signature, or null.
const TagEntry* findTag(const std::vector<TagEntry>& table, std::uint32_t signature);

IccHeaderRecord decodeHeader(const HeaderBytes& header);
HeaderBytes encodeHeader(const IccHeaderRecord& header);

// Lays out header, table and tag data: offsets in table order, each tag on a 4-byte boundary,
// padding zero. Updates the offsets in the table and the header's profile size.
struct TagData {
    std::uint32_t signature = 0;
    std::vector<std::uint8_t> bytes;
};
std::vector<std::uint8_t> serialiseProfile(HeaderBytes& header, const std::vector<TagData>& tags,
                                           std::vector<TagEntry>& table);

std::uint32_t be32(std::span<const std::uint8_t> data, std::size_t offset);

} // namespace pexora::colour
