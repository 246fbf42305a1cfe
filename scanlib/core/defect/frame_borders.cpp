/*
 * Finds blank borders by averaging the 8-bit level of whole rows or columns, from each side
 * inwards, until three image lines in a row turn up. measureFrameBorders builds on this for the
 * infrared channel: it fixes the four widths, widens them by two pixels and then scans narrow
 * bands near both ends of each edge for its skew. That order matters, because the bands are placed
 * by the widened widths. locateImageArea uses the same checked scan on the colour channels.
 * Nothing is kept between calls; the result can be packed into a fixed-size record and read back.
 */
#include "scanlib/core/defect/frame_borders.h"

#include <bit>
#include <cmath>

#include "platform/bytes.h"

namespace pexora::scanlib {

namespace {

constexpr std::int32_t kImageRun = 3;        // consecutive image rows that end a border
constexpr std::int32_t kSkewBand = 20;       // width of the bands the skew is measured in
constexpr std::int32_t kFrameThreshold = 20;

enum class Side { Right, Left, Bottom, Top };

// A part of the image: columns x0 .. x0 + width - 1, rows y0 .. y0 + height - 1.
struct Area {
    std::int32_t x0 = 0, y0 = 0, width = 0, height = 0;
};

// The infrared choice takes the view at index 3 and the first-channel choice the one at index 0
// without a check, so callers make sure beforehand that they exist.
std::span<const ChannelView> usedViews(std::span<const ChannelView> views, int channels) {
    if (channels == kBorderAverageColour) return views.first(std::min<std::size_t>(3, views.size()));
    if (channels == kBorderInfrared) return views.subspan(3, 1);
    return views.first(1);
}

// Thresholds are on a scale of 0 to 255, so a 16-bit sample is cut to its upper byte: 0x1A40
// counts as 26.
std::uint32_t highByte(const ChannelView& v, std::int32_t x, std::int32_t y) {
    const std::uint32_t s = v.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return v.bytesPerSample == 2 ? s >> 8 : s;
}

// The side's width inside the area: rows or columns passed before the first run of three image
// rows or columns, or all of them when there is no such run.
std::int32_t scanSide(std::span<const ChannelView> used, bool colourBounds, std::int32_t threshold, const Area& a,
                      Side side) {
    const bool rows = side == Side::Top || side == Side::Bottom;
    const std::int32_t count = rows ? a.height : a.width;
    const std::int32_t across = rows ? a.width : a.height;
    std::int32_t run = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t line = 0;
        switch (side) {
        case Side::Top: line = a.y0 + i; break;
        case Side::Bottom: line = a.y0 + a.height - 1 - i; break;
        case Side::Left: line = a.x0 + i; break;
        case Side::Right: line = a.x0 + a.width - 1 - i; break;
        }
        std::uint64_t sum = 0;
        for (const ChannelView& v : used)
            for (std::int32_t k = 0; k < across; ++k)
                sum += rows ? highByte(v, a.x0 + k, line) : highByte(v, line, a.y0 + k);
        const std::uint64_t samples = static_cast<std::uint64_t>(across) * used.size();
        const auto mean = static_cast<std::int64_t>(samples ? sum / samples : 0);
        // With threshold 20, colour lines with a mean of 21 to 234 count as image. Infrared has no
        // upper bound, so there only dark lines are blank.
        const bool image = mean > threshold && (!colourBounds || mean < 255 - threshold);
        run = image ? run + 1 : 0;
        if (run == kImageRun) return i + 1 - kImageRun;
    }
    return count;
}

BorderWidths scanAll(std::span<const ChannelView> views, std::int32_t threshold, int channels, const Area& a) {
    const auto used = usedViews(views, channels);
    const bool bounds = channels != kBorderInfrared;
    // The values are positional and must keep the member order of BorderWidths.
    return {scanSide(used, bounds, threshold, a, Side::Right), scanSide(used, bounds, threshold, a, Side::Left),
            scanSide(used, bounds, threshold, a, Side::Bottom), scanSide(used, bounds, threshold, a, Side::Top)};
}

Area wholeImage(std::span<const ChannelView> views) {
    return {0, 0, static_cast<std::int32_t>(views[0].width), static_cast<std::int32_t>(views[0].lines)};
}

// Offsets of one pair of edges measured in two bands; run is the distance between the bands.
void setSkew(BorderSide& side, std::int32_t first, std::int32_t second, std::int32_t run) {
    side.edgeStart = first;
    // The slope holds only the size of the skew, its sign goes into direction. Offsets 10 and 4
    // over a run of 600 give slope 0.01 with direction 255; equal offsets give slope 0 with
    // direction 1.
    side.slope = run > 0 ? std::abs(static_cast<double>(second - first)) / run : 0.0;
    side.direction = second < first ? 255 : 1;
}

// With slope 0 the edge runs straight at the side's width, whatever the distance along it.
void clearSkew(BorderSide& side) {
    side.edgeStart = side.width;
    side.slope = 0.0;
    side.direction = 0;
}

void measureTopBottomSkew(std::span<const ChannelView> views, BorderRecord& r) {
    const Area all = wholeImage(views);
    // Two bands of 20 columns have to fit side by side between the left and right borders; with
    // less room they would overlap or reach into a border.
    if (r.left.width + r.right.width > all.width - 40) {
        clearSkew(r.bottom);
        clearSkew(r.top);
        return;
    }
    const auto used = usedViews(views, kBorderInfrared);
    const Area first{r.left.width, 0, kSkewBand, all.height};
    const Area second{all.width - r.right.width - kSkewBand, 0, kSkewBand, all.height};
    const std::int32_t run = all.width - r.left.width - r.right.width;
    setSkew(r.bottom, scanSide(used, false, kFrameThreshold, first, Side::Bottom),
            scanSide(used, false, kFrameThreshold, second, Side::Bottom), run);
    setSkew(r.top, scanSide(used, false, kFrameThreshold, first, Side::Top),
            scanSide(used, false, kFrameThreshold, second, Side::Top), run);
}

// The same measurement turned by 90 degrees: bands of 20 rows just inside the top and bottom
// borders give the offsets of the right and left edges near their two ends.
void measureLeftRightSkew(std::span<const ChannelView> views, BorderRecord& r) {
    const Area all = wholeImage(views);
    if (r.top.width + r.bottom.width > all.height - 40) {
        clearSkew(r.right);
        clearSkew(r.left);
        return;
    }
    const auto used = usedViews(views, kBorderInfrared);
    const Area first{0, r.top.width, all.width, kSkewBand};
    const Area second{0, all.height - r.bottom.width - kSkewBand, all.width, kSkewBand};
    const std::int32_t run = all.height - r.top.width - r.bottom.width;
    setSkew(r.right, scanSide(used, false, kFrameThreshold, first, Side::Right),
            scanSide(used, false, kFrameThreshold, second, Side::Right), run);
    setSkew(r.left, scanSide(used, false, kFrameThreshold, first, Side::Left),
            scanSide(used, false, kFrameThreshold, second, Side::Left), run);
}

// A side takes 24 bytes, 4 + 4 + 8 + 1 and 7 of padding, so four sides fill the 96. The slope is
// stored as its bit pattern and comes back exactly. readSide must keep the same order and skip the
// same padding.
void writeSide(bytes::Writer& w, const BorderSide& s) {
    w.i32(s.width);
    w.i32(s.edgeStart);
    w.u64(std::bit_cast<std::uint64_t>(s.slope));
    w.u8(s.direction);
    w.zeros(3 + 4);
}

BorderSide readSide(bytes::Reader& r) {
    BorderSide s;
    s.width = r.i32();
    s.edgeStart = r.i32();
    s.slope = std::bit_cast<double>(r.u64());
    s.direction = r.u8();
    r.skip(3 + 4);
    return s;
}

} // namespace

