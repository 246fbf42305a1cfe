#include "scanlib/core/restoration/restoration_stage.h"

#include "scanlib/core/restoration/work_files.h"
#include "scanlib/core/threads/worker_registry.h"

namespace pexora::scanlib {

StatusCode mapDragError(std::int32_t result, std::int32_t detail) {
    switch (detail) {
    case DRAG_DETAIL_NO_POOL_MEMORY: return STATUS_NO_MEMORY;
    case DRAG_DETAIL_READ_ERROR: return STATUS_FILE_ERROR;
    case DRAG_DETAIL_WRITE_ERROR: return STATUS_DISK_FULL;
    case DRAG_DETAIL_STOPPED: return STATUS_CANCELLED;
    default: return result == DRAG_ERR_MEMORY ? STATUS_NO_MEMORY : STATUS_ROCGEM_FAILED;
    }
}

std::int32_t kitBitsPerSample(std::uint8_t bitDepthCode) {
    static constexpr std::int32_t kBits[] = {8, 10, 12, 14};
    return bitDepthCode < 4 ? kBits[bitDepthCode] : 16;
}

std::int32_t statisticsReduction(std::int32_t modelType, bool mediumFormat) {
    if (modelType == 3) return mediumFormat ? 2 : 1;
    if (modelType == 8) return mediumFormat ? 3 : 2;
    return 2;
}

StatusCode driveRocGemPass(const RocGemKitApi& kit, const WorkerThread& thread, std::int32_t rowsPerStep) {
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
        detail = 0;
        const std::int32_t stepped = kit.process(kit.engine, rowsPerStep, &percent, &detail);
        if (stepped != 0) return fail(mapDragError(stepped, detail));
    }
    detail = 0;
    const std::int32_t ended = kit.end(kit.engine, &detail);
    return ended == 0 ? STATUS_OK : mapDragError(ended, detail);
}

namespace {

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

void statisticsWorker(WorkerThread& thread, void* context) {
    auto& ctx = *static_cast<StageThreadContext*>(context);
    // Statistics kept from an earlier job on this frame and film type: nothing to compute.
    if (ctx.state && restorationStatisticsValid(*ctx.state, ctx.filmFormat, ctx.filmType, ctx.frameNumber)) {
        finish(ctx, STATUS_OK);
        return;
    }
    if (!ctx.kit || !ctx.record || !ctx.answer) return finish(ctx, STATUS_ROCGEM_FAILED);
    if (const StatusCode init = initKit(ctx); init != STATUS_OK) return finish(ctx, init);
    DragImageDesc& statistics = ctx.record->statisticsImages[1];
    statistics.width = ctx.answer->statisticsWidth;
    statistics.height = ctx.answer->statisticsHeight;
    statistics.channels = 1;
    statistics.x1 = statistics.width;
    statistics.x0 = 0;
    statistics.y0 = 0;
    statistics.y1 = statistics.height;
    if (const std::int32_t set = ctx.kit->setStatisticsImageInfo(ctx.kit->engine, &statistics); set != 0)
        return finish(ctx, set == DRAG_ERR_MEMORY ? STATUS_NO_MEMORY : STATUS_ROCGEM_FAILED);
    finish(ctx, driveRocGemPass(*ctx.kit, thread, ctx.rowsPerStep));
}

void restorationWorker(WorkerThread& thread, void* context) {
    auto& ctx = *static_cast<StageThreadContext*>(context);
    if (!ctx.kit || !ctx.record || !ctx.answer) return finish(ctx, STATUS_ROCGEM_FAILED);
    if (const StatusCode init = initKit(ctx); init != STATUS_OK) return finish(ctx, init);
    finish(ctx, driveRocGemPass(*ctx.kit, thread, ctx.rowsPerStep));
}

} // namespace pexora::scanlib
