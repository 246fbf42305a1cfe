// libFuzzer harness for the Exif relocation of the TIFF writer: the first four bytes are the file
// position, the rest is the caller's block. A relocated block keeps its size, and nothing is read
// outside the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "exporters/tiff/exif_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const std::uint32_t position = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                   std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
    const std::span<const std::uint8_t> block(data + 4, size - 4);
    const auto moved = pexora::exporters::relocateExifBlock(block, position);
    if (moved && moved->size() != block.size()) std::abort();
    return 0;
}
