/*
 * Merges status codes and does the window arithmetic of the kit stages; it holds no state between
 * calls. enlargeToMinimumWindow widens a small crop, and extractSmallCropWindow later cuts each
 * block of the widened scan back to the job's size, so the second depends on how the first moved
 * the origin.
 */
#include "scanlib/core/kits/stage_geometry.h"

#include <algorithm>
#include <cstring>

namespace pexora::scanlib {

namespace {

bool realFailure(StatusCode s) { return s != STATUS_OK && s != STATUS_CANCELLED; }

// With size 10 the growth is 14: origin 100 becomes 86 and the old window starts 14 into the new
// one. Origin 14 is not beyond the growth, so it stays and the window grows only at its far end.
void enlarge(std::int32_t& origin, std::int32_t& size) {
    if (size >= kMinimumKitWindow) return;
    const std::int32_t growth = kMinimumKitWindow - size;
    if (origin > growth) origin -= growth;
    size = kMinimumKitWindow;
}

constexpr std::int32_t kStatisticsMinimum = 512;

} // namespace

// A cancellation never hides a failure: cancelled merged with an error gives the error, in either
// order. The argument order matters only when both failed.
StatusCode mergeStatus(StatusCode a, StatusCode b) {
    if (realFailure(a)) return a;
    if (realFailure(b)) return b;
    if (a == STATUS_CANCELLED || b == STATUS_CANCELLED) return STATUS_CANCELLED;
    return STATUS_OK;
}

bool isSmallCrop(std::int32_t width, std::int32_t height) {
    return width < kMinimumKitWindow || height < kMinimumKitWindow;
}

CropRect enlargeToMinimumWindow(CropRect rect) {
    enlarge(rect.x, rect.width);
    enlarge(rect.y, rect.height);
    return rect;
}

void extractSmallCropWindow(const ScanJobParams& job, ProgressInfo& record, std::uint8_t* buffer, bool reversed) {
    constexpr std::size_t kPixelBytes = 6;
    const std::int32_t lineWidth = std::max(kMinimumKitWindow, job.cropWidth);
    // Must use the same comparison as enlarge(), or the cut would start at the wrong column.
    const std::int32_t xOff =
        job.cropWidth < kMinimumKitWindow && job.cropX > kMinimumKitWindow - job.cropWidth ? kMinimumKitWindow - job.cropWidth : 0;
    std::int32_t n = record.lineCount;
    std::int32_t firstSource = 0;
    // Example, not reversed: cropHeight 10 at cropY 100 gives yOff 14. In blocks of 8 lines, block
    // 0 is dropped, block 8 keeps its last 2 lines as firstLine 0, and block 16 keeps 8 as
    // firstLine 2 and becomes the last: 10 lines in all.
    if (job.cropHeight < kMinimumKitWindow) {
        const std::int32_t h = job.cropHeight, b = record.firstLine;
        const std::int32_t growth = kMinimumKitWindow - h;
        std::int32_t yOff = 0;
        if (!reversed) yOff = job.cropY > growth ? growth : 0;
        else yOff = job.cropY >= growth ? 0 : growth;
        // Blocks that only touch the window's edges hold none of its lines.
        if (yOff + h <= b || yOff >= b + n) {
            record.hasData = 0;
            return;
        }
        if (yOff + h <= b + n) record.lastBlock = 1;
        if (yOff > b) {
            firstSource = yOff - b;
            n -= firstSource;
            record.firstLine = 0;
        } else {
            if (record.lastBlock) n = yOff + h - b;
            record.firstLine = b - yOff;
        }
        // Trims a block that starts before the job's window and also runs past its end.
        n = std::min(n, h);
    }
    const std::size_t outLine = static_cast<std::size_t>(job.cropWidth) * kPixelBytes;
    const std::size_t inLine = static_cast<std::size_t>(lineWidth) * kPixelBytes;
    // Ascending order is required in place: a target line never starts after its source, so no
    // unread line is overwritten. A line can overlap its own source, hence memmove.
    for (std::int32_t i = 0; i < n; ++i)
        std::memmove(buffer + static_cast<std::size_t>(i) * outLine,
                     buffer + static_cast<std::size_t>(firstSource + i) * inLine + static_cast<std::size_t>(xOff) * kPixelBytes,
                     outLine);
    record.lineCount = n;
}

// Example: 1000 to 1100 is 412 short, so start moves back 206 and the span becomes 794 to 1306.
// With an extent of 1200 it slides back to 688 to 1200, keeping its width.
WindowSpan centreStatisticsSpan(WindowSpan span, std::int32_t extent) {
    if (span.end - span.start >= kStatisticsMinimum) return span;
    span.start = std::max(0, span.start - (kStatisticsMinimum - (span.end - span.start)) / 2);
    span.end = span.start + kStatisticsMinimum;
    if (span.end > extent) {
        span.end = extent;
        span.start = extent - kStatisticsMinimum;
    }
    return span;
}

} // namespace pexora::scanlib
