/*
 * Serves the scanner library's memory requests from the C heap, so a block from HostAlloc must go
 * back through HostFree.
 */
#include "app/core/scanner/host_memory.h"

#include <cstdlib>

namespace pexora::core {

std::int32_t HostAlloc(MemBlock* block) noexcept {
    if (!block) return -1;
    block->reserved = 0;
    // malloc(0) may return null, which would read as a failure, so an empty request gets one byte.
    block->ptr = std::malloc(block->size == 0 ? 1 : block->size);
    return block->ptr ? 0 : -1;
}

void HostFree(MemBlock* block) noexcept {
    if (block) std::free(block->ptr);
}

std::uint32_t HostBufferBudget() noexcept { return kHostBufferBudget; }

} // namespace pexora::core
