// What the progress dialogs need of the frame store. It lives on the UI thread only: the
// operations reach it through their runner's Send.
#pragma once

#include <cstdint>
#include <optional>

#include "app/core/area/frame_setting.h"
#include "app/core/film/film_codes.h"
#include "app/core/frames/main_window_commands.h"

namespace pexora::core {

class CDibBitmap;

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
    virtual void SaveIndexCache(FilmFormatCode format, std::int32_t index, const CDibBitmap& bitmap) = 0;
    virtual void DeleteIndexCache(FilmFormatCode format, std::int32_t index) = 0;
    // The list index of the frame, or -1 when it has no such number or the files cannot be written.
    virtual std::int32_t SavePreviewCache(FilmFormatCode format, std::int32_t number, const CDibBitmap& bitmap) = 0;
    virtual void DeletePreviewCacheByNumber(FilmFormatCode format, std::int32_t number) = 0;
    virtual void MarkExposureMeasured(FilmFormatCode format, std::int32_t number) = 0;
    virtual void MarkFocusMeasured(FilmFormatCode format, std::int32_t number) = 0;
    virtual void SetCurrentFrame(FilmFormatCode format, std::int32_t index) = 0;
};

} // namespace pexora::core
