// What the progress dialogs need of the frame store. It lives on the UI thread only: the
// operations reach it through their runner's Send, all but the writing of the cache bitmaps, which
// runs on the operation's worker so that the UI thread never waits for image work or the disk.
#pragma once

#include <cstdint>
#include <optional>

#include "app/core/area/frame_setting.h"
#include "app/core/film/film_codes.h"
#include "app/core/frames/cache_bitmap_files.h"
#include "app/core/frames/main_window_commands.h"

namespace pexora::core {

class CDibBitmap;
class CScanner;

struct FrameOrientation {
    std::int32_t rotation = 0;   // 0, 90, 180 or 270
    bool flipH = false;
    bool flipV = false;
};

class ProgressFrames {
public:
    virtual ~ProgressFrames() = default;
    // Frames of the format's list (0 without a list).
    virtual std::int32_t FrameCount(FilmFormatCode format) = 0;
    // Fresh frames for the loaded holder (its default count), keeping the frames' jobs.
    virtual void RebuildFramesKeepJobs(FilmFormatCode format) = 0;
    // A copy of the setting of the frame at a list index; none when the index is not in the list.
    virtual std::optional<CFrameSetting> FrameSetting(FilmFormatCode format, std::int32_t index) = 0;
    // Rotation and flips of the frame with that number; none when there is no such frame.
    virtual std::optional<FrameOrientation> OrientationOfNumber(FilmFormatCode format, std::int32_t number) = 0;
    // The files of the index image of the frame at a list index; none outside the list.
    virtual std::optional<CacheBitmapFiles> IndexCacheFiles(FilmFormatCode format, std::int32_t index) = 0;
    // The size of the frame's reduced index image, once it was made.
    virtual void SetThumbnailSize(FilmFormatCode format, std::int32_t index, Size size) = 0;
    virtual void DeleteIndexCache(FilmFormatCode format, std::int32_t index) = 0;
    // The files of a preview of that size of the frame with that number; none without such a frame.
    virtual std::optional<CacheBitmapFiles> PreviewCacheFiles(FilmFormatCode format, std::int32_t number, Size size) = 0;
    // On the worker: the reductions and the files named above; the store itself is not touched.
    virtual IndexCacheWritten WriteIndexCache(const CacheBitmapFiles& files, const CDibBitmap& bitmap,
                                              CScanner& scanner) = 0;
    // False when a preview that is not best effort could not be kept whole.
    virtual bool WritePreviewCache(const CacheBitmapFiles& files, const CDibBitmap& bitmap, CScanner& scanner) = 0;
    virtual void DeletePreviewCacheByNumber(FilmFormatCode format, std::int32_t number) = 0;
    virtual void MarkExposureMeasured(FilmFormatCode format, std::int32_t number) = 0;
    virtual void MarkFocusMeasured(FilmFormatCode format, std::int32_t number) = 0;
    virtual void SetCurrentFrame(FilmFormatCode format, std::int32_t index) = 0;
};

} // namespace pexora::core
