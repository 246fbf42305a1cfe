// The two line loops that carry almost every conversion of a scan: the joined matrix between two
// matrix sides, and two matrix sides with the PCS copied between them. Both give exactly the
// integers of the per-pixel definitions (64-bit sums, clamps and shifts); they only reorder the
// work so that the table lookups of many pixels overlap and the sums run two pixels at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pexora::colour {

// Three 65536-entry curve tables, red, green, blue.
struct CurveTables {
    const std::uint16_t* r;
    const std::uint16_t* g;
    const std::uint16_t* b;
};

using FixedRows = std::array<std::array<std::int32_t, 3>, 3>;

// result = out[clamp(F × in[device], 0, 0x3FFFFFF) >> 10], F in units of 1/1024.
void joinedMatrixLine(const std::array<std::int32_t, 9>& factors, CurveTables in, CurveTables out,
                      const std::uint16_t* device, std::uint16_t* result, std::size_t pixels);

// The input side's matrix to XYZ16 (sum limited to 0 .. 2^33 − 1, >> 17), then the output side's
// inverse matrix (sum limited to 0 .. 2^31, ((sum >> 16) × 131070) >> 16) and curves. The output
// curves come as outputTableByHighBits of each, so the last product is looked up, not made.
void matrixPairLine(const FixedRows& inMatrix, CurveTables in, const FixedRows& outMatrix, CurveTables outByHigh,
                    const std::uint16_t* device, std::uint16_t* result, std::size_t pixels);

// The 32769 entries table[((q × 131070) >> 16)] for q = 0 .. 32768.
std::vector<std::uint16_t> outputTableByHighBits(const std::uint16_t* table);

} // namespace pexora::colour
