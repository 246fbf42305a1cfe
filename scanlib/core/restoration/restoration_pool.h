// The memory pool the grain/colour-restoration kit allocates from during a pass: one block of
// the job's buffers handed out front to back, with at most 20 allocations per loaded state.
// Addresses are uintptr_t and every grant is a multiple of 16 bytes at a 16-byte boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pexora::scanlib {

class RestorationPool {
public:
    static constexpr int kMaxEntries = 20;
    static constexpr std::uint32_t kAlignment = 16;
    static constexpr std::uint32_t kReserve = 5'242'880;  // kept back when granting below preferred

    // An empty pool over [base, base + size); the start is moved up to the next 16-byte boundary.
    void load(std::uintptr_t base, std::uint64_t size);

    // The kit's allocation: an address, or none when the pool cannot serve it.
    std::optional<std::uintptr_t> allocate(std::uint32_t size);
    // The kit's release: false when no entry has that address.
    bool release(std::uintptr_t address);
    // How much the kit may use of what it asks: the maximum, else the preferred size, else what
    // is free less a reserve, but never less than the minimum; none when even that is not free.
    std::optional<std::uint32_t> query(std::uint32_t minimum, std::uint32_t preferred, std::uint32_t maximum);

    std::uint64_t freeBytes() const { return free_; }
    std::uint64_t usedBytes() const { return used_; }
    std::uint32_t lastMinimum() const { return lastMinimum_; }
    std::uint32_t lastPreferred() const { return lastPreferred_; }

private:
    struct Entry {
        std::uintptr_t address = 0;
        std::uint64_t size = 0;
    };
    std::uintptr_t base_ = 0;
    std::uint64_t free_ = 0;
    std::uint64_t used_ = 0;
    std::array<Entry, kMaxEntries> entries_{};
    int count_ = 0;
    std::uint32_t lastMinimum_ = 0;
    std::uint32_t lastPreferred_ = 0;
};

} // namespace pexora::scanlib
