// The defect-correction stage: drives the defect-correction kit over images of four interleaved
// 16-bit samples (red, green, blue, infrared). The streaming worker takes the reader's blocks from
// a queue, prepares their infrared and hands the kit's corrected output buffers on; the one pass
// corrects a whole prescan-size image held in one buffer. Both clear the infrared outside the
// frame's opening (measured on prescans and kept per frame) before the kit sees it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/defect/frame_mask.h"
#include "scanlib/core/jobs/image_pass.h"
#include "scanlib/core/jobs/job_buffers.h"
#include "scanlib/core/kits/kit_bindings.h"
#include "scanlib/core/threads/blocking_queue.h"
#include "scanlib/core/threads/worker_thread.h"

namespace pexora::scanlib {

struct ModelData;
class WorkerRegistry;

// The film type whose input buffers are written to a dump file instead of being corrected.
inline constexpr FilmModeCode kDumpFilmType = 1024;

// One job's view of the stage: the session's kit and what the job knows of the model.
struct IceStage {
    const IceKitApi* kit = nullptr;
    const JobFacts* facts = nullptr;
    ModelData* modelData = nullptr;
};

// The job's parameters in the geometry of a stage mode: the prescan or full size (crop at 0, 0)
// for modes 1 and 2, the job's own for mode 0.
ScanJobParams iceGeometry(const ImageAbility& ability, std::int32_t mode, const ScanJobParams& params);

// Sets the kit up for one image: 0, 7 (the kit is short of memory) or 23. needs gets the buffers
// the kit asks for.
StatusCode initIceKit(const IceStage& stage, ActionCode action, const ScanJobParams& params, std::int32_t mode,
                      std::int32_t stripHeight, IceBufferNeeds& needs);

// Infrared preparation of one buffer: the frame's mask (built on the image's first buffer), the
// border measurement on prescans, or the dump with film type 1024.
class IcePreparation {
public:
    IcePreparation(const IceStage& stage, ActionCode action, std::int32_t mode, const ScanJobParams& geometry);
    ~IcePreparation();
    IcePreparation(const IcePreparation&) = delete;
    IcePreparation& operator=(const IcePreparation&) = delete;

    // With film type 1024 outside mode 1: opens the next free Image%04d.raw in the current folder
    // (never an existing file or link). 0, 21 when no file can be created, 7 without memory.
    StatusCode openDump();
    void prepare(std::uint16_t* buffer, std::int32_t firstRow, std::int32_t lines);

private:
    IceStage stage_;
    ActionCode action_;
    std::int32_t mode_;
    ScanJobParams geometry_;
    MaskGeometry mask_;
    std::optional<FrameMaskTables> tables_;
    std::FILE* dump_ = nullptr;
    std::vector<std::uint8_t> dumpRow_;
};

// The defect-correction kit over one whole image in one buffer: in place without output (mode 1),
// else into output. Records the frame's film type as corrected on success.
StatusCode runIcePass(const IceStage& stage, ActionCode action, const ScanJobParams& params, std::uint16_t* input,
                      std::uint16_t* output);

using BufferQueue = BlockingQueue<std::uint8_t*>;

// What the streaming worker shares with the line worker's defect-correction path.
struct IceStageContext {
    IceStage stage;
    ActionCode action = ACTION_SCAN;
    const ScanJobParams* params = nullptr;  // the job's
    const JobPlan* plan = nullptr;
    std::int32_t mode = 0;
    BufferQueue* freeBlockQueue = nullptr;  // consumed input blocks back to the reader
    BufferQueue* inputQueue = nullptr;      // blocks waiting for the kit
    BufferQueue* freeOutputQueue = nullptr;
    BufferQueue* outputQueue = nullptr;     // corrected buffers for the path
    WorkerRegistry* workers = nullptr;
    StatusCode status = STATUS_OK;
};

// Thread entry of the streaming worker (argument: the IceStageContext).
void iceWorker(WorkerThread& thread, void* context);

// The frame's defect-correction data is current for the film type.
bool iceResultCached(const ModelData& data, FilmFormatBit filmFormat, FilmModeCode filmType, std::int32_t frameNumber);

} // namespace pexora::scanlib
