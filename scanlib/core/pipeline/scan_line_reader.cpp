#include "scanlib/core/pipeline/scan_line_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "scanlib/core/progress/progress_gate.h"
#include "scanlib/core/threads/worker_registry.h"

namespace pexora::scanlib {

namespace {

int channelsOfKind(std::int32_t scanKind) {
    switch (scanKind) {
    case SCAN_KIND_COLOUR: return 3;
    case SCAN_KIND_COLOUR_INFRARED: return 4;
    case SCAN_KIND_MONO_INFRARED: return 2;
    default: return 1;
    }
}

// A line the pass did not plan for: the collector refuses it and the pass fails.
std::int32_t refuse(LineCollector& c, StatusCode why = STATUS_FAILED) {
    c.refusal = why;
    return why;
}

std::int32_t closeBlock(LineCollector& c, const ProgressInfo& info) {
    ReaderContext& ctx = *c.context;
    if (static_cast<std::uint32_t>(info.firstLine) < static_cast<std::uint32_t>(c.blockFirstLine))
        c.blockFirstLine = info.firstLine;
    LineRecord record;
    record.info = info;
    record.info.data = nullptr;  // the device layer's line buffer is gone after the call
    record.firstLine = c.blockFirstLine;
    record.lineCount = static_cast<std::int32_t>(c.count);
    record.reversed = c.reversed;
    record.buffer = c.buffer;
    if (c.count == c.remaining) c.finalBlock = record;
    else ctx.lineQueue->push(record);
    c.remaining -= c.count;
    c.linesPerBuffer = std::min(c.linesPerBuffer, c.remaining);
    c.count = 0;
    c.buffer = nullptr;
    return STATUS_OK;
}

} // namespace

std::size_t passLineBytes(const BaseScanParams& p) {
    if (p.pixelsPerLine <= 0) return 0;
    return static_cast<std::size_t>(channelsOfKind(p.scanKind)) * (p.bytesPerSample == 1 ? 1u : 2u) *
           static_cast<std::size_t>(p.pixelsPerLine);
}

namespace {

std::int32_t collectLine(std::int32_t status, void* raw, intptr_t user) {
    if (status != 0) return status;
    auto& c = *reinterpret_cast<LineCollector*>(user);
    ReaderContext& ctx = *c.context;
    if (c.thread && c.thread->isStopRequested()) return STATUS_CANCELLED;
    const auto& info = *static_cast<const ProgressInfo*>(raw);
    if (!info.hasData) {
        ctx.progress->setPhase(info.phase);
        return ctx.progress->reportProgress();
    }

    // Only lines of the planned size, within the planned count, ever reach a block.
    const std::size_t lineBytes = static_cast<std::size_t>(info.channels) * info.bytesPerSample *
                                  static_cast<std::size_t>(std::max(info.pixelsPerLine, 0));
    if (lineBytes != c.lineBytes || c.remaining == 0 || c.linesPerBuffer == 0 || !info.data) return refuse(c);
    if (info.firstLine < 0 || info.firstLine >= ctx.baseParams->lineCount) return refuse(c);

    if (c.count == 0) {
        std::optional<std::uint8_t*> block = ctx.freeQueue->pop(*c.waiter);
        if (!block) return STATUS_CANCELLED;
        c.buffer = *block;
        c.blockFirstLine = info.firstLine;
        if (c.first) {
            c.reversed = info.firstLine != 0 ? 1 : 0;
            c.first = 0;
        }
    }
    std::uint32_t slot = c.count;
    if (!ctx.keepOrder && c.reversed) slot = std::min(c.linesPerBuffer, c.remaining) - c.count - 1;
    if ((static_cast<std::size_t>(slot) + 1) * lineBytes > ctx.blockBytes) return refuse(c);
    std::memcpy(c.buffer + static_cast<std::size_t>(slot) * lineBytes, info.data, lineBytes);

    c.count += 1;
    // The last line closes the window only when every planned line has come.
    if (info.lastBlock == 1 && c.count != c.remaining) return refuse(c);
    if (c.count != c.linesPerBuffer && info.lastBlock != 1) return STATUS_OK;
    return closeBlock(c, info);
}

} // namespace

std::int32_t collectScanLine(std::int32_t status, void* raw, intptr_t user) noexcept {
    try {
        return collectLine(status, raw, user);
    } catch (...) {  // no room for one more queue entry: the pass cannot go on
        return refuse(*reinterpret_cast<LineCollector*>(user), STATUS_NO_MEMORY);
    }
}

void scanLineReader(WorkerThread& thread, void* argument) {
    auto& ctx = *static_cast<ReaderContext*>(argument);
    LineCollector c;
    c.context = &ctx;
    c.linesPerBuffer = ctx.linesPerBuffer;
    c.remaining = ctx.baseParams->lineCount > 0 ? static_cast<std::uint32_t>(ctx.baseParams->lineCount) : 0;
    c.linesPerBuffer = std::min(c.linesPerBuffer, c.remaining);
    c.lineBytes = passLineBytes(*ctx.baseParams);
    c.thread = ctx.baseParams->scanType == BASE_SCAN_FINAL ? &thread : nullptr;
    c.waiter = &thread;

    ActionRequest request{ACTION_BASE_SCAN, ctx.baseParams, collectScanLine, reinterpret_cast<intptr_t>(&c)};
    std::int32_t result = ctx.baseAction(ctx.scannerIndex, &request);
    // A pass that delivered lines it did not plan, or ended early, leaves the image incomplete:
    // the collector's own refusal is the pass's failure, never the cancel the device layer may
    // have made of it.
    if (c.refusal != STATUS_OK) result = c.refusal;
    else if (result == STATUS_OK && (c.remaining != 0 || c.count != 0)) result = STATUS_FAILED;
    if (result == STATUS_OK && c.finalBlock) ctx.lineQueue->push(*c.finalBlock);
    ctx.result = result;
    if (result != STATUS_OK) ctx.workers->abortAll();
}

} // namespace pexora::scanlib
