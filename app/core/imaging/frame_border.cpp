/*
 * Finds how many lines of film border or mask lie along each side of an 8-bit preview and shrinks
 * the request's rectangle by them. DetectFrameBorder gets four margins from MeasureBorders, which
 * calls MeasureBorderLines once per side; that walks inward, scoring each line with endCount from
 * both of its ends, until three image lines follow one another. Samples are reached only through
 * the channel offsets and steps, so columns and rows share one loop.
 */
#include "app/core/imaging/frame_border.h"

#include <algorithm>
#include <cstddef>

#include "app/core/film/film_codes.h"

namespace pexora::core {
namespace {

constexpr int kDarkLimit = 20;     // at or below: unexposed slide film or a mask
constexpr int kBrightLimit = 234;  // above: clear base of negative film
constexpr int kRunOfImage = 3;     // samples, and lines, that end a border

struct LineWalk {
    std::ptrdiff_t start;  // offset of the line's first sample from a channel's first sample
    std::ptrdiff_t along;  // step to the next sample of the line
};

// Samples before an end's first run of three non-border samples, counting that run less 2;
// half when the run never comes.
std::int32_t endCount(const std::uint8_t* first, std::ptrdiff_t along, std::int32_t half, bool negative) {
    std::int32_t count = 0, run = 0;
    for (std::int32_t pos = 0; pos < half && run < kRunOfImage; ++pos) {
        const int v = first[pos * along];
        ++count;
        const bool border = v <= kDarkLimit || (negative && v > kBrightLimit);
        run = border ? 0 : run + 1;
        // Ten border samples followed by image count 10 + 3 - 2 = 11; a line that starts with
        // image counts 1.
        if (run == kRunOfImage) count -= 2;
    }
    return count;
}

} // namespace

std::int32_t MeasureBorderLines(const FrameBorderRequest& r, BorderSide side) {
    if (!r.pixels || r.width == 0 || r.height == 0) return 0;
    const bool columns = side == BorderSide::Left || side == BorderSide::Right;
    const std::int32_t length = static_cast<std::int32_t>(columns ? r.height : r.width);
    const std::int32_t lines = static_cast<std::int32_t>(columns ? r.width : r.height);
    // On a line of 1000 samples an all-border channel scores 500 + 500 and an all-image one 1 + 1,
    // against a limit of 800, or 400 with lowThreshold. The lower limit lets more lines pass as
    // border.
    const std::int32_t threshold = length * (r.lowThreshold ? 40 : 80) / 100;
    const bool colour = IsColorModeCode(r.filmModeCode);
    const bool negative = IsNegativeModeCode(r.filmModeCode);
    const int tested = colour ? 3 : 1;
    const std::int32_t half = length / 2;

    std::int32_t examined = 0, imageRun = 0, result = -1;
    for (std::int32_t n = 0; n < lines; ++n) {
        const std::int32_t index = side == BorderSide::Left || side == BorderSide::Top ? n : lines - 1 - n;
        std::int64_t sum = 0;
        for (int c = 0; c < tested; ++c) {
            const ChannelLayout& ch = r.channels[c];
            const std::ptrdiff_t lineStart = static_cast<std::ptrdiff_t>(index) * (columns ? ch.pixelStep : ch.rowStep);
            const std::ptrdiff_t along = columns ? ch.rowStep : ch.pixelStep;
            const std::uint8_t* front = r.pixels + ch.offset + lineStart;
            const std::uint8_t* back = front + static_cast<std::ptrdiff_t>(length - 1) * along;
            sum += endCount(front, along, half, negative) + endCount(back, -along, half, negative);
        }
        ++examined;
        imageRun = sum < std::int64_t{threshold} * tested ? imageRun + 1 : 0;
        if (imageRun == kRunOfImage) {
            // The three image lines that ended the walk are not border: after 12 border lines it
            // stops at 15 and gives 12, which the adjustment below turns into 10, or 14 with
            // lowThreshold.
            result = examined - kRunOfImage;
            break;
        }
    }
    if (result < 0) result = examined;
    if (r.lowThreshold) result += 2;
    else if (result > 2) result -= 2;
    return std::min(result, lines);
}

BorderMargins MeasureBorders(const FrameBorderRequest& r) {
    BorderMargins m{MeasureBorderLines(r, BorderSide::Left), MeasureBorderLines(r, BorderSide::Right),
                    MeasureBorderLines(r, BorderSide::Top), MeasureBorderLines(r, BorderSide::Bottom)};
    const auto w = static_cast<std::int32_t>(r.width), h = static_cast<std::int32_t>(r.height);
    // Of 1000 columns a margin of 100 stays and 150 becomes 50, so opposite margins together take
    // at most a fifth and cannot cross.
    for (std::int32_t* side : {&m.left, &m.right})
        if (*side > w / 10) *side = w / 20;
    for (std::int32_t* side : {&m.top, &m.bottom})
        if (*side > h / 10) *side = h / 20;
    return m;
}

void DetectFrameBorder(FrameBorderRequest& r) {
    BorderMargins m = MeasureBorders(r);
    if (r.lowThreshold) {
        FrameBorderRequest normal = r;
        normal.lowThreshold = 0;
        const BorderMargins n = MeasureBorders(normal);
        // Both sets have already been limited, so the sensitive one need not win: 150 cut to 50
        // loses to a normal 80.
        m = {std::max(m.left, n.left), std::max(m.right, n.right), std::max(m.top, n.top), std::max(m.bottom, n.bottom)};
    }
    r.left += m.left;
    r.top += m.top;
    r.right -= m.right;
    r.bottom -= m.bottom;
}

} // namespace pexora::core
