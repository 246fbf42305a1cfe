/*
 * Converts 256 counts into column positions and heights, and a mouse position back into a level,
 * both within the interior bounds that SetClientSize sets.
 */
#include "app/qt/histogram/histogram_model.h"

#include <algorithm>
#include <numeric>

namespace pexora::qt {

void HistogramModel::SetClientSize(std::int32_t width, std::int32_t height) {
    left_ = 1;
    top_ = 1;
    right_ = width - 1;
    bottom_ = height - 1;
}

HistogramLayout HistogramModel::Layout(bool bars) const {
    HistogramLayout layout;
    layout.bars = bars;
    layout.top = top_;
    layout.bottom = bottom_;
    if (!bins_) return layout;
    const std::int64_t sum = std::accumulate(bins_->begin(), bins_->end(), std::int64_t{0});
    if (sum == 0) return layout;
    layout.empty = false;
    layout.fillBackground = !bars;

    // 12800 counts give a peak of 100; below 384 counts the floor of 3 applies, which also keeps
    // the divisor from being zero.
    const std::int64_t peak = std::max<std::int64_t>(sum / 128, 3);
    const std::int64_t height = bottom_ - top_;
    const std::int64_t w = right_ - left_;
    layout.columns.reserve(bins_->size());
    for (std::int64_t b = 0; b < 256; ++b) {
        const std::int64_t count = (*bins_)[static_cast<std::size_t>(b)];
        // Only the fixed scale stops at the full height; the proportional one may exceed it.
        const std::int64_t f = fixedScale_ ? std::min(count / scaleDivisor_, height) : height * count / peak;
        layout.columns.push_back({static_cast<std::int32_t>(left_ + b * w / 255),
                                  static_cast<std::int32_t>(left_ + w * (b + 1) / 255), bottom_ - f});
    }
    return layout;
}

std::string HistogramModel::ReadoutAt(std::int32_t x, std::int32_t y) const {
    if (right_ <= left_ || x < left_ || x > right_ || y < top_ || y > bottom_) return {};
    std::int32_t level = 0;
    // The formula would give 256 at the right edge of a 256-pixel interior, so that edge is set to
    // 255 directly.
    if (x == right_) level = 255;
    else if (x > left_) level = (x - left_ + 1) * 255 / (right_ - left_);
    return std::to_string(level);
}

} // namespace pexora::qt
