// The restoration kit's row callbacks for the images that travel through memory: the crop's
// rows taken from the line worker's blocks (with a ring of the image's last 48 rows for the
// kit's look-back at the bottom edge) and the restored rows put into the output pool's buffers.
// The kit's rows are planar and hold bitsPerSample bits; the blocks are 3 × 16-bit interleaved.
#pragma once

#include <cstdint>

#include "pexora/kit_records.h"
#include "scanlib/core/restoration/restoration_stage.h"
#include "scanlib/core/restoration/work_files.h"

namespace pexora::scanlib {

enum RowExchangeMode : std::int32_t {
    kRowsFromFullImage = 0,
    kRowsStatisticsFile = 1,
    kRowsFromBlocks = 2,
    kRowsWorkFile = 3,
    kRowsToBlocks = 4,
};

// Rows of the image's bottom edge kept for look-back.
inline constexpr std::int32_t kLookBackRows = 48;

// One image's side of the exchange; handed to the kit as the image's context.
struct RowExchangeContext {
    std::uint16_t* staging = nullptr;  // the look-back ring lives at its start
    std::uint32_t stagingBytes = 0;
    StageRowRecord current{};          // the block being read (mode 2)
    StageThreadContext* stage = nullptr;  // queues and, through thread, the stop request
    const WorkerThread* thread = nullptr;
    std::int32_t linesPerPiece = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t bitsPerSample = 16;
    std::int32_t mode = kRowsFromBlocks;
    std::int32_t channels = 3;
    // File side (modes 1 and 3): the work file and where in the staging buffer its rows pass,
    // apart from the look-back ring.
    WorkFiles* files = nullptr;
    int slot = kWorkRestoration;
    std::uint32_t chunkOffset = 0;  // in samples
    // Output side (mode 4): the buffer being filled and its rows so far.
    std::uint16_t* outBuffer = nullptr;
    std::int32_t outRows = 0;
    // The full image (mode 0): the statistics pixel (x, y) is the stored pixel (R x, R y) of rows
    // fullWidth pixels wide; current.lineCount counts the stored rows available so far.
    std::int32_t reduction = 1;
    std::int32_t fullWidth = 0;
    bool lastSeen = false;
};

// 0; 4 when stopped while waiting for a block; 5 for a row older than the look-back ring.
std::int32_t supplyRowsFromBlocks(const DragRowWindow* window, std::int16_t* destination, void* context);
// 0; 4 when stopped while waiting for a free output buffer.
std::int32_t acceptRowsToBlocks(const DragRowWindow* window, const std::int16_t* source, void* context);
// The same for images kept in a work file as planes of width × height samples: 0, or 2 for a
// failed read (3 for a failed write).
std::int32_t supplyRowsFromFile(const DragRowWindow* window, std::int16_t* destination, void* context);
std::int32_t acceptRowsToFile(const DragRowWindow* window, const std::int16_t* source, void* context);
// The statistics pass's reduced rows of the stored full image: 0, 2 for a failed read or rows the
// frame never made available, 4 when stopped while waiting for rows.
std::int32_t supplyRowsFromFullImage(const DragRowWindow* window, std::int16_t* destination, void* context);
// The callbacks the kit is given: by the image's mode.
std::int32_t supplyRows(const DragRowWindow* window, std::int16_t* destination, void* context);
std::int32_t acceptRows(const DragRowWindow* window, const std::int16_t* source, void* context);
// Gives the block still held at the end of a pass back to its free queue.
void releaseHeldBlock(RowExchangeContext& context);

} // namespace pexora::scanlib
