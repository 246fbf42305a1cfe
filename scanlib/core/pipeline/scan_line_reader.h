// The reader of a scan job: runs the one base scan of the image pass on its own thread and packs
// the device layer's lines into block buffers for the line worker.
#pragma once

#include <cstdint>
#include <optional>
#include <functional>

#include "pexora/device_records.h"
#include "pexora/status_codes.h"
#include "scanlib/core/pipeline/pipeline_records.h"
#include "scanlib/core/threads/worker_thread.h"

namespace pexora::scanlib {

class ProgressGate;
class WorkerRegistry;

struct ReaderContext {
    std::uint16_t scannerIndex = 0;
    std::uint32_t linesPerBuffer = 0;
    std::size_t blockBytes = 0;         // room of one block buffer
    FreeBlockQueue* freeQueue = nullptr;
    LineQueue* lineQueue = nullptr;
    std::uint8_t keepOrder = 0;         // the kit stages take lines in their order of arrival
    BaseScanParams* baseParams = nullptr;
    // The device layer's action entry and the module's gate and registry.
    std::function<StatusCode(std::int32_t, const ActionRequest*)> baseAction;
    ProgressGate* progress = nullptr;
    WorkerRegistry* workers = nullptr;
    std::int32_t result = 0;
};

// State of the line callback for the length of the base scan.
struct LineCollector {
    ReaderContext* context = nullptr;
    std::uint32_t linesPerBuffer = 0;
    std::uint8_t reversed = 0;
    std::uint8_t first = 1;
    std::uint32_t remaining = 0;
    std::int32_t blockFirstLine = 0;
    std::uint32_t count = 0;
    std::size_t lineBytes = 0;          // every line of the pass has this size
    WorkerThread* thread = nullptr;     // asks whether the scan is to stop (final scans)
    WorkerThread* waiter = nullptr;     // the reader thread, for its waits for a free buffer
    std::uint8_t* buffer = nullptr;
    // Why the collector refused a line (0: it took every one): a line the pass did not plan for
    // (1), or no memory for it (7). The pass ends with it, whatever the device layer answers.
    StatusCode refusal = STATUS_OK;
    // The block that completes the image, handed on only once the pass has ended well, so that a
    // pass failing after its last planned line never announces a complete image.
    std::optional<LineRecord> finalBlock;
};

// Bytes of one line of the pass: channels × bytes per sample × pixels per line.
std::size_t passLineBytes(const BaseScanParams& params);

// The ActionCallback of the base scan (user: the LineCollector).
std::int32_t collectScanLine(std::int32_t status, void* info, intptr_t user) noexcept;

// Thread entry of the reader (argument: the ReaderContext).
void scanLineReader(WorkerThread& thread, void* context);

} // namespace pexora::scanlib
