// The line worker's restoration path: the statistics pass over the whole frame when the frame's
// statistics are not valid for the film type (the frame's blocks are stored at full resolution
// on the way), then the restoration pass over the job's crop, taken from the stored frame or
// from the live blocks. Restored rows take the line stages to the host upright, numbered from
// the top; every buffer goes back where it came from.
#pragma once

#include "pexora/status_codes.h"
#include "scanlib/core/pipeline/line_worker.h"

namespace pexora::scanlib {

StatusCode runRestorationPath(WorkerThread& thread, LineWorkerContext& context);

} // namespace pexora::scanlib
