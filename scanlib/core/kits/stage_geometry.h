// Small shared rules of the kit stages: how two stage statuses merge, the 24-pixel minimum window
// of the restoration stage and the cutting of the job's window back out of it, and the centring of
// the statistics pass's frame window.
#pragma once

#include <cstdint>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"
#include "pexora/status_codes.h"

namespace pexora::scanlib {

// a when it is a real failure; else b when it is; else 8 when either was cancelled; else 0.
StatusCode mergeStatus(StatusCode a, StatusCode b);

inline constexpr std::int32_t kMinimumKitWindow = 24;

struct CropRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CropRect&) const = default;
};

bool isSmallCrop(std::int32_t width, std::int32_t height);
// A side below 24 becomes 24, its origin moved back by the growth when it lies beyond it.
CropRect enlargeToMinimumWindow(CropRect rect);

// One block of a widened scan, cut back to the job's own window in place. Lines of the block are
// max(24, cropWidth) pixels of 3 × 16-bit samples. Clears hasData when the block lies outside the
// window; otherwise the record's firstLine, lineCount and lastBlock describe the cut block.
void extractSmallCropWindow(const ScanJobParams& job, ProgressInfo& record, std::uint8_t* buffer, bool reversed);

// Columns or rows [start, end) of an extent: narrower than 512 becomes 512 around its centre,
// kept inside 0 .. extent.
struct WindowSpan {
    std::int32_t start = 0, end = 0;
    bool operator==(const WindowSpan&) const = default;
};
WindowSpan centreStatisticsSpan(WindowSpan span, std::int32_t extent);

} // namespace pexora::scanlib
