// The histogram control without its window: 256 counts drawn as bars or as a line, scaled so
// that a bin holding 1/128 of all counts fills the height (or by a fixed divisor), and the level
// under the mouse for a read-out. The Qt view paints Layout() inside its frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pexora::qt {

using HistogramBins = std::array<std::int32_t, 256>;

// One bin's column: filled in the colour from y to the bottom; in bar mode every column but the
// first also clears from the top to y (the first column keeps what lay there).
struct HistogramColumn {
    std::int32_t x0 = 0, x1 = 0;
    std::int64_t y = 0;  // not limited: a tall bin goes past the top, where the window clips it
};

struct HistogramLayout {
    bool empty = true;           // no bins or no counts: only the frame
    bool fillBackground = false; // line mode fills the interior first
    bool bars = true;
    std::int32_t top = 0, bottom = 0;
    std::vector<HistogramColumn> columns;  // 256 when not empty; in line mode the line runs through (x0, y)
};

class HistogramModel {
public:
    // The counts belong to the owner (the palette's histograms); null draws nothing.
    void SetBins(const HistogramBins* bins) { bins_ = bins; }
    void SetColor(std::uint32_t colour) { colour_ = colour; }
    std::uint32_t Color() const { return colour_; }
    void SetReadout(bool hasReadout) { hasReadout_ = hasReadout; }
    bool HasReadout() const { return hasReadout_; }
    void SetFixedScale(int fixed) { fixedScale_ = fixed; }
    // The divisor of the fixed scale; below 1 it counts as 1.
    void SetScaleDivisor(int divisor) { scaleDivisor_ = divisor < 1 ? 1 : divisor; }
    int GetScaleDivisor() const { return scaleDivisor_; }

    // The client area; the histogram is drawn inside its 1-pixel frame.
    void SetClientSize(std::int32_t width, std::int32_t height);
    HistogramLayout Layout(bool bars) const;

    // The read-out for a mouse position in client pixels: the level under it, or empty outside
    // the interior.
    std::string ReadoutAt(std::int32_t x, std::int32_t y) const;

private:
    const HistogramBins* bins_ = nullptr;
    std::uint32_t colour_ = 0;
    bool hasReadout_ = false;
    int fixedScale_ = 0;
    int scaleDivisor_ = 50;
    std::int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

} // namespace pexora::qt
