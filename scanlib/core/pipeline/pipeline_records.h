// What the reader and the line worker of one scan job share: the two queues between them and
// the record that carries one block of lines from the reader to its consumer.
#pragma once

#include <cstdint>

#include "pexora/device_records.h"
#include "scanlib/core/threads/blocking_queue.h"

namespace pexora::scanlib {

// One block of lines on its way from the reader to the line worker.
struct LineRecord {
    std::int32_t reserved = 0;
    ProgressInfo info{};           // the block's last line as the device layer reported it
    std::int32_t firstLine = 0;    // image line of the block's first line
    std::int32_t lineCount = 0;
    std::uint8_t reversed = 0;     // the device delivered bottom-up and the blocks come bottom first;
                                   // the block was filled from its last slot upwards, so its lines
                                   // stand top first, except with keepOrder, where they stand as
                                   // they came
    std::uint8_t* buffer = nullptr;// the block buffer; the consumer's until it goes back
};

using FreeBlockQueue = BlockingQueue<std::uint8_t*>;
using LineQueue = BlockingQueue<LineRecord>;

} // namespace pexora::scanlib
