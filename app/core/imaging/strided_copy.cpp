#include "app/core/imaging/strided_copy.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace pexora::core {
namespace {

using RectCopy = void (*)(ConstStridedGrid, StridedGrid, std::int32_t, std::int32_t, std::int32_t);

// One rectangle element by element; the element size known at compile time where it can be, so
// that each element is one or two moves rather than a call.
template <int kBytes>
void copyRect(ConstStridedGrid source, StridedGrid target, std::int32_t columns, std::int32_t rows, std::int32_t) {
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* in = source.origin + r * source.rowStep;
        std::uint8_t* out = target.origin + r * target.rowStep;
        for (std::int32_t c = 0; c < columns; ++c, in += source.columnStep, out += target.columnStep)
            std::memcpy(out, in, kBytes);
    }
}

void copyRectAnySize(ConstStridedGrid source, StridedGrid target, std::int32_t columns, std::int32_t rows,
                     std::int32_t elementBytes) {
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* in = source.origin + r * source.rowStep;
        std::uint8_t* out = target.origin + r * target.rowStep;
        for (std::int32_t c = 0; c < columns; ++c, in += source.columnStep, out += target.columnStep)
            std::memcpy(out, in, static_cast<std::size_t>(elementBytes));
    }
}

// Three- and six-byte elements into a target whose rows are contiguous: twelve bytes of the
// target row (four or two elements) put together in registers and stored with two moves. The
// bytes are put together in little-endian order.
static_assert(std::endian::native == std::endian::little);
std::uint64_t load3(const std::uint8_t* p) {
    std::uint16_t low;
    std::memcpy(&low, p, 2);
    return low | std::uint64_t{p[2]} << 16;
}
std::uint64_t load6(const std::uint8_t* p) {
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 2);
    return low | std::uint64_t{high} << 32;
}
void store12(std::uint8_t* out, std::uint64_t low, std::uint32_t high) {
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 4);
}

template <int kBytes>
void copyRectGrouped(ConstStridedGrid source, StridedGrid target, std::int32_t columns, std::int32_t rows, std::int32_t) {
    constexpr std::int32_t kGroup = 12 / kBytes;
    const std::ptrdiff_t cs = source.columnStep;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* in = source.origin + r * source.rowStep;
        std::uint8_t* out = target.origin + r * target.rowStep;
        std::int32_t c = 0;
        for (; c + kGroup <= columns; c += kGroup, in += kGroup * cs, out += 12) {
            if constexpr (kBytes == 3) {
                const std::uint64_t a = load3(in), b = load3(in + cs), d = load3(in + 2 * cs), e = load3(in + 3 * cs);
                store12(out, a | b << 24 | d << 48, static_cast<std::uint32_t>(d >> 16 | e << 8));
            } else {
                const std::uint64_t a = load6(in), b = load6(in + cs);
                store12(out, a | b << 48, static_cast<std::uint32_t>(b >> 16));
            }
        }
        for (; c < columns; ++c, in += cs, out += kBytes) std::memcpy(out, in, kBytes);
    }
}

RectCopy rectCopyFor(std::int32_t elementBytes, std::ptrdiff_t targetColumnStep) {
    if (targetColumnStep == elementBytes && elementBytes == 3) return copyRectGrouped<3>;
    if (targetColumnStep == elementBytes && elementBytes == 6) return copyRectGrouped<6>;
    switch (elementBytes) {
    case 1: return copyRect<1>;
    case 2: return copyRect<2>;
    case 3: return copyRect<3>;
    case 4: return copyRect<4>;
    case 6: return copyRect<6>;
    default: return copyRectAnySize;
    }
}

// Steps this short walk a row within a few cache lines.
constexpr std::ptrdiff_t kNearStep = 64;

bool isNear(std::ptrdiff_t step) { return step >= -kNearStep && step <= kNearStep; }

// Tile edge in elements: a tile of each grid stays within a few KiB, so both fit the first level
// cache together.
std::int32_t tileEdge(std::int32_t elementBytes) {
    return elementBytes <= 2 ? 64 : 48;
}

// The first line of every column of the tile below, and every row's first line in the target,
// asked for while this tile is copied: neither grid walks its lines in an order the processor
// would guess.
void prefetchTile(ConstStridedGrid source, StridedGrid target, std::int32_t columns, std::int32_t rows) {
    for (std::int32_t c = 0; c < columns; ++c) __builtin_prefetch(source.origin + c * source.columnStep);
    for (std::int32_t r = 0; r < rows; ++r) __builtin_prefetch(target.origin + r * target.rowStep, 1);
}

} // namespace

void CopyStrided(ConstStridedGrid source, StridedGrid target, std::int32_t columns, std::int32_t rows,
                 std::int32_t elementBytes) {
    if (columns <= 0 || rows <= 0 || elementBytes <= 0) return;
    // Both rows contiguous: whole rows at once.
    if (source.columnStep == elementBytes && target.columnStep == elementBytes) {
        const auto rowBytes = static_cast<std::size_t>(columns) * static_cast<std::size_t>(elementBytes);
        for (std::int32_t r = 0; r < rows; ++r)
            std::memcpy(target.origin + r * target.rowStep, source.origin + r * source.rowStep, rowBytes);
        return;
    }
    // Both grids walked along their rows (a mirror, a half turn, a channel of interleaved pixels):
    // row by row.
    if (rows == 1 || (isNear(source.columnStep) && isNear(target.columnStep))) {
        rectCopyFor(elementBytes, target.columnStep)(source, target, columns, rows, elementBytes);
        return;
    }
    // When the source's short step runs backward the rows are walked from the last, so that the
    // source is read forward.
    if (std::abs(source.rowStep) < std::abs(source.columnStep) && source.rowStep < 0) {
        source.origin += (rows - 1) * source.rowStep;
        source.rowStep = -source.rowStep;
        target.origin += (rows - 1) * target.rowStep;
        target.rowStep = -target.rowStep;
    }
    const std::int32_t edge = tileEdge(elementBytes);
    const RectCopy copy = rectCopyFor(elementBytes, target.columnStep);
    for (std::int32_t r0 = 0; r0 < rows; r0 += edge) {
        const std::int32_t tileRows = std::min(edge, rows - r0);
        const std::int32_t nextRows = std::min(edge, rows - r0 - tileRows);
        for (std::int32_t c0 = 0; c0 < columns; c0 += edge) {
            const std::int32_t tileColumns = std::min(edge, columns - c0);
            const ConstStridedGrid from{source.origin + r0 * source.rowStep + c0 * source.columnStep, source.columnStep,
                                        source.rowStep};
            const StridedGrid to{target.origin + r0 * target.rowStep + c0 * target.columnStep, target.columnStep,
                                 target.rowStep};
            if (nextRows > 0)
                prefetchTile({from.origin + tileRows * source.rowStep, source.columnStep, source.rowStep},
                             {to.origin + tileRows * target.rowStep, target.columnStep, target.rowStep}, tileColumns, nextRows);
            copy(from, to, tileColumns, tileRows, elementBytes);
        }
    }
}

} // namespace pexora::core