void writeBorderRecord(const BorderRecord& record, std::span<std::uint8_t, kBorderRecordBytes> out) {
    bytes::Writer w;
    for (const BorderSide* s : {&record.right, &record.left, &record.bottom, &record.top}) writeSide(w, *s);
    std::copy(w.data().begin(), w.data().end(), out.begin());
}

BorderRecord readBorderRecord(std::span<const std::uint8_t, kBorderRecordBytes> in) {
    bytes::Reader r(in);
    BorderRecord record;
    for (BorderSide* s : {&record.right, &record.left, &record.bottom, &record.top}) *s = readSide(r);
    return record;
}

BorderWidths measureBorders(std::span<const ChannelView> views, std::int32_t threshold, int channels) {
    // Infrared needs a fourth view; without it all widths come back as zero, the same as for an
    // image without borders.
    if (views.empty() || (channels == kBorderInfrared && views.size() < 4)) return {};
    return scanAll(views, threshold, channels, wholeImage(views));
}

BorderWidths measureBordersChecked(std::span<const ChannelView> views, std::int32_t threshold, int channels) {
    if (views.empty()) return {};
    const auto maxW = static_cast<std::int32_t>(std::trunc(0.9 * views[0].width));
    const auto maxH = static_cast<std::int32_t>(std::trunc(0.9 * views[0].lines));
    BorderWidths w;
    // A lower threshold lets darker lines count as image, so the borders can shrink. Starting at
    // 20 the passes use 20, 10, 5, 2, 1 and 0, and the loop ends there at the latest.
    for (;;) {
        w = measureBorders(views, threshold, channels);
        if (w.top + w.bottom <= maxH && w.left + w.right <= maxW) return w;
        if (threshold == 0) break;
        threshold /= 2;
    }
    // Reached only when threshold 0 failed too. Each axis is judged on its own, so a usable left
    // and right pair survives when top and bottom are dropped.
    if (w.top + w.bottom >= maxH) w.top = w.bottom = 0;
    if (w.left + w.right >= maxW) w.left = w.right = 0;
    return w;
}

