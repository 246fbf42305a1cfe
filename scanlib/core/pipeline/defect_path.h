// The line worker's defect-correction path: the reader's blocks go to the defect-correction
// worker, whose corrected blocks come back, are turned upright when the pass ran bottom first,
// and take the line stages to the host. Every buffer goes back where it came from.
#pragma once

#include "pexora/status_codes.h"
#include "scanlib/core/pipeline/line_worker.h"

namespace pexora::scanlib {

StatusCode runDefectCorrectionPass(WorkerThread& thread, LineWorkerContext& context);

} // namespace pexora::scanlib
