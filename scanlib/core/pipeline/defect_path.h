// The line worker's defect-correction path: the reader's blocks go to the defect-correction
// worker, whose corrected blocks come back, are turned upright when the pass ran bottom first,
// and take the line stages to the host. Every buffer goes back where it came from.
#pragma once

#include <functional>

#include "pexora/status_codes.h"
#include "scanlib/core/pipeline/line_worker.h"

namespace pexora::scanlib {

// Where corrected blocks go instead of the line stages: a block of lines lines, upright and
// numbered from the top of the kit's window; 0 or the failure that ends the pass.
using CorrectedBlockSink =
    std::function<StatusCode(std::uint8_t* buffer, std::int32_t lines, std::int32_t firstLine, bool last)>;

StatusCode runDefectCorrectionPass(WorkerThread& thread, LineWorkerContext& context,
                                   const CorrectedBlockSink& sink = {});

} // namespace pexora::scanlib
