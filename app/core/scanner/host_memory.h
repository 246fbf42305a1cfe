// The program's memory services for the scanner library: blocks from the program's heap and the
// byte budget of the library's scan-line buffer.
#pragma once

#include <cstdint>

#include "pexora/host_records.h"

namespace pexora::core {

inline constexpr std::uint32_t kHostBufferBudget = 0x400000;   // 4 MiB

// size bytes into ptr with reserved 0, and 0; on failure ptr and reserved 0, and -1. Nothing
// is thrown.
std::int32_t HostAlloc(MemBlock* block) noexcept;
void HostFree(MemBlock* block) noexcept;
std::uint32_t HostBufferBudget() noexcept;

inline HostCallbacks ProgramHostCallbacks() { return {HostAlloc, HostFree, HostBufferBudget}; }

} // namespace pexora::core
