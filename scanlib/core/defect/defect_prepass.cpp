#include "scanlib/core/defect/defect_prepass.h"

#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/jobs/measuring_pass.h"
#include "scanlib/core/jobs/whole_image_delivery.h"
#include "scanlib/core/pipeline/line_stages.h"
#include "scanlib/core/threads/stop_signal.h"
#include "scanlib/core/threads/tick_clock.h"

namespace pexora::scanlib {

StatusCode prepassScan(const DefectPrepassJob& job, const ScanJobParams& prescan, std::uint8_t* destination,
                       std::size_t capacity, const StopSignal* thread) {
    const DeviceLayerApi& device = *job.device;
    for (;;) {
        ScannerState state{};
        state.holderKind = HOLDER_NONE;
        if (const StatusCode s = device.getState(job.index, &state); s != STATUS_OK) return s;
        if (state.deviceState == DEVICE_STATE_READY) break;
        if (thread && thread->stopRequested()) return STATUS_CANCELLED;
        pauseCancellable(*job.clock, kTickMilliseconds, thread);
    }
    BaseScanParams pass = makeImagePassParams(*job.stage.facts, ACTION_PRESCAN, prescan, job.focusPosition,
                                              job.deviceExposure, nullptr);
    StripCollector collector;
    collector.buffer = destination;
    collector.capacity = capacity;
    collector.sampleMode = static_cast<std::uint8_t>(pass.bytesPerSample);
    collector.thread = thread;
    collector.progress = job.progress;
    const ActionRequest request{ACTION_BASE_SCAN, &pass, collectStripLines, reinterpret_cast<intptr_t>(&collector)};
    StatusCode result = measuringPassResult(device.action(job.index, &request), collector);
    if (result == STATUS_OK && collector.linesStored != static_cast<std::uint32_t>(pass.lineCount)) result = STATUS_FAILED;
    // The lines stand as they came; the kit takes them in the model's line order (bottom first on a
    // model with mirrored lines), so a pass that ran the other way is turned.
    const bool mirroredModel = job.stage.facts->ext.modelFlags[MODEL_FLAG_MIRRORED_LINES] != 0;
    if (result == STATUS_OK && (collector.bottomUp != 0) != mirroredModel)
        flipBlockVertically(pass.pixelsPerLine, pass.lineCount, 8, destination);
    // The image pass follows at the same frame: only a failed pre-pass sends the carriage home.
    if (result != STATUS_OK && job.returnHome) (void)job.returnHome();
    return result;
}

StatusCode defectPrepass(const DefectPrepassJob& job, const StopSignal* thread) {
    const ScanJobParams& p = *job.params;
    if (iceResultCached(*job.stage.modelData, p.filmFormat, p.filmType, p.frameNumber)) return STATUS_OK;
    if (job.action == ACTION_PRESCAN && !usesRestorationStage(JobView{job.action, p})) return STATUS_OK;

    const ScanJobParams prescan = iceGeometry(job.stage.facts->ability, kIceModeWholeImage, p);
    std::uint8_t* image = job.exposureImage;
    if (image) {
        // The exposure pass scanned with the base exposure and turned its image upright; the kit
        // takes it with the job's exposure and in the device's line order.
        applyResidualGain(*job.stage.facts, prescan, job.deviceExposure, image);
        if (job.stage.facts->ext.modelFlags[MODEL_FLAG_MIRRORED_LINES])
            flipBlockVertically(prescan.cropWidth, prescan.cropHeight, 8, image);
    } else {
        const MemBlock& buffer = job.plan->input;
        const std::size_t bytes = static_cast<std::size_t>(prescan.cropWidth) * static_cast<std::size_t>(prescan.cropHeight) * 8;
        if (!buffer.ptr || buffer.size < bytes) return STATUS_NO_MEMORY;
        image = static_cast<std::uint8_t*>(buffer.ptr);
        if (const StatusCode s = prepassScan(job, prescan, image, buffer.size, thread); s != STATUS_OK) return s;
    }
    if (thread && thread->stopRequested()) return STATUS_CANCELLED;
    if (const StatusCode s = runIcePass(job.stage, ACTION_PRESCAN, prescan, reinterpret_cast<std::uint16_t*>(image), nullptr);
        s != STATUS_OK)
        return s;
    IceBufferNeeds needs;
    return initIceKit(job.stage, job.action, p, job.mode, job.plan->linesPerBuffer, needs);
}

} // namespace pexora::scanlib
