// The program's own bitmaps, built into it from resources/bitmaps/<id>.bmp.
#pragma once

#include <cstdint>
#include <span>

namespace pexora::core {

// The BMP file of that id, or an empty span when the program has none.
std::span<const std::uint8_t> FindBitmapResource(int id);

} // namespace pexora::core
