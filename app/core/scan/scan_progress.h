// The operations of the three dialogs that run the image-producing scanner actions: the index
// scan of the whole holder (3021), the preview of one or several frames (3022) and the scan of one
// frame into an image buffer (3024). Their callbacks run on the scanner library's threads and
// reach their operation through the action's user value; every frame-store call and command
// goes to the UI thread. A block that does not fit its target, or names a frame outside the
// holder, ends the operation with message 9091.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/scan/progress_frames.h"
#include "app/core/scan/scan_data_queue.h"
#include "app/core/scan/work_progress.h"
#include "pexora/device_records.h"

namespace pexora::core {

class CScanner;
class CImageBuffer;

namespace progress {
inline constexpr int kIndexScanDialog = 3021;
inline constexpr int kFrameScanDialog = 3022;
inline constexpr int kScanDialog = 3024;
inline constexpr int kUnexpectedError = 9091;
inline constexpr int kNoSuchFrame = 9034;
} // namespace progress

// What the progress operations work with. The receivers may be null (nothing is notified).
struct ProgressServices {
    CoreContext& context;
    CScanner& scanner;
    ProgressRunner& runner;
    ProgressFrames& frames;
    MainWindowCommands* mainWindow = nullptr;
    MainWindowCommands* indexPage = nullptr;
};

// The lines of a record as a band of the program's (turned) image whose unturned size is
// width x height: the library's lines become columns.
ScanImageLayout RecordLayout(const ProgressInfo& record, std::int32_t width, std::int32_t height);

// The common head, block placing and cancel tail of the image-producing operations.
class ImageProgress : public WorkProgress {
public:
    ImageProgress(const ProgressServices& services, int dialogId);

protected:
    // The callback's head: the answer when the callback must stop at once, else none. Enables
    // Cancel and shows the record's progress text.
    std::optional<std::int32_t> Head(std::int32_t status, const ProgressInfo* record);
    // A block of the record for a bitmap: false when it does not fit (message 9091 and cancel).
    bool PlaceIntoBitmap(const ProgressInfo& record, CDibBitmap& bitmap);
    // The record's frame lies on the holder; otherwise message 9091 and cancel.
    bool FrameOnHolder(std::int32_t number);
    // Message 9091 once, cancel set.
    void Fault();
    // Runs once per operation: the clean-up, then Cancel disabled and the cancel text.
    std::int32_t CancelTail(const std::function<void()>& cleanUp);
    void Notify(MainWindowCommands* receiver, int id, bool send);
    // A preview block: into the bitmap, stored as the frame's preview and the preview reloaded;
    // a cancel deletes the frame's partial preview.
    std::int32_t PreviewRecord(std::int32_t status, const ProgressInfo* record, CDibBitmap& bitmap);
    // The frame's preview cache bitmaps: named by the store on the UI thread, made and written
    // here on the worker. False when there is no such frame or the preview could not be kept
    // (the disk message shown).
    bool KeepPreview(std::int32_t number, const CDibBitmap& bitmap);
    // The frame's index image and its reduction likewise; the reduction's size goes to the frame.
    void KeepIndexImage(std::int32_t index, const CDibBitmap& bitmap);
    std::optional<CFrameSetting> SettingAt(std::int32_t index);

    ProgressServices services_;
    FilmFormatCode format_;
    std::atomic<std::int32_t> holderFrames_{0};

private:
    std::atomic<bool> tailDone_{false};
    std::atomic<bool> faultShown_{false};
};

class CIndexScanProgress final : public ImageProgress {
public:
    explicit CIndexScanProgress(const ProgressServices& services);
    // The list index of the frame received last (the index page reads it on 32789).
    std::int32_t GetLastScannedFrame() const { return lastScannedFrame_; }

    void OnInitDialog() override;
    void OnShown() override;

private:
    static std::int32_t FastCallback(std::int32_t status, void* info, std::intptr_t user);
    static std::int32_t QualityCallback(std::int32_t status, void* info, std::intptr_t user);
    std::int32_t OnFastRecord(std::int32_t status, const ProgressInfo* record);
    std::int32_t OnQualityRecord(std::int32_t status, const ProgressInfo* record);
    bool FastWorker();
    bool QualityWorker();
    // The frames after the rebuild for the loaded holder.
    void Rebuild();

    bool quality_ = false;
    CDibBitmap bitmap_;
    std::atomic<std::int32_t> lastScannedFrame_{0};
};

class CFrameScanProgress final : public ImageProgress {
public:
    // One frame of the current film format, with a focus point ((-1, -1) = none).
    CFrameScanProgress(const ProgressServices& services, std::int32_t frameIndex, std::int32_t x, std::int32_t y,
                       bool manualFocus, bool keepFocus);
    // The listed frames in order; an empty list ends the dialog at once with IDCANCEL.
    CFrameScanProgress(const ProgressServices& services, std::vector<std::int32_t> frameIndexes);

    void OnInitDialog() override;
    void OnShown() override;

private:
    static std::int32_t FrameCallback(std::int32_t status, void* info, std::intptr_t user);
    std::int32_t OnRecord(std::int32_t status, const ProgressInfo* record);
    bool OneFrameWorker();
    bool ListWorker();
    // The preview of one frame; false on failure (the 9034 message shown for a vanished frame).
    bool PreviewFrame(std::int32_t index, bool makeCurrent);

    std::int32_t frameIndex_ = -1;
    std::int32_t x_ = -1, y_ = -1;
    bool manualFocus_ = false, keepFocus_ = false;
    std::vector<std::int32_t> frames_;
    CDibBitmap bitmap_;
};

class CScanProgress final : public ImageProgress {
public:
    // mode: 0 final scan, 1 grain check area, 2 zoom or auto-focus preview (unturned). The setting
    // and the image are borrowed; the image is created here.
    CScanProgress(const ProgressServices& services, CFrameSetting& frame, CImageBuffer& image, std::int32_t mode,
                  bool manualFocus, bool keepFocus, std::int32_t x, std::int32_t y);
    ~CScanProgress() override;

    void OnInitDialog() override;
    void OnShown() override;

    const FrameOrientation& orientation() const { return orientation_; }

private:
    static std::int32_t ScanCallback(std::int32_t status, void* info, std::intptr_t user);
    std::int32_t OnRecord(std::int32_t status, const ProgressInfo* record);
    bool Worker();
    void MemoryMessageOnce();

    CFrameSetting& frame_;
    CImageBuffer& image_;
    std::int32_t mode_;
    bool manualFocus_, keepFocus_;
    std::int32_t x_, y_;
    FrameOrientation orientation_;
    std::int32_t width_ = 0, height_ = 0;   // unturned
    std::unique_ptr<CScanDataQueue> queue_;
    std::atomic<bool> memoryMessageShown_{false};
};

} // namespace pexora::core
