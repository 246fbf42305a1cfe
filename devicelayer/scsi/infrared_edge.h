// The infrared edge fix of model-8 colour-and-infrared lines: near the edges of the frame the
// infrared sensor sees one pixel off, so the infrared samples of the outer quarters are taken
// from the neighbour one pixel inwards (or outwards, when the pass reads the frame the other way).
#pragma once

#include <cstdint>
#include <span>

namespace pexora::devicelayer::scsi {

struct InfraredEdgeFix {
    bool leftOn = false;
    bool rightOn = false;
    bool reversed = false;
    std::uint32_t leftCount = 0;    // pixels [0, leftCount) are fixed
    std::uint32_t rightStart = 0;   // pixels [rightStart, width) are fixed
};

// The parts to fix for a window of `width` device pixels starting at `start` in a frame of
// `frame` device pixels; a window running past the frame's end is moved back inside first.
InfraredEdgeFix PlanInfraredEdgeFix(std::int64_t frame, std::int64_t start, std::int64_t width, bool reversed);

// Fixes one assembled line of `width` pixels of four 16-bit little-endian samples (red, green,
// blue, infrared). Every new value is taken from the line as it was before the fix.
void ApplyInfraredEdgeFix(std::span<std::uint8_t> line, std::uint32_t width, const InfraredEdgeFix& fix);

} // namespace pexora::devicelayer::scsi
