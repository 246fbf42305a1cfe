// n-linear interpolation in a colour look-up table (CLUT) of g^n grid entries of m values, the
// first input channel varying slowest, and the addressing of one grid entry.
#pragma once

#include <cstdint>
#include <vector>

#include "pexora/colour_records.h"

namespace pexora::colour {

struct ClutView {
    unsigned inChannels = 0;    // n
    unsigned outChannels = 0;   // m
    unsigned gridPoints = 0;    // g
    const std::uint16_t* values = nullptr;
};

// False unless n and m are 1-15, g is at least 2 and there are values.
bool clutViewValid(const ClutView& view);
ClutView clutViewOf(const IccLutRecord& lut);

// Precomputes the cell width and the offsets of the 2^n corners of a cell, once per line.
class ClutInterpolator {
public:
    explicit ClutInterpolator(const ClutView& view);
    // n samples in, m samples out.
    void pixel(const std::uint16_t* in, std::uint16_t* out) const;

private:
    ClutView view_;
    std::int64_t cellWidth_ = 0;   // W, the cell width in input units
    std::int64_t cells_ = 0;       // a = g - 1
    std::vector<std::size_t> strides_;        // values to the next grid point, per channel
    std::vector<std::size_t> cornerOffsets_;  // values from a cell's first corner to corner k
    mutable std::vector<std::int64_t> frac_;
};

// Address of the m values of the grid entry at gridIndex[0..n-1]; null for an index outside
// the grid.
const std::uint16_t* clutEntry(const ClutView& view, const std::uint16_t* gridIndex);

} // namespace pexora::colour
