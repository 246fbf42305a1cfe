// The copy under every quarter turn and flip of the core: a rectangle of equal-sized elements
// (whole pixels, or one channel's samples) from one strided grid to another. A turn reads one
// grid across its rows, so the rectangle is walked in tiles small enough that the rows a tile
// touches on both sides stay in the cache; a copy that reads along the rows goes row by row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pexora::core {

// Where the elements of a grid lie: element (column, row) at origin + column * columnStep +
// row * rowStep bytes; steps of any sign.
struct ConstStridedGrid {
    const std::uint8_t* origin = nullptr;
    std::ptrdiff_t columnStep = 0, rowStep = 0;
};
struct StridedGrid {
    std::uint8_t* origin = nullptr;
    std::ptrdiff_t columnStep = 0, rowStep = 0;
};

// Copies columns x rows elements of elementBytes each from source to target; the two grids must
// not overlap. Any element size works; 1, 2, 3, 4 and 6 bytes (the pixels and samples of the
// core's images) take unrolled paths.
void CopyStrided(ConstStridedGrid source, StridedGrid target, std::int32_t columns, std::int32_t rows,
                 std::int32_t elementBytes);

} // namespace pexora::core
