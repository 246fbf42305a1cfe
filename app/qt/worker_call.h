// Work that must not hold up the user-interface thread: run on a worker thread of its own while
// the calling thread keeps handling events (painting, timers and the blocking queued calls with
// which the work asks its questions: message boxes, the scanner selection), and the calls with
// which workers hand results back.
#pragma once

#include <functional>

#include "app/qt/image_job_runner.h"

class QObject;

namespace pexora::qt {

// Posts calls to the receiver's thread, each run there as a queued call; a call still queued when
// the receiver goes is dropped.
PostCall PostTo(QObject& receiver);

// Returns once the work has finished on its thread.
void RunOnWorker(const std::function<void()>& work);

} // namespace pexora::qt
