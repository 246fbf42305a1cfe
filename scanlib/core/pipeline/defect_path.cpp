#include "scanlib/core/pipeline/defect_path.h"

#include <cmath>

#include "scanlib/core/defect/defect_stage.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/kits/stage_geometry.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/pipeline/line_stages.h"
#include "scanlib/core/threads/tick_clock.h"
#include "scanlib/core/threads/worker_registry.h"

namespace pexora::scanlib {

namespace {

constexpr std::int32_t kInputBytesPerPixel = 8;  // red, green, blue, infrared
constexpr std::int32_t kOutputBytesPerPixel = 6;

// Detaches a queue from the path's wake-up when the path ends.
struct WakeBinding {
    LineQueue& lines;
    BufferQueue& outputs;
    WakeBinding(LineQueue& l, BufferQueue& o, platform::Event& wake) : lines(l), outputs(o) {
        lines.wakeOnPush(&wake);
        outputs.wakeOnPush(&wake);
    }
    ~WakeBinding() {
        lines.wakeOnPush(nullptr);
        outputs.wakeOnPush(nullptr);
    }
};

} // namespace

StatusCode runDefectCorrectionPass(WorkerThread& thread, LineWorkerContext& ctx, const CorrectedBlockSink& sink) {
    const DefectPath& path = *ctx.defect;
    const JobPlan& plan = *path.plan;
    const ScanJobParams& p = *ctx.job.params;
    const ScanJobParams geometry = iceGeometry(path.stage->facts->ability, path.mode, p);
    const std::int32_t height = geometry.cropHeight;
    const std::int32_t linesPerBuffer = plan.linesPerBuffer;
    if (plan.outputCount == 0 || !plan.output.ptr || linesPerBuffer <= 0) return STATUS_NO_MEMORY;

    BufferQueue iceInput, iceOutput, freeOutput;
    const std::size_t piece = plan.output.size / plan.outputCount;
    for (std::uint16_t i = 0; i < plan.outputCount; ++i)
        freeOutput.push(static_cast<std::uint8_t*>(plan.output.ptr) + i * piece);

    IceStageContext stage;
    stage.stage = *path.stage;
    stage.action = ctx.job.action;
    stage.params = &p;
    stage.plan = &plan;
    stage.mode = path.mode;
    stage.freeBlockQueue = ctx.freeQueue;
    stage.inputQueue = &iceInput;
    stage.freeOutputQueue = &freeOutput;
    stage.outputQueue = &iceOutput;
    stage.workers = ctx.workers;

    platform::Event wake;
    WakeBinding binding(*ctx.lineQueue, iceOutput, wake);
    std::optional<Sharpener> sharpener;
    if (ctx.job.sharpening && ctx.sharpenLines) sharpener.emplace(*ctx.job.sharpening, ctx.sharpenLines);

    StatusCode result = STATUS_OK;
    {
        WorkerThread worker(thread.job());
        RegisteredWorker registered(*ctx.workers, worker);
        if (worker.start(iceWorker, &stage) != 0) {
            ctx.workers->abortAll();
            return STATUS_FAILED;
        }
        worker.resume();
        std::int32_t handed = 0, doneIce = 0;
        // The kit works in the model's line order, in which the frame's opening is measured and
        // kept: bottom first on a model with mirrored lines, else top first. A pass that ran the
        // other way in one block (a preview that started from the far end) is turned before the
        // kit sees it; a pass of several blocks comes in the order it ran.
        const bool mirroredModel = path.stage->facts->ext.modelFlags[MODEL_FLAG_MIRRORED_LINES] != 0;
        bool reversed = false;
        for (;;) {
            if (thread.isStopRequested()) {
                ctx.workers->abortAll();
                result = STATUS_CANCELLED;
                break;
            }
            bool moved = false;
            if (handed < height)
                if (std::optional<LineRecord> record = ctx.lineQueue->tryPop()) {
                    reversed = record->reversed != 0;
                    if (reversed != mirroredModel && record->lineCount == height) {
                        flipBlockVertically(geometry.cropWidth, height, kInputBytesPerPixel, record->buffer);
                        reversed = mirroredModel;
                    }
                    iceInput.push(record->buffer);
                    handed += record->lineCount;
                    moved = true;
                }
            if (std::optional<std::uint8_t*> buffer = iceOutput.tryPop()) {
                const std::int32_t n = std::min(linesPerBuffer, height - doneIce);
                const bool last = doneIce + n >= height;
                // A pass the kit saw bottom first gave it the frame upside down: each corrected
                // block is turned and numbered from the top.
                std::int32_t firstLine = doneIce;
                if (reversed) {
                    flipBlockVertically(geometry.cropWidth, n, kOutputBytesPerPixel, *buffer);
                    firstLine = height - doneIce - n;
                }
                const auto percent = static_cast<std::uint8_t>(
                    std::trunc(static_cast<double>(doneIce + n) / static_cast<double>(height) * 100.0));
                const StatusCode s = sink ? sink(*buffer, n, firstLine, last)
                                          : processLineBlock(ctx, sharpener, *buffer, last, n, firstLine, reversed, percent);
                freeOutput.push(*buffer);
                if (s != STATUS_OK) {
                    ctx.workers->abortAll();
                    result = s;
                    break;
                }
                doneIce += n;
                moved = true;
                if (last) break;
            }
            if (!moved) (void)wake.wait(kTickMilliseconds);
        }
        worker.join();
        result = mergeStatus(result, stage.status);
    }
    return result;
}

} // namespace pexora::scanlib
