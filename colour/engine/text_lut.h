// Measurement-style text LUT files as the input side of a conversion: a header naming the
// device class, channel counts, axes, grid size and white and black points, then one data line
// per grid point. The side gets a lut whose CLUT holds Lab16 relative to the file's white, with
// identity curves, and pcs 'Lab '.
#pragma once

#include "colour/engine/conversion_side.h"

namespace pexora::colour {

// 18 when the file cannot be opened; 19 for a missing keyword or field, too few numbers or
// data lines, channel counts the table cannot hold, or a white point that is not positive.
ColourStatus readTextLut(const char* path, ConversionSide& side);

} // namespace pexora::colour
