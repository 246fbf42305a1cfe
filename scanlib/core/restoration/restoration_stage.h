// The grain/colour-restoration stage's threads: the statistics worker, which analyses the whole
// frame once per frame and film type, and the restoration worker, which corrects the job's crop.
// Both drive the session's kit through one loop (begin, process until complete, end) and leave
// their status in the stage context; a failure asks every worker of the job to stop.
#pragma once

#include <cstdint>
#include <functional>

#include "pexora/host_records.h"
#include "pexora/kit_records.h"
#include "pexora/scanlib_records.h"
#include "pexora/status_codes.h"
#include "scanlib/core/kits/kit_bindings.h"
#include "scanlib/core/threads/blocking_queue.h"
#include "scanlib/core/threads/worker_thread.h"

namespace pexora::scanlib {

struct RestorationState;
struct RowExchangeContext;
class ProgressGate;
class RestorationPool;
class WorkFiles;
class WorkerRegistry;

// Rows handed to a stage thread: from the line worker's blocks, or (statistics) rows now
// available in the stored full image.
struct StageRowRecord {
    std::int32_t pixelsPerLine = 0;
    std::int32_t lineCount = 0;
    std::uint16_t firstLine = 0;
    std::uint16_t* buffer = nullptr;
    std::uint8_t last = 0;
};

// Restored rows in a buffer of the output pool.
struct RestoredRowRecord {
    std::int32_t pixelsPerLine = 0;
    std::int32_t lineCount = 0;
    std::uint16_t* buffer = nullptr;
};

// A kit status and the reason the kit reports (the failing callback's own value) as the job's
// status: 7 short of memory, 21 read, 20 write, 8 stopped, else 7 for -1 and 24.
StatusCode mapDragError(std::int32_t result, std::int32_t detail);
// Bits per sample the kit works with, from the model's bit-depth code.
std::int32_t kitBitsPerSample(std::uint8_t bitDepthCode);
// How much the statistics pass reduces the full frame on each side.
std::int32_t statisticsReduction(std::int32_t modelType, bool mediumFormat);

// What the path hands a statistics or restoration thread.
struct StageThreadContext {
    const RocGemKitApi* kit = nullptr;
    RestorationState* state = nullptr;
    FilmFormatBit filmFormat = 0;
    FilmModeCode filmType = 0;
    std::int32_t frameNumber = 0;
    // The pass's records, built by the path before the thread starts.
    DragMainRecord* record = nullptr;
    DragAnswer* answer = nullptr;
    std::int32_t rowsPerStep = 200;
    WorkerRegistry* workers = nullptr;
    BlockingQueue<std::uint8_t*>* inputFree = nullptr;
    BlockingQueue<std::uint8_t*>* outputFree = nullptr;
    BlockingQueue<RestoredRowRecord>* output = nullptr;
    BlockingQueue<StageRowRecord>* input = nullptr;
    // The pass's set-up on the stage thread: the kit's pool over the job's pool block, the work
    // files sized for the pass (0: left as they are), and the progress the pass reports.
    RestorationPool* pool = nullptr;
    MemBlock poolBlock{};
    WorkFiles* files = nullptr;
    std::uint64_t fullImageBytes = 0;
    std::uint64_t workImageBytes = 0;
    ProgressGate* progress = nullptr;
    // The images' row contexts (statistics pass: 2, restoration pass: 4), completed before the
    // kit begins.
    RowExchangeContext* images = nullptr;
    StatusCode result = STATUS_OK;
};

// Thread entries (argument: the StageThreadContext). The statistics worker ends with 0 at once,
// without touching the kit, when the frame's statistics are already valid for the film type.
void statisticsWorker(WorkerThread& thread, void* context);
void restorationWorker(WorkerThread& thread, void* context);

// Begin, process until the kit is complete, end; on any failure or stop the kit is aborted and
// ended. 0 or the mapped status.
// afterStep (optional) sees each step's percent; a nonzero answer ends the pass with it.
StatusCode driveRocGemPass(const RocGemKitApi& kit, const WorkerThread& thread, std::int32_t rowsPerStep,
                           const std::function<StatusCode(std::int32_t percent)>& afterStep = {});

// The statistics image size the kit gave a frame, kept with the frame's restoration key.
struct StatisticsSize {
    std::int32_t width = 0, height = 0;
};
StatisticsSize storedStatisticsSize(const RestorationState& state, FilmFormatBit filmFormat, std::int32_t frameNumber);
void storeStatisticsSize(RestorationState& state, FilmFormatBit filmFormat, std::int32_t frameNumber, StatisticsSize size);

} // namespace pexora::scanlib
