// The line worker of a scan job: takes the reader's blocks in order, runs the line stages on
// each and hands it to the host through the progress gate, then gives the buffer back.
#pragma once

#include <cstdint>
#include <optional>

#include "pexora/host_records.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/colour/colour_matching.h"
#include "scanlib/core/pipeline/line_stages.h"
#include "scanlib/core/pipeline/pipeline_records.h"
#include "scanlib/core/threads/worker_thread.h"

namespace pexora::scanlib {

class ProgressGate;
class WorkerRegistry;
struct IceStage;
struct JobFacts;
struct JobPlan;
struct RestorationState;
struct RocGemKitApi;

// The defect-correction path of a job: the stage, the kit's buffer plan and the stage mode.
struct DefectPath {
    const IceStage* stage = nullptr;
    const JobPlan* plan = nullptr;
    std::int32_t mode = 0;
};

// The restoration path of a job: the kit, the frame's stored images and the job's restoration
// buffers (pool, staging, input pieces, output pieces, grid table, row spans).
struct RestorationPath {
    const RocGemKitApi* kit = nullptr;
    const JobFacts* facts = nullptr;
    RestorationState* state = nullptr;
    MemBlock pool{}, staging{}, input{}, output{}, grid{}, rows{};
    std::int16_t focusPosition = 0;
    std::uint8_t sampleCount = 1;
    bool defectCorrection = false;
};

// What the worker knows of the job; read-only while the pipeline runs.
struct LineJob {
    ActionCode action = ACTION_SCAN;
    const ScanJobParams* params = nullptr;  // crop filled in: the lines the host receives
    std::int32_t modelType = 0;
    bool previewJob = false;                 // the preview applies its exposure here
    bool newPreview = false;                 // its raw lines are kept for the next preview
    bool deviceDelivers8Bit = false;         // the device applied the tables already
    bool colourMatching = false;             // the conversion was started for this job
    bool restorationStage = false;           // the blocks come from the restoration kit
    std::optional<Sharpener::Geometry> sharpening;
};

struct LineWorkerContext {
    std::uint16_t scannerIndex = 0;
    std::uint32_t linesPerBuffer = 0;
    FreeBlockQueue* freeQueue = nullptr;
    LineQueue* lineQueue = nullptr;
    ToneLuts toneLuts{};
    ColourLineContext colour;
    const ColourEngine* colourEngine = nullptr;
    LineJob job;
    std::uint16_t frameCount = 0;
    std::uint8_t* sharpenLines = nullptr;    // three lines of scratch when the job sharpens
    ProgressGate* progress = nullptr;
    WorkerRegistry* workers = nullptr;
    const DefectPath* defect = nullptr;     // set when the job's blocks go through the kit first
    const RestorationPath* restoration = nullptr;  // set when they go through the restoration kit
    std::int32_t result = 0;
};

// Runs the stages on one block of lineCount lines and reports it; 0, or the first failure.
StatusCode processLineBlock(LineWorkerContext& context, std::optional<Sharpener>& sharpener, std::uint8_t* buffer,
                            bool lastBlock, std::int32_t lineCount, std::int32_t firstLine, bool reversed,
                            std::uint8_t percent);

// Thread entry of the line worker (argument: the LineWorkerContext).
void lineWorker(WorkerThread& thread, void* context);

} // namespace pexora::scanlib
