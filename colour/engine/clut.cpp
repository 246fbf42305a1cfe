/*
 * Interpolates a colour table by blending the 2^n corners of the grid cell around an input. The
 * constructor works out strides and corner offsets once, and pixel then finds the cell and weights
 * its corners. The view must already have passed clutViewValid, since one grid point would mean
 * division by zero. pixel writes to the member frac_, so threads cannot share an interpolator.
 */
#include "colour/engine/clut.h"

#include <algorithm>

namespace pexora::colour {

bool clutViewValid(const ClutView& v) {
    return v.inChannels >= 1 && v.inChannels <= 15 && v.outChannels >= 1 && v.outChannels <= 15 &&
           v.gridPoints >= 2 && v.values != nullptr;
}

ClutView clutViewOf(const IccLutRecord& lut) {
    return {lut.inChannels, lut.outChannels, lut.gridPoints, lut.clut};
}

ClutInterpolator::ClutInterpolator(const ClutView& view) : view_(view) {
    const unsigned n = view.inChannels, m = view.outChannels, g = view.gridPoints;
    cells_ = g - 1;
    cellWidth_ = static_cast<std::int64_t>(65536.0 / cells_ + 0.5);
    strides_.assign(n, 0);
    std::size_t stride = m;
    for (unsigned d = n; d-- > 0;) {
        strides_[d] = stride;
        stride *= g;
    }
    // Bit d of k picks the upper corner along channel d. With n = 3, m = 3, g = 17 the strides are
    // 867, 51, 3, and corner 5 lies at 870.
    cornerOffsets_.assign(std::size_t(1) << n, 0);
    for (std::size_t k = 0; k < cornerOffsets_.size(); ++k)
        for (unsigned d = 0; d < n; ++d)
            if (k & (std::size_t(1) << d)) cornerOffsets_[k] += strides_[d];
    frac_.assign(n, 0);
}

void ClutInterpolator::pixel(const std::uint16_t* in, std::uint16_t* out) const {
    const unsigned n = view_.inChannels, m = view_.outChannels;
    std::size_t base = 0;
    for (unsigned d = 0; d < n; ++d) {
        const std::int64_t v = in[d];
        const std::int64_t cell = (v * cells_) >> 16;   // at most g - 2
        // The rounded width can leave an excess: for g = 14 it is 5041, and 65535 lies 5043 into
        // cell 12. The cap keeps the opposite weight from going negative.
        frac_[d] = std::min(v - cell * cellWidth_, cellWidth_);
        base += static_cast<std::size_t>(cell) * strides_[d];
    }
    const std::uint16_t* first = view_.values + base;
    for (unsigned o = 0; o < m; ++o) {
        std::int64_t sum = 0;
        for (std::size_t k = 0; k < cornerOffsets_.size(); ++k) {
            std::int64_t t = first[cornerOffsets_[k] + o];
            // Each weight is applied and truncated in turn; the shift floors.
            for (unsigned d = 0; d < n; ++d) {
                const std::int64_t w = (k >> d) & 1 ? frac_[d] : cellWidth_ - frac_[d];
                // Multiplying by cells_ / 65536 stands in for dividing by the cell width: for g =
                // 17, weight 1024 of 4096 gives a quarter.
                t = (w * t * cells_) >> 16;
            }
            sum += t;
        }
        out[o] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(sum, 0, 65535));
    }
}

const std::uint16_t* clutEntry(const ClutView& view, const std::uint16_t* gridIndex) {
    if (!clutViewValid(view) || !gridIndex) return nullptr;
    std::size_t index = 0;
    for (unsigned d = 0; d < view.inChannels; ++d) {
        if (gridIndex[d] >= view.gridPoints) return nullptr;
        index = index * view.gridPoints + gridIndex[d];
    }
    return view.values + index * view.outChannels;
}

} // namespace pexora::colour
