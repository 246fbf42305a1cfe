/*
 * Turns a frame's border record into a mask for one crop and applies it to the infrared samples.
 * The record is first scaled to the image's resolution; buildFrameMaskTables then works out, for
 * each column and row of the crop, where the frame's opening begins and ends, and for some film
 * formats where a brightness fade near one edge lies. applyFrameMask clears infrared outside these
 * limits and lifts it inside the fade. The tables cover the whole crop, so they are built once and
 * serve successive buffers, each placed by its first row.
 */
#include "scanlib/core/defect/frame_mask.h"

#include <algorithm>
#include <cmath>

#include "scanlib/core/jobs/job_records.h"

namespace pexora::scanlib {

namespace {

std::int32_t trunc32(double v) { return static_cast<std::int32_t>(std::trunc(v)); }

// The edge's offset at a distance along it.
std::int32_t offsetAt(const BorderSide& s, std::int32_t distance) {
    // Direction 255 makes the offset shrink: start 48 and slope 0.01 at distance 250 give 45.5,
    // cut to 45.
    const double sign = s.direction == 255 ? -1.0 : 1.0;
    return trunc32(distance * sign * s.slope + s.edgeStart);
}

// A limit that lies before the crop becomes 0. The upper end stays open and is dealt with in
// applyFrameMask.
std::uint32_t clampLimit(std::int64_t v) { return v < 0 ? 0u : static_cast<std::uint32_t>(v); }

// Distance along an edge for a position: none before the first border, along the image, then the
// whole run beyond the second border.
std::int32_t along(std::int32_t pos, std::int32_t before, std::int32_t extent, std::int32_t after) {
    // With an extent of 1000 and borders of 50 and 30, position 20 gives 0, position 500 gives 450
    // and position 990 gives 920.
    if (pos < before) return 0;
    if (pos < extent - after) return pos - before;
    return extent - before - after;
}

} // namespace

double resolutionScale(std::int32_t fullResolution, std::int32_t resolution, ActionCode action) {
    if (resolution <= 0) return 1.0;
    const double ratio = static_cast<double>(fullResolution) / resolution;
    const double whole = std::trunc(ratio);
    // A scan keeps the ratio in steps of 1/256, other actions only its whole part: 4000 over 1500
    // gives 2 + 170/256, about 2.664, for a scan and 2 otherwise. The whole part must stay below
    // 256. Outside scans the resolution must not exceed the full one, as callers divide by the
    // result and a ratio below 1 would give 0.
    const double fraction = action == ACTION_SCAN ? std::trunc((ratio - whole) * 256.0) : 0.0;
    return static_cast<double>(static_cast<std::uint8_t>(whole)) + static_cast<std::uint8_t>(fraction) / 256.0;
}

double measureResolutionRatio(std::int32_t fullResolution, std::int32_t measureResolution) {
    return measureResolution > 0 ? static_cast<double>(fullResolution) / measureResolution : 1.0;
}

BorderRecord scaleBorderRecord(const BorderRecord& record, const MaskGeometry& g) {
    const double scale = resolutionScale(g.fullSize.resolution, g.resolution, g.action);
    const double ratio = measureResolutionRatio(g.fullSize.resolution, g.measureResolution);
    const double e = isMediumFormat(g.filmFormat) && ratio != 1.0 ? 8.0 * ratio : 8.0;
    BorderRecord out = record;
    for (BorderSide* s : {&out.right, &out.left, &out.bottom, &out.top}) {
        s->width = trunc32(e * s->width / scale);
        // The two added pixels match those measureFrameBorders put on the widths: a measured
        // offset of 10 and its widened width of 12 both become 48 at factor 8 and scale 2. An
        // offset of 0 means no border and stays 0. The slope is left alone, being a ratio of two
        // lengths that scale alike.
        s->edgeStart = s->edgeStart == 0 ? 0 : trunc32(e * (s->edgeStart + 2) / scale);
    }
    return out;
}

bool formatHasEdgeFade(const MaskGeometry& g) { return (g.filmFormat & g.geometryFormatMask) != 0; }

FrameMaskTables buildFrameMaskTables(const MaskGeometry& g, const BorderRecord& record) {
    FrameMaskTables t;
    const double scale = resolutionScale(g.fullSize.resolution, g.resolution, g.action);
    const std::int32_t W = trunc32(g.fullSize.width / scale);
    const std::int32_t H = trunc32(g.fullSize.height / scale);
    // Mirrored lines count the crop from the other end: with H 1000, cropY 100 and cropHeight 200
    // the crop starts at row 700.
    const std::int32_t y0 = g.mirroredLines ? H - g.cropY - g.cropHeight : g.cropY;
    const std::int32_t x0 = g.cropX;
    const BorderRecord s = scaleBorderRecord(record, g);
    const auto cw = static_cast<std::size_t>(std::max(g.cropWidth, 0));
    const auto ch = static_cast<std::size_t>(std::max(g.cropHeight, 0));

    t.topLimit.resize(cw);
    t.bottomLimit.resize(cw);
    for (std::size_t i = 0; i < cw; ++i) {
        const std::int32_t d = along(x0 + static_cast<std::int32_t>(i), s.left.width, W, s.right.width);
        // Limits are in crop coordinates. The top limit is the first row kept, the bottom limit
        // the first row past the opening: an edge at 48 in a crop starting at row 30 clears 18
        // rows.
        t.topLimit[i] = clampLimit(std::int64_t{offsetAt(s.top, d)} - y0);
        t.bottomLimit[i] = clampLimit(std::int64_t{H} - offsetAt(s.bottom, d) - y0);
    }
    t.leftLimit.resize(ch);
    t.rightLimit.resize(ch);
    for (std::size_t j = 0; j < ch; ++j) {
        const std::int32_t d = along(y0 + static_cast<std::int32_t>(j), s.top.width, H, s.bottom.width);
        t.leftLimit[j] = clampLimit(std::int64_t{offsetAt(s.left, d)} - x0);
        t.rightLimit[j] = clampLimit(std::int64_t{W} - offsetAt(s.right, d) - x0);
    }

    t.hasFade = formatHasEdgeFade(g);
    if (!t.hasFade) return t;
    const bool aps = g.filmFormat == FILM_FORMAT_APS;
    const bool medium = isMediumFormat(g.filmFormat);
    t.fade.fadeWidthA = t.fade.fadeWidthB = aps ? g.fadeWidthValue : g.fadeWidthValue + 1;
    t.fadeA.resize(ch);
    t.fadeB.resize(ch);
    // For APS the fade ends at the right edge, so fadeB is its start and fadeA its end. For the
    // other formats it starts at the left and the two swap roles.
    if (aps) {
        t.fade.factor = 0.064;
        t.fade.fadeLength = trunc32(std::trunc(t.fade.fadeWidthB * 0.8027) / scale);
        for (std::size_t j = 0; j < ch; ++j) {
            t.fadeA[j] = t.rightLimit[j];
            t.fadeB[j] = clampLimit(std::int64_t{t.rightLimit[j]} - t.fade.fadeLength);
        }
        return t;
    }
    t.fade.factor = 0.06;
    std::int32_t w = 0;
    double u = scale;
    std::int32_t leftWidth = s.left.width;
    if (medium) {
        w = t.fade.fadeWidthA * 1200 / 333;
        const double ratio = measureResolutionRatio(g.fullSize.resolution, g.measureResolution);
        // The medium-format border widths were multiplied by this ratio when scaled, so the
        // distances compared with them have to be multiplied by it too.
        u = ratio == 1.0 ? scale : scale / ratio;
        const auto a = trunc32(300 / u), b = trunc32(1000 / u), c = trunc32(2000 / u);
        const double tt = leftWidth;
        // The strength grows with the left border in straight pieces that join up: 0.015 at width
        // 0, 0.03 at a, 0.05 at b and 0.07 from c on. With u = 10, a is 30 and b is 100, so a
        // width of 65 gives 0.04.
        if (leftWidth <= a) t.fade.factor = 0.015 * tt / a + 0.015;
        else if (leftWidth <= b) t.fade.factor = 0.02 * (tt - a) / (b - a) + 0.03;
        else if (leftWidth <= c) t.fade.factor = 0.02 * (tt - b) / (c - b) + 0.05;
        else t.fade.factor = 0.07;
    }
    w = trunc32(w / u);
    t.fade.fadeLength = trunc32((t.fade.fadeWidthB * 1200 / 333 + 150) / u);
    // A border narrower than w shortens the fade by the difference: with length 93, w 18 and a
    // border of 10 it becomes 85.
    if (leftWidth < w) t.fade.fadeLength -= w - leftWidth;
    for (std::size_t j = 0; j < ch; ++j) {
        // The edge is needed here before clamping. With the edge at 20, the crop at 50 and length
        // 93 the fade ends at crop column 63; counted from the clamped limit 0 it would end at 93.
        const std::int32_t D = offsetAt(s.left, along(y0 + static_cast<std::int32_t>(j), s.top.width, H, s.bottom.width));
        if (w < x0 && D < x0) t.fadeA[j] = 0;
        else if (w > x0 && w > D) t.fadeA[j] = static_cast<std::uint32_t>(w - x0);
        else t.fadeA[j] = t.leftLimit[j];
        t.fadeB[j] = clampLimit(std::int64_t{D} + t.fade.fadeLength - x0);
    }
    return t;
}

std::uint16_t liftInfrared(std::uint16_t v, double k) {
    // Dividing by 1 - k brightens the sample, so k must stay below 1. With k 0.06, 50000 becomes
    // 53191, while 63000 would pass the 16-bit range and is held at 65535. Zero stays zero, so
    // cleared samples survive the fade.
    const double lifted = v / (1.0 - k);
    return lifted >= 65536.0 ? 65535 : static_cast<std::uint16_t>(std::trunc(lifted));
}

// Run this once per buffer, since a second pass would lift the fade again. The geometry must have
// the crop the tables were built for, because its width indexes them.
void applyFrameMask(const FrameMaskTables& t, const MaskGeometry& g, std::uint16_t* pixels, std::int32_t firstRow,
                    std::int32_t lines) {
    const std::int32_t width = g.cropWidth;
    auto ir = [&](std::int32_t x, std::int32_t line) -> std::uint16_t& {
        return pixels[(static_cast<std::size_t>(line) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 + 3];
    };
    // Columns: above the top edge and below the bottom edge. A column wholly inside for this
    // buffer is passed over.
    for (std::int32_t x = 0; x < width; ++x) {
        const std::int64_t top = t.topLimit[static_cast<std::size_t>(x)], bottom = t.bottomLimit[static_cast<std::size_t>(x)];
        if (top <= firstRow && bottom >= std::int64_t{firstRow} + lines) continue;
        for (std::int32_t line = 0; line < lines; ++line) {
            const std::int64_t y = std::int64_t{firstRow} + line;
            if (y < top || y >= bottom) ir(x, line) = 0;
        }
    }
    for (std::int32_t line = 0; line < lines; ++line) {
        const auto y = static_cast<std::size_t>(firstRow + line);
        if (y >= t.leftLimit.size()) break;
        const auto left = std::min<std::int64_t>(t.leftLimit[y], width);
        const auto right = std::min<std::int64_t>(t.rightLimit[y], width);
        for (std::int32_t x = 0; x < width; ++x)
            if (x < left || x >= right) ir(x, line) = 0;
        if (!t.hasFade) continue;
        const double f = t.fade.factor;
        const double m = t.fade.fadeLength;
        // The ramps divide by m, so without a length the whole fade is left out.
        if (m <= 0) continue;
        const auto clip = [&](std::int64_t v) { return std::min<std::int64_t>(v, width); };
        if (g.filmFormat == FILM_FORMAT_APS) {
            const std::int64_t e = clip(t.fadeB[y]), gg = clip(t.fadeA[y]), r = clip(t.rightLimit[y]);
            const std::int64_t len = gg - e;
            for (std::int64_t x = e; x < gg; ++x) {
                // The lift rises towards gg. A stretch shorter than m starts part-way up: with m
                // 100, len 40 and f 0.064 the first k is 0.0384.
                const double k = len >= m ? (x - e) * f / m : (m - len + x - e) * f / m;
                ir(static_cast<std::int32_t>(x), line) = liftInfrared(ir(static_cast<std::int32_t>(x), line), k);
            }
            for (std::int64_t x = gg; x < r; ++x)
                ir(static_cast<std::int32_t>(x), line) = liftInfrared(ir(static_cast<std::int32_t>(x), line), f);
        } else {
            const std::int64_t a = clip(t.leftLimit[y]), s = clip(t.fadeA[y]), tt = clip(t.fadeB[y]);
            for (std::int64_t x = a; x < s; ++x)
                ir(static_cast<std::int32_t>(x), line) = liftInfrared(ir(static_cast<std::int32_t>(x), line), f);
            for (std::int64_t x = std::max(s, std::int64_t{0}); x < tt; ++x) {
                // The lift falls from f at s towards 0. When the end lies closer to the crop's
                // start than m, the ramp starts part-way down: with s 0, m 93 and tt 63 the first
                // k is f × 63/93.
                const double k = tt >= m ? f - (x - s) * f / m : f - (m - tt - s + x) * f / m;
                ir(static_cast<std::int32_t>(x), line) = liftInfrared(ir(static_cast<std::int32_t>(x), line), k);
            }
        }
    }
}

} // namespace pexora::scanlib
