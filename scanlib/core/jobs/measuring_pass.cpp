/*
 * Packs the lines of a measuring scan into one buffer through a device callback, counting them and
 * noting which end they came from. Records without data only feed the progress display. A refused
 * line is remembered in the collector, so measuringPassResult can report it over the device
 * layer's own answer.
 */
#include "scanlib/core/jobs/measuring_pass.h"

#include <cstring>

#include "scanlib/core/progress/progress_gate.h"
#include "scanlib/core/threads/stop_signal.h"

namespace pexora::scanlib {

std::int32_t collectStripLines(std::int32_t status, void* raw, intptr_t user) {
    if (status != 0) return status;
    auto& c = *reinterpret_cast<StripCollector*>(user);
    if (c.thread && c.thread->stopRequested()) return STATUS_CANCELLED;
    const auto& info = *static_cast<const ProgressInfo*>(raw);
    if (!info.hasData) {
        if (!c.progress) return 0;
        if (info.phase != PHASE_SETUP) return c.progress->reportProgress();
        // The setup phase is shown for this one report, then the gate's phase is put back.
        const ScanPhase previous = c.progress->phase();
        c.progress->setPhase(PHASE_SETUP);
        const std::int32_t answer = c.progress->reportProgress();
        c.progress->setPhase(previous);
        return answer;
    }
    const std::size_t samples = static_cast<std::size_t>(info.channels) * static_cast<std::size_t>(info.pixelsPerLine > 0 ? info.pixelsPerLine : 0);
    if (c.keepOrientation == 0 && c.linesStored == 0) c.bottomUp = info.firstLine != 0 ? 1 : 0;
    if (c.buffer) {
        if (info.bytesPerSample == 1) c.sampleMode = 1;
        const std::size_t stored = info.bytesPerSample == 1 ? 1 : c.sampleMode == 2 ? 2 : 1;
        const std::size_t lineBytes = samples * stored;
        // The offset assumes that all lines of a pass have the same length and sample width.
        const std::size_t at = std::size_t{c.linesStored} * lineBytes;
        if (!info.data || at + lineBytes > c.capacity) return c.refusal = STATUS_FAILED;
        std::uint8_t* out = c.buffer + at;
        if (stored == info.bytesPerSample) {
            std::memcpy(out, info.data, lineBytes);
        } else {
            // Samples arrive low byte first, so the bytes 34 12 are stored as 12.
            for (std::size_t i = 0; i < samples; ++i) out[i] = info.data[2 * i + 1];
        }
    }
    ++c.linesStored;
    return 0;
}

StatusCode measuringPassResult(std::int32_t deviceAnswer, const StripCollector& collector) {
    if (collector.refusal != STATUS_OK) return collector.refusal;
    return static_cast<StatusCode>(deviceAnswer);
}

} // namespace pexora::scanlib
