// The blank border around a film frame, measured on an image handed over as channel views: the
// width of each side, and for the defect-correction stage the skew of the frame's edges, kept per
// frame in the model data as a 96-byte record.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "scanlib/core/exposure/exposure_record.h"

namespace pexora::scanlib {

// Which channels a border scan looks at.
enum BorderChannels : int {
    kBorderAverageColour = 0,  // the mean of the three colour channels, blank when near black or white
    kBorderInfrared = 1,       // the fourth (infrared) view, blank when dark
    kBorderFirstChannel = 2,
};

// Widths in rows or columns, in the order right, left, bottom, top.
struct BorderWidths {
    std::int32_t right = 0, left = 0, bottom = 0, top = 0;
    bool operator==(const BorderWidths&) const = default;
};

// One edge of the frame: its width, and its offset along the edge (start + slope × distance,
// growing with direction 1, shrinking with 255, no skew with 0).
struct BorderSide {
    std::int32_t width = 0;
    std::int32_t edgeStart = 0;
    double slope = 0.0;
    std::uint8_t direction = 0;
    bool operator==(const BorderSide&) const = default;
};

struct BorderRecord {
    BorderSide right, left, bottom, top;
    bool operator==(const BorderRecord&) const = default;
};

inline constexpr std::size_t kBorderRecordBytes = 96;
void writeBorderRecord(const BorderRecord& record, std::span<std::uint8_t, kBorderRecordBytes> out);
BorderRecord readBorderRecord(std::span<const std::uint8_t, kBorderRecordBytes> in);

// The four side scans over the whole image (three or four views).
BorderWidths measureBorders(std::span<const ChannelView> views, std::int32_t threshold, int channels);
// The side scans again with the threshold halved until the borders leave 10 % of the image;
// borders still covering 90 % at threshold 0 are taken as none.
BorderWidths measureBordersChecked(std::span<const ChannelView> views, std::int32_t threshold, int channels);
// The frame's edges on the infrared channel of a four-channel image, skew included.
BorderRecord measureFrameBorders(std::span<const ChannelView, 4> views);

// The image area inside the borders of a prescan for auto exposure: {right end, left, top,
// bottom end} in pixels.
std::array<std::int32_t, 4> locateImageArea(std::span<const ChannelView> views);

} // namespace pexora::scanlib
