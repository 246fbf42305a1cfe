// A frame store for the progress dialogs' tests: every call recorded with the thread it came on,
// and passed on to the program's frame store when one is given; otherwise the frames of one film
// format and their index and preview bitmaps in memory.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/scan/progress_frames.h"
#include "app/core/scan/work_progress.h"
#include "app/core/scanner/scanner.h"

namespace pexora::core::fixtures {

class RecordingFrames final : public ProgressFrames {
public:
    // count < 0: the scanner's frame count at each rebuild.
    RecordingFrames(CScanner& scanner, ProgressRunner& runner, FilmFormatCode format, std::int32_t count)
        : scanner_(scanner), runner_(runner), format_(format), count_(count) {
        Fill(count < 0 ? 0 : count);
    }

    // From now on the calls go on to that store (null: kept here).
    void ForwardTo(ProgressFrames* inner) { inner_ = inner; }

    std::int32_t FrameCount(FilmFormatCode format) override {
        note("count");
        if (inner_) return inner_->FrameCount(format);
        return format == format_ ? static_cast<std::int32_t>(settings.size()) : 0;
    }
    void RebuildFramesKeepJobs(FilmFormatCode) override {
        note("rebuild");
        if (inner_) return inner_->RebuildFramesKeepJobs(format_);
        Fill(count_ < 0 ? scanner_.GetFrameCount() : count_);
    }
    std::optional<CFrameSetting> FrameSetting(FilmFormatCode format, std::int32_t index) override {
        note("setting " + std::to_string(index));
        if (inner_) return inner_->FrameSetting(format, index);
        if (format != format_ || index < 0 || index >= static_cast<std::int32_t>(settings.size())) return std::nullopt;
        return settings[static_cast<std::size_t>(index)];
    }
    std::optional<FrameOrientation> OrientationOfNumber(FilmFormatCode, std::int32_t number) override {
        note("orientation " + std::to_string(number));
        if (inner_) return inner_->OrientationOfNumber(format_, number);
        if (number < 1 || number > static_cast<std::int32_t>(settings.size())) return std::nullopt;
        return orientation;
    }
    std::optional<CacheBitmapFiles> IndexCacheFiles(FilmFormatCode, std::int32_t index) override {
        note("save index " + std::to_string(index));
        if (inner_) return inner_->IndexCacheFiles(format_, index);
        CacheBitmapFiles files;
        files.index = index;
        return files;
    }
    void SetThumbnailSize(FilmFormatCode, std::int32_t index, Size size) override {
        note("thumbnail " + std::to_string(index));
        if (inner_) inner_->SetThumbnailSize(format_, index, size);
    }
    void DeleteIndexCache(FilmFormatCode, std::int32_t index) override {
        note("delete index " + std::to_string(index));
        if (inner_) return inner_->DeleteIndexCache(format_, index);
        indexes.erase(index);
    }
    std::optional<CacheBitmapFiles> PreviewCacheFiles(FilmFormatCode, std::int32_t number, Size size) override {
        note("save preview " + std::to_string(number));
        if (inner_) return inner_->PreviewCacheFiles(format_, number, size);
        if (number < 1 || number > static_cast<std::int32_t>(settings.size())) return std::nullopt;
        CacheBitmapFiles files;
        files.index = number - 1;
        return files;
    }
    // The writes come on the operation's worker; they are counted apart from the calls.
    IndexCacheWritten WriteIndexCache(const CacheBitmapFiles& files, const CDibBitmap& bitmap,
                                      CScanner& scanner) override {
        noteWrite();
        if (inner_) return inner_->WriteIndexCache(files, bitmap, scanner);
        indexes[files.index] = CDibBitmap(&bitmap);
        return {true, std::nullopt};
    }
    bool WritePreviewCache(const CacheBitmapFiles& files, const CDibBitmap& bitmap, CScanner& scanner) override {
        noteWrite();
        if (inner_) return inner_->WritePreviewCache(files, bitmap, scanner);
        if (failPreviewSaves) return false;
        previews[files.index + 1] = CDibBitmap(&bitmap);
        return true;
    }
    void DeletePreviewCacheByNumber(FilmFormatCode, std::int32_t number) override {
        note("delete preview " + std::to_string(number));
        if (inner_) return inner_->DeletePreviewCacheByNumber(format_, number);
        previews.erase(number);
    }
    void MarkExposureMeasured(FilmFormatCode, std::int32_t number) override {
        note("exposure " + std::to_string(number));
        if (inner_) inner_->MarkExposureMeasured(format_, number);
    }
    void MarkFocusMeasured(FilmFormatCode, std::int32_t number) override {
        note("focus " + std::to_string(number));
        if (inner_) inner_->MarkFocusMeasured(format_, number);
    }
    void SetCurrentFrame(FilmFormatCode, std::int32_t index) override {
        note("current " + std::to_string(index));
        if (inner_) inner_->SetCurrentFrame(format_, index);
        current = index;
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Cache bitmaps written, and how many of them on the UI thread.
    int writes() const { return writes_; }
    int writesOnUiThread() const { return writesOnUi_; }
    // Calls that came on another thread than the UI thread.
    std::vector<std::string> offUiThread() const {
        std::lock_guard lock(mutex_);
        return offUi_;
    }

    std::vector<CFrameSetting> settings;
    FrameOrientation orientation;
    std::map<std::int32_t, CDibBitmap> indexes;    // by list index
    std::map<std::int32_t, CDibBitmap> previews;   // by frame number
    std::int32_t current = -1;
    bool failPreviewSaves = false;
    // Runs on the UI thread after each call, with the call's text (a user reacting to it).
    std::function<void(const std::string&)> afterCall;

private:
    void Fill(std::int32_t count) {
        settings.clear();
        const CoreContext& context = scanner_.GetContext();
        for (std::int32_t i = 0; i < count; ++i)
            settings.emplace_back(scanner_, format_, context.GetCurrentGlass(), context.GetCurrentFilmType(),
                                  static_cast<std::int16_t>(i + 1));
    }
    void noteWrite() {
        ++writes_;
        if (runner_.OnUiThread()) ++writesOnUi_;
    }
    void note(const std::string& call) {
        {
            std::lock_guard lock(mutex_);
            if (!runner_.OnUiThread()) offUi_.push_back(call);
            calls_.push_back(call);
        }
        if (afterCall) afterCall(call);
    }

    CScanner& scanner_;
    ProgressRunner& runner_;
    ProgressFrames* inner_ = nullptr;
    FilmFormatCode format_;
    std::int32_t count_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> offUi_;
    std::atomic<int> writes_{0};
    std::atomic<int> writesOnUi_{0};
};

} // namespace pexora::core::fixtures
