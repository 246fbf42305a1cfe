// Automatic cropping of a preview: how far the unexposed film border, the holder's mask or the
// slide mount reaches in from each side, found line by line from each edge inward.
#pragma once

#include <cstdint>

#include "pexora/scanlib_records.h"

namespace pexora::core {

// Where one colour channel's samples lie: byte offset of its first sample, step from one pixel to
// the next in a row, step from one row to the next. Planar and interleaved layouts alike.
struct ChannelLayout {
    std::int32_t offset = 0, pixelStep = 0, rowStep = 0;
};

struct FrameBorderRequest {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // in and out; the caller passes the whole bitmap
    const std::uint8_t* pixels = nullptr;                   // 8 bits per sample
    std::int32_t filmFormatBit = 0;                         // not used by the detection
    std::int32_t filmModeCode = 0;                          // 'Auto' already replaced by the detected type
    std::uint32_t height = 0, width = 0;
    ChannelLayout channels[3];
    std::int32_t lowThreshold = 0;  // nonzero: the more sensitive criterion, combined with the normal one
};

struct BorderMargins {
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(const BorderMargins&, const BorderMargins&) = default;
};

enum class BorderSide : int { Left = 0, Right = 1, Top = 2, Bottom = 3 };

// Border lines counted from one side inward (columns from the left or right, rows from the top or
// bottom).
std::int32_t MeasureBorderLines(const FrameBorderRequest& request, BorderSide side);
// The four margins, each limited to a twentieth of the size when it exceeds a tenth.
BorderMargins MeasureBorders(const FrameBorderRequest& request);
// Shrinks the request's rectangle by the margins.
void DetectFrameBorder(FrameBorderRequest& request);

} // namespace pexora::core
