// The caller's Exif block for a TIFF file: one little-endian image file directory whose offsets
// count from the block's first byte, moved to the file position where it will stand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pexora::exporters {

// Bytes of a field value of `count` items of TIFF field `type`; 0 for an unknown type.
std::uint64_t exifValueBytes(std::uint16_t type, std::uint32_t count);

// A copy of `block` with every offset moved by `position`: the values of entries whose data
// does not fit in the entry, the pointers to the Exif, GPS and interoperability directories and
// to a next directory (with the directories they point to), and the entries of a maker note that
// is itself such a directory (recognised by "TVN0" or "tvn0" as its first entry's value).
// Nothing when the block is malformed: an entry table or a value outside the block, a directory
// cycle, or an offset that would not fit in 32 bits.
std::optional<std::vector<std::uint8_t>> relocateExifBlock(std::span<const std::uint8_t> block,
                                                           std::uint32_t position);

} // namespace pexora::exporters
