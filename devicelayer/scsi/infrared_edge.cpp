/*
 * Shifts the infrared samples near a frame's edges by one pixel. The planning step turns the
 * window's place in the frame into a left range, a right range and a direction; the applying step
 * rewrites those ranges in place, line by line. The plan depends on the window alone, so it can
 * serve a whole pass.
 */
#include "devicelayer/scsi/infrared_edge.h"

#include <algorithm>

namespace pexora::devicelayer::scsi {

InfraredEdgeFix PlanInfraredEdgeFix(std::int64_t frame, std::int64_t start, std::int64_t width, bool reversed) {
    InfraredEdgeFix fix;
    fix.reversed = reversed;
    if (width <= 0) return fix;
    if (start + width > frame) start = std::max<std::int64_t>(frame - width, 0);
    if (start + width > 3 * frame / 4) {
        fix.rightOn = true;
        // With a frame of 4000 and a window of 500 from 2900, the fix starts at pixel 3000 - 2900
        // = 100. The minimum of 1 leaves out pixel 0, which has no left neighbour.
        fix.rightStart = static_cast<std::uint32_t>(std::max<std::int64_t>(3 * frame / 4 - start, 1));
    }
    if (start < frame / 4) {
        fix.leftOn = true;
        // The limit width - 1 leaves out the last pixel, which has no right neighbour.
        fix.leftCount = static_cast<std::uint32_t>(std::min<std::int64_t>(frame / 4 - start, width - 1));
    }
    return fix;
}

void ApplyInfraredEdgeFix(std::span<std::uint8_t> line, std::uint32_t width, const InfraredEdgeFix& fix) {
    if (!fix.leftOn && !fix.rightOn) return;
    width = std::min<std::uint32_t>(width, static_cast<std::uint32_t>(line.size() / 8));
    const auto at = [](std::uint32_t x) { return std::size_t{x} * 8 + 6; };
    const auto get = [&](std::uint32_t x) { return static_cast<std::uint16_t>(line[at(x)] | line[at(x) + 1] << 8); };
    // One pass from the left: the left neighbour's original value is carried along, the right
    // neighbour's has not been touched yet.
    std::uint16_t previous = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint16_t current = get(x);
        const std::uint16_t left = x > 0 ? previous : current;
        const std::uint16_t right = x + 1 < width ? get(x + 1) : current;
        std::uint16_t value = current;
        if (fix.leftOn && x < fix.leftCount) value = fix.reversed ? left : right;
        if (fix.rightOn && x >= fix.rightStart) value = fix.reversed ? right : left;
        line[at(x)] = static_cast<std::uint8_t>(value);
        line[at(x) + 1] = static_cast<std::uint8_t>(value >> 8);
        previous = current;
    }
}

} // namespace pexora::devicelayer::scsi
