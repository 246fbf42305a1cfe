/*
 * Answers the dialogs' frame requests from the frame store held by the core context, keeping no
 * state but the reference to that context. A frame is named either by list index or by frame
 * number, and the two are not interchangeable: settings, index images and the current frame go by
 * index, while orientation, previews and the measured marks go by number. The two cache writers
 * differ from the rest, as they hand their arguments to free functions and leave the context
 * alone.
 */
#include "app/core/scan/frame_store_frames.h"

#include "app/core/core_context.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"

namespace pexora::core {

std::int32_t FrameStoreFrames::FrameCount(FilmFormatCode format) { return context_.frames().GetFrameCount(format); }

void FrameStoreFrames::RebuildFramesKeepJobs(FilmFormatCode format) {
    // Glass flag and film type are read at the moment of the call, so a change of film must have
    // reached the context before the rebuild.
    context_.frames().RebuildFramesKeepJobs(format, context_.GetCurrentGlass(), context_.GetCurrentFilmType());
}

std::optional<CFrameSetting> FrameStoreFrames::FrameSetting(FilmFormatCode format, std::int32_t index) {
    // The store answers any other index with its default frame; the dialogs need to know.
    if (index < 0 || index >= FrameCount(format)) return std::nullopt;
    // With 6 frames, indexes 0 to 5 get here; -1 and 6 were already answered with none.
    return context_.frames().GetFrame(format, index)->GetScanSetting();
}

std::optional<FrameOrientation> FrameStoreFrames::OrientationOfNumber(FilmFormatCode format, std::int32_t number) {
    // GetFrame takes a list index, so the number is looked up first; a negative result means no
    // frame has it.
    const std::int32_t index = context_.frames().FindFrameByNumber(format, number);
    if (index < 0) return std::nullopt;
    std::int32_t rotation = 0, flipH = 0, flipV = 0;
    context_.frames().GetFrame(format, index)->GetOrientation(&rotation, &flipH, &flipV);
    // The flips come back as integers, and any nonzero value counts as flipped.
    return FrameOrientation{rotation, flipH != 0, flipV != 0};
}

std::optional<CacheBitmapFiles> FrameStoreFrames::IndexCacheFiles(FilmFormatCode format, std::int32_t index) {
    return context_.frames().IndexCacheFiles(format, index);
}

void FrameStoreFrames::SetThumbnailSize(FilmFormatCode format, std::int32_t index, Size size) {
    context_.frames().SetThumbnailSize(format, index, size);
}

void FrameStoreFrames::DeleteIndexCache(FilmFormatCode format, std::int32_t index) {
    context_.frames().DeleteIndexCache(format, index);
}

std::optional<CacheBitmapFiles> FrameStoreFrames::PreviewCacheFiles(FilmFormatCode format, std::int32_t number,
                                                                    Size size) {
    return context_.frames().PreviewCacheFiles(format, number, size);
}

IndexCacheWritten FrameStoreFrames::WriteIndexCache(const CacheBitmapFiles& files, const CDibBitmap& bitmap,
                                                    CScanner& scanner) {
    return WriteIndexCacheFiles(files, bitmap, scanner);
}

bool FrameStoreFrames::WritePreviewCache(const CacheBitmapFiles& files, const CDibBitmap& bitmap, CScanner& scanner) {
    return WritePreviewCacheFiles(files, bitmap, scanner);
}

void FrameStoreFrames::DeletePreviewCacheByNumber(FilmFormatCode format, std::int32_t number) {
    context_.frames().DeletePreviewCacheByNumber(format, number);
}

void FrameStoreFrames::MarkExposureMeasured(FilmFormatCode format, std::int32_t number) {
    context_.frames().MarkExposureMeasured(format, number);
}

void FrameStoreFrames::MarkFocusMeasured(FilmFormatCode format, std::int32_t number) {
    context_.frames().MarkFocusMeasured(format, number);
}

void FrameStoreFrames::SetCurrentFrame(FilmFormatCode format, std::int32_t index) {
    context_.frames().SetCurrentFrame(format, index);
}

} // namespace pexora::core