BorderRecord measureFrameBorders(std::span<const ChannelView, 4> views) {
    const BorderWidths w = measureBordersChecked(views, kFrameThreshold, kBorderInfrared);
    BorderRecord r;
    r.right.width = w.right;
    r.left.width = w.left;
    r.bottom.width = w.bottom;
    r.top.width = w.top;
    // Two more pixels into the frame on sides that have a border, where the edge's soft rim lies.
    const auto width = static_cast<std::int32_t>(views[0].width);
    const auto lines = static_cast<std::int32_t>(views[0].lines);
    // Widening adds at most four columns, so the borders cannot meet after it. Sides without a
    // border stay at zero.
    if (r.right.width + r.left.width < width - 4)
        for (BorderSide* s : {&r.right, &r.left})
            if (s->width != 0) s->width += 2;
    if (r.bottom.width + r.top.width < lines - 4)
        for (BorderSide* s : {&r.bottom, &r.top})
            if (s->width != 0) s->width += 2;
    // Each call places its bands by the widths of the other pair of sides, so the widening has to
    // come first. The offsets measured here lack the two extra pixels; scaleBorderRecord adds
    // them.
    measureTopBottomSkew(views, r);
    measureLeftRightSkew(views, r);
    return r;
}

std::array<std::int32_t, 4> locateImageArea(std::span<const ChannelView> views) {
    if (views.empty()) return {};
    BorderWidths w = measureBordersChecked(views, 10, kBorderAverageColour);
    // The margin goes on all sides, even those without a border: 1000 columns with a right border
    // of 20 end at 975.
    w.right += 5, w.left += 5, w.top += 5, w.bottom += 5;
    return {static_cast<std::int32_t>(views[0].width) - w.right, w.left, w.top,
            static_cast<std::int32_t>(views[0].lines) - w.bottom};
}

} // namespace pexora::scanlib
