// A frame store for the progress dialogs' tests: the frames of one film format in memory, every
// call recorded with the thread it came on, and, given a cache folder, the index and preview
// bitmaps written under their cache names (full size and reduced) at 96 dpi.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/imaging/byte_stream.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/scan/progress_frames.h"
#include "app/core/scan/work_progress.h"
#include "app/core/scanner/scanner.h"

namespace pexora::core::fixtures {

class RecordingFrames final : public ProgressFrames {
public:
    // count < 0: the scanner's frame count at each rebuild.
    RecordingFrames(CScanner& scanner, ProgressRunner& runner, FilmFormatCode format, std::int32_t count,
                    std::filesystem::path cacheFolder = {})
        : scanner_(scanner), runner_(runner), format_(format), count_(count), folder_(std::move(cacheFolder)) {
        Fill(count < 0 ? 0 : count);
    }

    std::int32_t FrameCount(FilmFormatCode format) override {
        note("count");
        return format == format_ ? static_cast<std::int32_t>(settings.size()) : 0;
    }
    void RebuildFramesKeepJobs(FilmFormatCode) override {
        note("rebuild");
        Fill(count_ < 0 ? scanner_.GetFrameCount() : count_);
    }
    std::optional<CFrameSetting> FrameSetting(FilmFormatCode format, std::int32_t index) override {
        note("setting " + std::to_string(index));
        if (format != format_ || index < 0 || index >= static_cast<std::int32_t>(settings.size())) return std::nullopt;
        return settings[static_cast<std::size_t>(index)];
    }
    std::optional<FrameOrientation> OrientationOfNumber(FilmFormatCode, std::int32_t number) override {
        note("orientation " + std::to_string(number));
        if (number < 1 || number > static_cast<std::int32_t>(settings.size())) return std::nullopt;
        return orientation;
    }
    void SaveIndexCache(FilmFormatCode, std::int32_t index, const CDibBitmap& bitmap) override {
        note("save index " + std::to_string(index));
        indexes[index] = CDibBitmap(&bitmap);
        const Size small = scanner_.GetIndexThumbnailSize(format_);
        writeBoth("IDX", "IDX_S_", index + 1, bitmap, small);
    }
    void DeleteIndexCache(FilmFormatCode, std::int32_t index) override {
        note("delete index " + std::to_string(index));
        indexes.erase(index);
        removeBoth("IDX", "IDX_S_", index + 1);
    }
    std::int32_t SavePreviewCache(FilmFormatCode, std::int32_t number, const CDibBitmap& bitmap) override {
        note("save preview " + std::to_string(number));
        if (number < 1 || number > static_cast<std::int32_t>(settings.size()) || failPreviewSaves) return -1;
        previews[number] = CDibBitmap(&bitmap);
        writeBoth("PRE", "PRE_S_", number, bitmap, scanner_.GetGuiImageSize(format_, true));
        return number - 1;
    }
    void DeletePreviewCacheByNumber(FilmFormatCode, std::int32_t number) override {
        note("delete preview " + std::to_string(number));
        previews.erase(number);
        removeBoth("PRE", "PRE_S_", number);
    }
    void MarkExposureMeasured(FilmFormatCode, std::int32_t number) override { note("exposure " + std::to_string(number)); }
    void MarkFocusMeasured(FilmFormatCode, std::int32_t number) override { note("focus " + std::to_string(number)); }
    void SetCurrentFrame(FilmFormatCode, std::int32_t index) override {
        note("current " + std::to_string(index));
        current = index;
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Calls that came on another thread than the UI thread.
    std::vector<std::string> offUiThread() const {
        std::lock_guard lock(mutex_);
        return offUi_;
    }
    std::filesystem::path cacheFile(const std::string& kind, std::int32_t number) const {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d_%s.bmp", kind.c_str(), number, format_ == film::k35mm ? "135" : "XXX");
        return folder_ / name;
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
    void note(const std::string& call) {
        {
            std::lock_guard lock(mutex_);
            if (!runner_.OnUiThread()) offUi_.push_back(call);
            calls_.push_back(call);
        }
        if (afterCall) afterCall(call);
    }
    void writeBoth(const std::string& full, const std::string& small, std::int32_t number, const CDibBitmap& bitmap,
                   Size smallSize) {
        if (folder_.empty()) return;
        write(cacheFile(full, number), bitmap);
        CDibBitmap reduced;
        const BitmapSize size = bitmap.GetSize();
        if (scanner_.ResampleImage(size.cx, size.cy, bitmap, smallSize, reduced)) write(cacheFile(small, number), reduced);
    }
    void removeBoth(const std::string& full, const std::string& small, std::int32_t number) {
        if (folder_.empty()) return;
        std::error_code ec;
        std::filesystem::remove(cacheFile(full, number), ec);
        std::filesystem::remove(cacheFile(small, number), ec);
    }
    static void write(const std::filesystem::path& path, const CDibBitmap& bitmap) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        FileStream out(path, FileStream::Mode::Write);
        if (out.IsOpen()) bitmap.WriteBmp(out, 96.0f);
    }

    CScanner& scanner_;
    ProgressRunner& runner_;
    FilmFormatCode format_;
    std::int32_t count_;
    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> offUi_;
};

} // namespace pexora::core::fixtures
