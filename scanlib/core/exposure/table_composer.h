// Combining tables of different sizes and widths: resampling one table to another size and
// range, composing two tables into one 65536-entry table, and trading the flat end of a
// composed table for exposure (a gain above 1 with a table stretched to match). A
// TableComposer holds the working tables of one job.
#pragma once

#include <cstdint>
#include <vector>

#include "pexora/device_records.h"
#include "scanlib/core/exposure/spline_table.h"

namespace pexora::scanlib {

// Linear interpolation of source into destination: 0, or -1 (nothing written) for a null table.
std::int32_t resampleLut(const ChannelTable& source, const ChannelTable& destination);
// The first index of the table's final run of equal values (the last index when all are equal).
std::uint16_t lutPlateauStart(const ChannelTable& table);

class TableComposer {
public:
    TableComposer();
    // 0 when the table has at least (output range + 1) / 35 distinct values, else -1.
    std::int32_t lutHasDetail(const ChannelTable& table);
    // output = second after first (or first alone without a second table), stretched by the
    // returned gain when the composed table ends flat well before its end. 0, or -1 (nothing
    // written) for a null gain, output or first table.
    std::int32_t composeLut16(const ChannelTable& first, const ChannelTable& second, const ChannelTable& output,
                              double* gain);

private:
    std::vector<std::uint16_t> work1_, work2_, histogram_;
    SplineTable spline_;
};

} // namespace pexora::scanlib
