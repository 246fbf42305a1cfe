/*
 * Runs the two kit passes of a job on their own threads. Each worker makes the job's pool current,
 * sizes its work file, initialises the kit from the prepared records, gives the row contexts their
 * stage and thread, and then lets driveRocGemPass step the kit to its end. The statistics worker
 * has an extra step between init and begin: it takes the image size from the kit's answer, hands
 * it back to the kit and stores it for the frame. Both workers leave through finish, which records
 * the status and stops the job's other workers on failure.
 */
#include "scanlib/core/restoration/restoration_stage.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/progress/progress_gate.h"
#include "scanlib/core/restoration/restoration_records.h"
#include "scanlib/core/restoration/row_exchange.h"
#include "scanlib/core/restoration/work_files.h"
#include "scanlib/core/threads/worker_registry.h"

namespace pexora::scanlib {

// The detail is looked at first because a failing row callback reports its cause there; the result
// decides only when the detail is none of the listed values.
StatusCode mapDragError(std::int32_t result, std::int32_t detail) {
    switch (detail) {
    case DRAG_DETAIL_NO_POOL_MEMORY: return STATUS_NO_MEMORY;
    case DRAG_DETAIL_READ_ERROR: return STATUS_FILE_ERROR;
    case DRAG_DETAIL_WRITE_ERROR: return STATUS_DISK_FULL;
    case DRAG_DETAIL_STOPPED: return STATUS_CANCELLED;
    default: return result == DRAG_ERR_MEMORY ? STATUS_NO_MEMORY : STATUS_ROCGEM_FAILED;
    }
}

// Codes 0 to 3 give 8, 10, 12 and 14 bits; any higher code gives 16.
std::int32_t kitBitsPerSample(std::uint8_t bitDepthCode) {
    static constexpr std::int32_t kBits[] = {8, 10, 12, 14};
    return bitDepthCode < 4 ? kBits[bitDepthCode] : 16;
}

std::int32_t statisticsReduction(std::int32_t modelType, bool mediumFormat) {
    if (modelType == 3) return mediumFormat ? 2 : 1;
    if (modelType == 8) return mediumFormat ? 3 : 2;
    return 2;
}

// A failed begin returns without abort or end, since the kit is not running yet. After that a stop
// request is seen only between steps, so rowsPerStep also sets how long a stop can wait, apart
// from row callbacks that notice it themselves.
StatusCode driveRocGemPass(const RocGemKitApi& kit, const WorkerThread& thread, std::int32_t rowsPerStep,
                           const std::function<StatusCode(std::int32_t percent)>& afterStep) {
    std::int32_t detail = 0;
    const std::int32_t begun = kit.begin(kit.engine, &detail);
    if (begun != 0) return mapDragError(begun, detail);
    // Once begun the kit is always aborted and ended on the way out of a failure.
    const auto fail = [&](StatusCode status) {
        std::int32_t ignored = 0;
        kit.abort(kit.engine, &ignored);
        kit.end(kit.engine, &ignored);
        return status;
    };
    while (kit.complete(kit.engine) == 0) {
        if (thread.isStopRequested()) return fail(STATUS_CANCELLED);
        std::int32_t percent = 0;
        // Cleared before each call so that a reason left by an earlier step cannot be mapped as
        // the cause of this one.
        detail = 0;
        const std::int32_t stepped = kit.process(kit.engine, rowsPerStep, &percent, &detail);
        if (stepped != 0) return fail(mapDragError(stepped, detail));
        if (afterStep)
            if (const StatusCode answer = afterStep(percent); answer != STATUS_OK) return fail(answer);
    }
    detail = 0;
    const std::int32_t ended = kit.end(kit.engine, &detail);
    return ended == 0 ? STATUS_OK : mapDragError(ended, detail);
}

namespace {

// Each frame key owns eight bytes, the width and then the height: key 3 uses bytes 24 to 31. A
// frame without a key gets the end of the fields, which the callers' range check then rejects.
std::size_t statisticsSizeOffset(FilmFormatBit filmFormat, std::int32_t frameNumber) {
    const auto key = frameKeyIndex(filmFormat, frameNumber);
    return key ? static_cast<std::size_t>(*key) * 8 : RestorationState::kStageFieldsSize;
}

} // namespace

// A frame without a slot yields 0 by 0, the same as a default StatisticsSize, so callers cannot
// tell the two apart.
StatisticsSize storedStatisticsSize(const RestorationState& state, FilmFormatBit filmFormat, std::int32_t frameNumber) {
    const std::size_t at = statisticsSizeOffset(filmFormat, frameNumber);
    if (at + 8 > state.stageFields.size()) return {};
    StatisticsSize size;
    // The fields are raw bytes, so the values are copied instead of being read through a cast
    // pointer.
    std::memcpy(&size.width, state.stageFields.data() + at, 4);
    std::memcpy(&size.height, state.stageFields.data() + at + 4, 4);
    return size;
}

void storeStatisticsSize(RestorationState& state, FilmFormatBit filmFormat, std::int32_t frameNumber,
                         StatisticsSize size) {
    const std::size_t at = statisticsSizeOffset(filmFormat, frameNumber);
    if (at + 8 > state.stageFields.size()) return;
    std::memcpy(state.stageFields.data() + at, &size.width, 4);
    std::memcpy(state.stageFields.data() + at + 4, &size.height, 4);
}

namespace {

// The result is written before the others are stopped, so the cause is already in the context when
// they begin to wind down.
void finish(StageThreadContext& ctx, StatusCode status) {
    ctx.result = status;
    if (status != STATUS_OK && ctx.workers) ctx.workers->abortAll();
}

StatusCode initKit(StageThreadContext& ctx) {
    std::int32_t detail = 0;
    const std::int32_t result = ctx.kit->init(ctx.kit->engine, ctx.record, ctx.answer, &detail);
    if (result == 0) return STATUS_OK;
    const bool shortOfMemory = result == DRAG_ERR_MEMORY || (result == DRAG_ERR_POOL && detail == 1);
    return shortOfMemory ? STATUS_NO_MEMORY : STATUS_ROCGEM_FAILED;
}

} // namespace

namespace {

// The pool the kit allocates from during the pass: the job's pool block, served afresh.
struct PassPool {
    std::optional<CurrentRestorationPool> current;
    explicit PassPool(StageThreadContext& ctx) {
        if (!ctx.pool) return;
        ctx.pool->load(reinterpret_cast<std::uintptr_t>(ctx.poolBlock.ptr), ctx.poolBlock.size);
        current.emplace(*ctx.pool);
    }
};

// The images that exchange rows through the queues learn them, and the thread, before the kit
// begins.
void completeImages(StageThreadContext& ctx, const WorkerThread& thread, int count) {
    if (!ctx.images) return;
    for (int i = 0; i < count; ++i) {
        ctx.images[i].stage = &ctx;
        ctx.images[i].thread = &thread;
    }
}

// A size of 0 leaves the file as it is, and a failed truncate is reported as a full disk.
StatusCode sizeWorkFile(StageThreadContext& ctx, int slot, std::uint64_t bytes) {
    if (!ctx.files || bytes == 0) return STATUS_OK;
    return ctx.files->truncate(slot, bytes) == 0 ? STATUS_OK : STATUS_DISK_FULL;
}

} // namespace

void statisticsWorker(WorkerThread& thread, void* context) {
    auto& ctx = *static_cast<StageThreadContext*>(context);
    // Statistics kept from an earlier job on this frame and film type: nothing to compute.
    if (ctx.state && restorationStatisticsValid(*ctx.state, ctx.filmFormat, ctx.filmType, ctx.frameNumber)) {
        finish(ctx, STATUS_OK);
        return;
    }
    if (!ctx.kit || !ctx.record || !ctx.answer) return finish(ctx, STATUS_ROCGEM_FAILED);
    PassPool pool(ctx);
    if (const StatusCode s = sizeWorkFile(ctx, kWorkFullImage, ctx.fullImageBytes); s != STATUS_OK) return finish(ctx, s);
    if (const StatusCode init = initKit(ctx); init != STATUS_OK) return finish(ctx, init);
    // The size of image 1 is known only after init, so the descriptor is completed in the record
    // itself and then passed to setStatisticsImageInfo before the pass begins.
    DragImageDesc& statistics = ctx.record->statisticsImages[1];
    statistics.width = ctx.answer->statisticsWidth;
    statistics.height = ctx.answer->statisticsHeight;
    statistics.channels = 1;
    statistics.x1 = statistics.width;
    statistics.x0 = 0;
    statistics.y0 = 0;
    statistics.y1 = statistics.height;
    if (ctx.images) {
        // The row context needs the same size, because the file callbacks compute their offsets
        // from its width and height.
        ctx.images[1].width = statistics.width;
        ctx.images[1].height = statistics.height;
    }
    // One channel of two-byte samples: 300 by 200 takes 120000 bytes. A negative side counts as 0,
    // and sizeWorkFile then leaves the file alone.
    const auto bytes = 2 * static_cast<std::uint64_t>(std::max(0, statistics.width)) *
                       static_cast<std::uint64_t>(std::max(0, statistics.height));
    if (const StatusCode s = sizeWorkFile(ctx, kWorkStatistics, bytes); s != STATUS_OK) return finish(ctx, s);
    if (const std::int32_t set = ctx.kit->setStatisticsImageInfo(ctx.kit->engine, &statistics); set != 0)
        return finish(ctx, set == DRAG_ERR_MEMORY ? STATUS_NO_MEMORY : STATUS_ROCGEM_FAILED);
    if (ctx.state) storeStatisticsSize(*ctx.state, ctx.filmFormat, ctx.frameNumber, {statistics.width, statistics.height});
    // Only image 0 takes rows from the queue in this pass, so only it needs the stage and the
    // thread.
    completeImages(ctx, thread, 1);
    // Half of the job's progress; a cancel by the host ends the pass with the host's answer.
    finish(ctx, driveRocGemPass(*ctx.kit, thread, ctx.rowsPerStep, [&](std::int32_t percent) -> StatusCode {
               if (!ctx.progress) return STATUS_OK;
               // The kit's 0 to 100 becomes 0 to 50, and the restoration worker continues from
               // there.
               ctx.progress->setPercent(static_cast<std::uint8_t>(percent / 2));
               return ctx.progress->reportProgress();
           }));
}

void restorationWorker(WorkerThread& thread, void* context) {
    auto& ctx = *static_cast<StageThreadContext*>(context);
    if (!ctx.kit || !ctx.record || !ctx.answer) return finish(ctx, STATUS_ROCGEM_FAILED);
    PassPool pool(ctx);
    if (const StatusCode s = sizeWorkFile(ctx, kWorkRestoration, ctx.workImageBytes); s != STATUS_OK) return finish(ctx, s);
    if (const StatusCode init = initKit(ctx); init != STATUS_OK) return finish(ctx, init);
    completeImages(ctx, thread, 4);
    // The pass takes the rest of the progress after a statistics pass, else all of it.
    const std::int32_t base = ctx.progress ? ctx.progress->percent() : 0;
    // The base is read once, before the steps change the percentage. After a statistics pass that
    // ended at 50, a kit percentage of 60 shows as 60 / 2 + 50 = 80; with a base of 0 it shows as
    // 60.
    const std::int32_t step = base != 0 ? 2 : 1;
    finish(ctx, driveRocGemPass(*ctx.kit, thread, ctx.rowsPerStep, [&](std::int32_t percent) -> StatusCode {
               // This pass only sets the percentage and does not call reportProgress, so it ends
               // early through a stop request or a kit failure, not through an answer from the
               // host.
               if (ctx.progress) ctx.progress->setPercent(static_cast<std::uint8_t>(percent / step + base));
               return STATUS_OK;
           }));
}

} // namespace pexora::scanlib
