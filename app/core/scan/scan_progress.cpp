/*
 * Runs the index scan, the frame preview and the final scan as one pattern: OnInitDialog sizes the
 * target and OnShown starts a worker. The worker hands the scanner a static callback with this as
 * its user value. Each record passes Head, has its block placed through RecordLayout, is
 * acknowledged by CallbackHandled and is answered with 0 or kStop. Index and preview blocks go
 * into a bitmap and on to cache files; final-scan blocks go through the copy queue into the image.
 * Worker and callback share the cancel flag, so a failure on either side ends both.
 */
#include "app/core/scan/scan_progress.h"

#include <chrono>
#include <span>

#include "app/core/core_context.h"
#include "app/core/image/image_buffer.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner.h"

namespace pexora::core {

namespace {

// The sizes are tested before the cast because a negative one would turn into a huge unsigned
// number, and the product is formed in size_t so that it is not cut to 32 bits. 4000 pixels, 100
// lines, 3 channels and 2 bytes give 2,400,000 bytes.
std::span<const std::uint8_t> RecordData(const ProgressInfo& r) {
    if (!r.data || r.pixelsPerLine <= 0 || r.lineCount <= 0) return {};
    const std::size_t bytes = static_cast<std::size_t>(r.pixelsPerLine) * static_cast<std::size_t>(r.lineCount) *
                              r.channels * r.bytesPerSample;
    return {r.data, bytes};
}

// A record may carry text or progress alone; callers then skip the copying but still call
// CallbackHandled.
bool CarriesBlock(const ProgressInfo& r) { return r.hasData && r.reserved == 0; }

} // namespace

// For an image of 600 x 400, a record with firstLine 20, 400 pixels per line and 10 lines starts
// as rows 20 to 29 of a 400 x 600 picture. After the turn it covers columns 20 to 29 over the full
// height of 400. That full height is what later vertical mirroring and half turns depend on.
ScanImageLayout RecordLayout(const ProgressInfo& r, std::int32_t width, std::int32_t height) {
    const std::int64_t s = r.bytesPerSample;
    const std::int64_t xStep = static_cast<std::int64_t>(r.channels) * s;
    const std::int64_t yStep = xStep * r.pixelsPerLine;
    // With 3 channels of 2 bytes the planes start at bytes 0, 2 and 4 and a pixel step is 6. With
    // another channel count the three planes read the same sample, so a single-channel record
    // comes out grey in a colour bitmap.
    auto plane = [&](int i) { return PlaneSteps{r.channels == 3 ? i * s : 0, xStep, yStep}; };
    ScanImageLayout layout;
    // In the library's orientation a line runs across the image's height.
    layout.Set(0, r.firstLine, r.pixelsPerLine, r.lineCount, {plane(0), plane(1), plane(2)}, height, width);
    layout.Rotate(270);   // the library's lines become full-height columns
    return layout;
}

// ---- common ----------------------------------------------------------------------------------

ImageProgress::ImageProgress(const ProgressServices& services, int dialogId)
    : WorkProgress(services.context, services.runner, dialogId), services_(services),
      format_(services.context.GetCurrentFilmFormat()) {}

// An empty result means go on, and guarantees a non-null record, which the callers dereference
// without a further test.
std::optional<std::int32_t> ImageProgress::Head(std::int32_t status, const ProgressInfo* record) {
    if (status != 0 || !record || cancelled()) return progress::kStop;
    view().EnableCancel(true);
    view().SetStatusText(ProgressText(context(), *record));
    return std::nullopt;
}

void ImageProgress::Fault() {
    SetCancel();
    // The exchange lets one caller through, so several bad blocks lead to one message while each
    // still sets cancel.
    if (!faultShown_.exchange(true)) ShowMessageOnUi(progress::kUnexpectedError);
}

// Frame numbers count from 1: with 6 frames, 1 to 6 pass and 0 or 7 fault. holderFrames_ starts at
// 0, so it must be filled before the first callback or each number is refused.
bool ImageProgress::FrameOnHolder(std::int32_t number) {
    if (number >= 1 && number <= holderFrames_) return true;
    Fault();
    return false;
}

bool ImageProgress::PlaceIntoBitmap(const ProgressInfo& record, CDibBitmap& bitmap) {
    const BitmapSize size = bitmap.GetSize();
    const auto data = RecordData(record);
    // The order matters: the bitmap takes 8-bit samples, so wider ones and empty data are turned
    // away before a layout is built. The bitmap already has the turned orientation, so its size
    // serves as the unrotated image size.
    if (record.bytesPerSample == 1 && !data.empty() &&
        CopyBlockToBitmap(data, RecordLayout(record, size.cx, size.cy), bitmap))
        return true;
    Fault();
    return false;
}

// Returns kStop on later calls too, so a callback can end with it however often it is reached. The
// clean-up may be empty.
std::int32_t ImageProgress::CancelTail(const std::function<void()>& cleanUp) {
    if (!tailDone_.exchange(true)) {
        if (cleanUp) cleanUp();
        view().EnableCancel(false);
        SetStatusTextId(progress::kCancelAccepted);
    }
    return progress::kStop;
}

// Sending runs the command on the UI thread through the runner, in step with the worker; posting
// leaves it to be handled later, so the scan does not wait for it.
void ImageProgress::Notify(MainWindowCommands* receiver, int id, bool send) {
    if (!receiver) return;
    if (send) runner().Send([receiver, id] { receiver->Send(id); });
    else receiver->Post(id);
}

std::int32_t ImageProgress::PreviewRecord(std::int32_t status, const ProgressInfo* record, CDibBitmap& bitmap) {
    if (const auto stop = Head(status, record)) return *stop;
    if (CarriesBlock(*record)) {
        if (!FrameOnHolder(record->frameNumber) || !PlaceIntoBitmap(*record, bitmap)) return CancelTail({});
        // A preview that cannot be stored just sets cancel here; the test after CallbackHandled
        // then leads to the tail, which deletes the partial preview.
        if (!KeepPreview(record->frameNumber, bitmap)) SetCancel();
        Notify(services_.mainWindow, command::kPreviewReload, true);   // the preview grows block by block
    }
    CallbackHandled();
    if (!cancelled()) return 0;
    const std::int32_t number = record->frameNumber;
    return CancelTail([this, number] {
        runner().Send([&] { services_.frames.DeletePreviewCacheByNumber(format_, number); });
        Notify(services_.mainWindow, command::kPreviewReload, true);
    });
}

// The lambda fills a local that is read right after, so this relies on Send returning only once
// the lambda has run. An unknown frame returns false without a message.
bool ImageProgress::KeepPreview(std::int32_t number, const CDibBitmap& bitmap) {
    const BitmapSize size = bitmap.GetSize();
    std::optional<CacheBitmapFiles> files;
    runner().Send([&] { files = services_.frames.PreviewCacheFiles(format_, number, {size.cx, size.cy}); });
    if (!files) return false;
    if (services_.frames.WritePreviewCache(*files, bitmap, services_.scanner)) return true;
    ShowMessageOnUi(kDiskFullMessage);
    return false;
}

// Unlike KeepPreview this reports nothing back: a frame missing from the store is passed over and
// the scan goes on.
void ImageProgress::KeepIndexImage(std::int32_t index, const CDibBitmap& bitmap) {
    std::optional<CacheBitmapFiles> files;
    runner().Send([&] { files = services_.frames.IndexCacheFiles(format_, index); });
    if (!files) return;
    const IndexCacheWritten written = services_.frames.WriteIndexCache(*files, bitmap, services_.scanner);
    if (written.thumbnail) runner().Send([&] { services_.frames.SetThumbnailSize(format_, index, *written.thumbnail); });
}

// The worker gets its own copy, so what the scanner changes in it does not reach the store by
// itself.
std::optional<CFrameSetting> ImageProgress::SettingAt(std::int32_t index) {
    std::optional<CFrameSetting> setting;
    runner().Send([&] { setting = services_.frames.FrameSetting(format_, index); });
    return setting;
}

// ---- index scan ------------------------------------------------------------------------------

CIndexScanProgress::CIndexScanProgress(const ProgressServices& services)
    : ImageProgress(services, progress::kIndexScanDialog) {}

// The bitmap must exist before the worker starts, since the callbacks write into it. In quality
// mode it holds a whole preview, otherwise the smaller role of an index image.
void CIndexScanProgress::OnInitDialog() {
    quality_ = context().GetPreferences().Word(pref::kIndexScanQuality) != 0;
    const Size size = quality_ ? services_.scanner.GetPreviewImageSize(format_)
                               : services_.scanner.GetIndexImageSize(format_);
    bitmap_.Create({size.cx, size.cy}, 24, nullptr, {}, rgb(0, 0, 0));
}

void CIndexScanProgress::OnShown() {
    StartWorker([this] {
        // Type 4 settles the holder before the scan; done here so the UI thread never waits.
        if (context().modelConfig.ScannerType == 4) {
            services_.scanner.WaitUntilIdle(true);
            services_.scanner.GetHolderKind();
        }
        return quality_ ? QualityWorker() : FastWorker();
    });
}

// The count is taken in the same UI turn as the rebuild, so FrameOnHolder checks against the new
// frames. This must come before the scan call, whose callbacks use that count.
void CIndexScanProgress::Rebuild() {
    runner().Send([this] {
        services_.frames.RebuildFramesKeepJobs(format_);
        holderFrames_ = services_.frames.FrameCount(format_);
    });
    Notify(services_.mainWindow, command::kIndexReload, true);
    Notify(services_.mainWindow, command::kFilmColourCheck, false);
}

bool CIndexScanProgress::FastWorker() {
    if (!services_.scanner.BeginIndexScan()) return false;
    Rebuild();
    // Read after Rebuild, because the rebuild replaces the frames. The index is still 0 here, so
    // the first frame's setting serves the whole holder.
    auto setting = SettingAt(lastScannedFrame_);
    if (!setting) return false;
    return services_.scanner.IndexScan(*setting, FastCallback, reinterpret_cast<std::intptr_t>(this));
}

// The user value was made from a CIndexScanProgress pointer and must be cast back to exactly that
// type.
std::int32_t CIndexScanProgress::FastCallback(std::int32_t status, void* info, std::intptr_t user) {
    return reinterpret_cast<CIndexScanProgress*>(user)->OnFastRecord(status, static_cast<const ProgressInfo*>(info));
}

std::int32_t CIndexScanProgress::OnFastRecord(std::int32_t status, const ProgressInfo* record) {
    if (const auto stop = Head(status, record)) return *stop;
    if (CarriesBlock(*record)) {
        if (!FrameOnHolder(record->frameNumber)) return CancelTail({});
        const std::int32_t index = record->frameNumber - 1;
        // Stored before the notification, as the index page asks for this value while handling it.
        lastScannedFrame_ = index;
        if (!PlaceIntoBitmap(*record, bitmap_)) return CancelTail({});
        KeepIndexImage(index, bitmap_);
        Notify(services_.indexPage, command::kIndexScanProgress, true);
        if (record->lastBlock) bitmap_.Fill(0);   // black for the next frame
    }
    CallbackHandled();
    if (!cancelled()) return 0;
    return CancelTail([this] {
        // Only the frame being received is dropped; frames finished earlier keep their index
        // images.
        const std::int32_t index = lastScannedFrame_;
        runner().Send([&] { services_.frames.DeleteIndexCache(format_, index); });
        Notify(services_.indexPage, command::kIndexScanProgress, true);
    });
}

// One scanner call per frame: during the call QualityCallback stores the growing preview, and
// afterwards the finished preview and the index image are kept. The first failure or a cancel ends
// the loop, leaving the remaining frames unscanned.
bool CIndexScanProgress::QualityWorker() {
    CScanner& scanner = services_.scanner;
    if (!scanner.BeginFrameIndexScan()) return false;
    Rebuild();
    for (std::int32_t i = 0; i < scanner.GetFrameCount(); ++i) {
        auto setting = SettingAt(i);
        if (!setting) return false;
        CDibBitmap index;
        if (!scanner.FrameIndexScan(*setting, index, bitmap_, QualityCallback, reinterpret_cast<std::intptr_t>(this)))
            return false;
        if (!KeepPreview(setting->frameNumber, bitmap_)) return false;
        KeepIndexImage(i, index);
        lastScannedFrame_ = i;
        Notify(services_.indexPage, command::kIndexScanProgress, true);
        if (cancelled()) return false;
    }
    return true;
}

std::int32_t CIndexScanProgress::QualityCallback(std::int32_t status, void* info, std::intptr_t user) {
    return reinterpret_cast<CIndexScanProgress*>(user)->OnQualityRecord(status, static_cast<const ProgressInfo*>(info));
}

std::int32_t CIndexScanProgress::OnQualityRecord(std::int32_t status, const ProgressInfo* record) {
    return PreviewRecord(status, record, bitmap_);
}

// ---- frame scan ------------------------------------------------------------------------------

CFrameScanProgress::CFrameScanProgress(const ProgressServices& services, std::int32_t frameIndex, std::int32_t x,
                                       std::int32_t y, bool manualFocus, bool keepFocus)
    : ImageProgress(services, progress::kFrameScanDialog), frameIndex_(frameIndex), x_(x), y_(y),
      manualFocus_(manualFocus), keepFocus_(keepFocus) {}

// frameIndex_ keeps its default of -1, which is how OnInitDialog and OnShown tell a list from a
// single frame. The focus point stays at (-1, -1).
CFrameScanProgress::CFrameScanProgress(const ProgressServices& services, std::vector<std::int32_t> frameIndexes)
    : ImageProgress(services, progress::kFrameScanDialog), frames_(std::move(frameIndexes)) {}

void CFrameScanProgress::OnInitDialog() {
    const Size size = services_.scanner.GetPreviewImageSize(format_);
    bitmap_.Create({size.cx, size.cy}, 24, nullptr, {}, rgb(0, 0, 0));
    holderFrames_ = services_.frames.FrameCount(format_);
    // A list without frames has nothing to run: the dialog would never end by itself.
    if (frameIndex_ == -1 && frames_.empty()) EndDialog(kIdCancel);
}

void CFrameScanProgress::OnShown() {
    if (frameIndex_ != -1) StartWorker([this] { return OneFrameWorker(); });
    else if (!frames_.empty()) StartWorker([this] { return ListWorker(); });
}

// The setting is fetched after the device is ready, so a frame that has vanished meanwhile is
// noticed here.
bool CFrameScanProgress::PreviewFrame(std::int32_t index, bool makeCurrent) {
    CScanner& scanner = services_.scanner;
    if (!scanner.BeginPreviewScan()) return false;
    Notify(services_.mainWindow, command::kFilmColourCheck, false);
    auto setting = SettingAt(index);
    if (!setting) {
        ShowMessageOnUi(progress::kNoSuchFrame);
        return false;
    }
    if (!scanner.PreviewScan(*setting, x_, y_, manualFocus_, keepFocus_, FrameCallback,
                             reinterpret_cast<std::intptr_t>(this)))
        return false;
    const std::int32_t number = setting->frameNumber;
    // The scanner worked on the worker's copy of the setting, so the measured flags are carried
    // into the store by frame number. The current frame is set in the same turn, before the pages
    // are told of the change.
    runner().Send([&] {
        if (setting->exposureMeasured) services_.frames.MarkExposureMeasured(format_, number);
        if (setting->focusMeasured) services_.frames.MarkFocusMeasured(format_, number);
        if (makeCurrent) services_.frames.SetCurrentFrame(format_, index);
    });
    if (makeCurrent) {
        // The pages look at the holder when the frame changes, which waits for the device to come
        // to rest after the preview: that wait is the worker's, so the UI thread never polls.
        scanner.WaitUntilIdle(true);
        Notify(services_.mainWindow, command::kFrameChanged, true);
        Notify(services_.mainWindow, command::kPreviewReload, true);
    }
    return true;
}

// A frame missing from the start ends the operation without a message.
bool CFrameScanProgress::OneFrameWorker() {
    if (!SettingAt(frameIndex_)) return false;
    return PreviewFrame(frameIndex_, false);
}

// Missing frames are skipped, but a failed preview cancels the rest: with three frames on the
// holder, the list 0, 9, 2 previews 0 and 2.
bool CFrameScanProgress::ListWorker() {
    for (const std::int32_t index : frames_) {
        if (!SettingAt(index)) continue;
        if (!PreviewFrame(index, true)) SetCancel();
        if (cancelled()) return false;
    }
    return true;
}

std::int32_t CFrameScanProgress::FrameCallback(std::int32_t status, void* info, std::intptr_t user) {
    return reinterpret_cast<CFrameScanProgress*>(user)->OnRecord(status, static_cast<const ProgressInfo*>(info));
}

std::int32_t CFrameScanProgress::OnRecord(std::int32_t status, const ProgressInfo* record) {
    return PreviewRecord(status, record, bitmap_);
}

// ---- scan ------------------------------------------------------------------------------------

CScanProgress::CScanProgress(const ProgressServices& services, CFrameSetting& frame, CImageBuffer& image,
                             std::int32_t mode, bool manualFocus, bool keepFocus, std::int32_t x, std::int32_t y)
    : ImageProgress(services, progress::kScanDialog), frame_(frame), image_(image), mode_(mode),
      manualFocus_(manualFocus), keepFocus_(keepFocus), x_(x), y_(y) {}

// The copy thread writes into a borrowed image, so it must have ended before this object goes.
CScanProgress::~CScanProgress() {
    if (queue_) queue_->Stop();
}

void CScanProgress::OnInitDialog() {
    if (mode_ != 2) {
        if (const auto o = services_.frames.OrientationOfNumber(format_, frame_.frameNumber)) orientation_ = *o;
    }
    // The lengths change places because the library's lines run across the image's height. These
    // two members stay unturned for RecordLayout; only the local size is swapped. With yLength
    // 6000, xLength 4000 and a rotation of 90, the image is created as 4000 x 6000.
    width_ = static_cast<std::int32_t>(frame_.area.yLength);
    height_ = static_cast<std::int32_t>(frame_.area.xLength);
    ImageSize size{width_, height_};
    if (orientation_.rotation == 90 || orientation_.rotation == 270) std::swap(size.cx, size.cy);
    const bool sixteen = services_.scanner.GetOutputBitDepth() == 16;
    const bool colour = IsColorFilmType(frame_.area.GetFilmType(), &services_.scanner);
    const std::int32_t type = colour ? (sixteen ? imagetype::kRgb16 : imagetype::kRgb8)
                                     : (sixteen ? imagetype::kGrey16 : imagetype::kGrey8);
    const float dpi = static_cast<float>(frame_.area.outputRes);
    holderFrames_ = services_.frames.FrameCount(format_);
    for (const ImageStorage storage : {ImageStorage::Mapping, ImageStorage::TemporaryFile}) {
        if (image_.Create(storage, size, type, false, nullptr, nullptr, dpi, dpi, 100, false)) {
            // Made only once the image exists; a null queue later keeps OnShown from starting a
            // worker. Push holds the scanner back while more than 5 blocks wait, unless the image
            // lives in a temporary file.
            queue_ = std::make_unique<CScanDataQueue>(&image_, true, 5);
            return;
        }
    }
    context().ShowMessage(text::kOutOfMemory, kBoxOk);
    EndDialog(kIdCancel);
}

void CScanProgress::OnShown() {
    if (queue_) StartWorker([this] { return Worker(); });
}

void CScanProgress::MemoryMessageOnce() {
    if (!memoryMessageShown_.exchange(true)) ShowMessageOnUi(text::kOutOfMemory);
}

bool CScanProgress::Worker() {
    CScanner& scanner = services_.scanner;
    bool ok = scanner.BeginScan(mode_);
    if (ok) {
        Notify(services_.mainWindow, command::kFilmColourCheck, false);
        ok = scanner.Scan(frame_, x_, y_, manualFocus_, keepFocus_, ScanCallback, reinterpret_cast<std::intptr_t>(this));
        // The carriage goes on moving for a moment after a scan. It comes to rest here, inside
        // the dialog, so the pages' look at the holder afterwards finds the device ready at once.
        if (ok) scanner.WaitUntilIdle(true);
    }
    // The copy thread always ends here: drained after a scan that went through, stopped otherwise.
    if (ok && !cancelled()) {
        queue_->Finish();
        // Each turn waits up to a second, and the loop ends only when the copy thread has.
        while (!queue_->WaitWorker(1000)) {}
    }
    queue_->Stop();
    // A block still queued after Stop will not reach the image, so leftovers count as a failure
    // just as a copy error does.
    if (ok && (queue_->CopyError() || queue_->GetCount() > 0)) {
        MemoryMessageOnce();
        ok = false;
    }
    const std::int32_t number = frame_.frameNumber;
    const bool exposure = frame_.exposureMeasured != 0, focus = frame_.focusMeasured != 0;
    // Done after a failed or cancelled scan too, since a completed measurement stays valid for the
    // frame.
    runner().Send([&] {
        if (exposure) services_.frames.MarkExposureMeasured(format_, number);
        if (focus) services_.frames.MarkFocusMeasured(format_, number);
    });
    return ok && !cancelled();
}

std::int32_t CScanProgress::ScanCallback(std::int32_t status, void* info, std::intptr_t user) {
    return reinterpret_cast<CScanProgress*>(user)->OnRecord(status, static_cast<const ProgressInfo*>(info));
}

std::int32_t CScanProgress::OnRecord(std::int32_t status, const ProgressInfo* record) {
    if (const auto stop = Head(status, record)) return *stop;
    if (record->percent != 0) {
        view().ShowProgressBar(true);
        view().SetProgress(record->percent, 100);
    }
    if (CarriesBlock(*record)) {
        const auto data = RecordData(*record);
        ScanImageLayout layout = RecordLayout(*record, width_, height_);
        // Mirroring must come before the rotation: a quarter turn makes the full-height columns
        // into rows, which breaks Mirror's assumption and exchanges the axes. In a 6000 x 4000
        // image, columns 20 to 29 flipped horizontally become 5970 to 5979, and a rotation of 90
        // then makes them rows 5970 to 5979.
        layout.Mirror(orientation_.flipH, orientation_.flipV);
        layout.Rotate(orientation_.rotation);
        // Taken from the created image, so the sizes are those after the turn; 16 bits per channel
        // give 2 bytes.
        const BlockTarget target{image_.GetWidth(), image_.GetHeight(), image_.GetChannels(),
                                 image_.GetBitsPerChannel() / 8};
        if (record->channels != target.channels || record->bytesPerSample != target.sampleBytes ||
            !BlockFits(data, layout, target)) {
            Fault();
            return CancelTail({});
        }
        // The block is written after this callback may have returned, so its bytes are copied.
        queue_->Push(layout, data.data(), data.size(), true);
    }
    CallbackHandled();
    if (!record->lastBlock) {
        // A copy error is turned into a cancel, so the worker does not go on to drain the queue.
        if (!cancelled() && !queue_->CopyError()) return 0;
        if (queue_->CopyError()) MemoryMessageOnce();
        SetCancel();
        return CancelTail({});
    }
    // The last block: the library ends the scan only once the image is complete.
    queue_->Finish();
    // No further block is pushed after the last one, so the count can only fall: with 4 waiting at
    // first and 1 left, the bar shows 3 of 4.
    const auto total = static_cast<std::int32_t>(queue_->GetCount());
    view().SetProgress(0, total);
    // The short wait lets the bar move and a cancel be noticed within about 100 ms; Worker then
    // stops the copy thread.
    while (!queue_->WaitWorker(100)) {
        view().SetProgress(total - static_cast<std::int32_t>(queue_->GetCount()), total);
        if (cancelled()) return progress::kStop;
    }
    // The copy thread may also have ended because of an error, so its end alone does not prove
    // that the image is complete.
    if (!queue_->CopyError()) return 0;
    MemoryMessageOnce();
    SetCancel();
    return CancelTail({});
}

} // namespace pexora::core
