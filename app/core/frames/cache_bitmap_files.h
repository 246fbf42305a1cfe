// The cache bitmaps of a frame as files: a bitmap and its reduction. The frame store names them on
// its own thread; writing them touches nothing but the two files and the bitmap, so it may run on
// any thread (a scan's worker writes them while the user-interface thread goes on serving).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/core/scanner/scanner.h"

namespace pexora::core {

class CDibBitmap;

// "The disk is full" message, shown when a preview cannot be kept.
inline constexpr int kDiskFullMessage = 9030;

struct CacheBitmapFiles {
    std::int32_t index = -1;   // list index of the frame
    std::filesystem::path full;
    std::filesystem::path small;
    Size smallSize;            // of the reduction
    bool bestEffort = false;   // a cropped (zoom or focus) preview: failures are not reported
};

// Writes a preview and its reduction (resampled by the scanner, which keeps no state for it);
// false when a preview that is not best effort could not be kept whole.
bool WritePreviewCacheFiles(const CacheBitmapFiles& files, const CDibBitmap& bitmap, CScanner& scanner);

// What became of an index image's files.
struct IndexCacheWritten {
    bool written = false;            // both files
    std::optional<Size> thumbnail;   // the reduction's size, once it was made
};
// Writes an index image (as 24 bits) and its reduction.
IndexCacheWritten WriteIndexCacheFiles(const CacheBitmapFiles& files, const CDibBitmap& bitmap, CScanner& scanner);

} // namespace pexora::core
