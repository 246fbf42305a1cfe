// The progress dialogs' view of the program's frame store (UI thread only, like the store, but
// for the writing of the cache bitmaps).
#pragma once

#include "app/core/scan/progress_frames.h"

namespace pexora::core {

class CoreContext;

class FrameStoreFrames final : public ProgressFrames {
public:
    explicit FrameStoreFrames(CoreContext& context) : context_(context) {}

    std::int32_t FrameCount(FilmFormatCode format) override;
    // With the current film's glass flag and type.
    void RebuildFramesKeepJobs(FilmFormatCode format) override;
    std::optional<CFrameSetting> FrameSetting(FilmFormatCode format, std::int32_t index) override;
    std::optional<FrameOrientation> OrientationOfNumber(FilmFormatCode format, std::int32_t number) override;
    std::optional<CacheBitmapFiles> IndexCacheFiles(FilmFormatCode format, std::int32_t index) override;
    void SetThumbnailSize(FilmFormatCode format, std::int32_t index, Size size) override;
    void DeleteIndexCache(FilmFormatCode format, std::int32_t index) override;
    std::optional<CacheBitmapFiles> PreviewCacheFiles(FilmFormatCode format, std::int32_t number, Size size) override;
    IndexCacheWritten WriteIndexCache(const CacheBitmapFiles& files, const CDibBitmap& bitmap,
                                      CScanner& scanner) override;
    bool WritePreviewCache(const CacheBitmapFiles& files, const CDibBitmap& bitmap, CScanner& scanner) override;
    void DeletePreviewCacheByNumber(FilmFormatCode format, std::int32_t number) override;
    void MarkExposureMeasured(FilmFormatCode format, std::int32_t number) override;
    void MarkFocusMeasured(FilmFormatCode format, std::int32_t number) override;
    void SetCurrentFrame(FilmFormatCode format, std::int32_t index) override;

private:
    CoreContext& context_;
};

} // namespace pexora::core
