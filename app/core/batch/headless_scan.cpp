#include "app/core/batch/headless_scan.h"

#include "app/core/image/image_types.h"
#include "app/core/scan/scan_data_queue.h"
#include "app/core/scanner/scanner.h"
#include "app/core/scanner/scanner_select.h"

namespace pexora::core {
namespace {

// The scan the library's callback reaches; one scan runs at a time.
std::atomic<HeadlessScan*> g_current{nullptr};

} // namespace

int HeadlessScan::RunScan(CFrameSetting& frame, CImageBuffer& output) {
    if (!scanner_.BeginScan(0)) return kIdCancel;
    const bool deep = scanner_.GetOutputBitDepth() == 16;
    output.Free();
    // Images are kept turned by 270 degrees: the scan's lines become columns.
    const auto width = static_cast<std::int32_t>(frame.area.yLength);
    const auto height = static_cast<std::int32_t>(frame.area.xLength);
    if (!output.Create(ImageStorage::Heap, {width, height}, deep ? imagetype::kRgb16 : imagetype::kRgb8, true))
        return kIdCancel;
    CScanDataQueue queue(&output, true, 5);
    queue_ = &queue;
    lines_ = width;
    cancelled_ = false;
    g_current = this;
    const bool ok = scanner_.Scan(frame, -1, -1, false, false, &HeadlessScan::Callback);
    g_current = nullptr;
    queue.Finish();
    const bool drained = queue.WaitWorker(60000);
    queue_ = nullptr;
    return ok && drained && !queue.CopyError() ? kIdOk : kIdCancel;
}

std::int32_t HeadlessScan::Callback(std::int32_t status, void* info, std::intptr_t) {
    HeadlessScan* self = g_current;
    const auto* r = static_cast<const ProgressInfo*>(info);
    if (!self || !r || status != 0) return 0;
    if (self->onProgress && self->onProgress(*r)) self->cancelled_ = true;
    if (self->cancelled_) return 8;
    if (!r->hasData || r->reserved != 0 || !r->data) return 0;
    ScanImageLayout layout = ScanImageLayout::Interleaved(0, r->firstLine, r->pixelsPerLine, r->lineCount, r->channels,
                                                          r->bytesPerSample, r->pixelsPerLine, self->lines_);
    layout.Rotate(270);
    const std::size_t bytes = static_cast<std::size_t>(r->pixelsPerLine) * r->channels * r->bytesPerSample *
                              static_cast<std::size_t>(r->lineCount);
    self->queue_->Push(layout, r->data, bytes, true);
    return 0;
}

} // namespace pexora::core
