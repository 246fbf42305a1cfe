/*
 * Hands out aligned addresses from a block it is given, without touching the memory itself.
 * Entries lie one after another from the base, so an entry's place is the sum of the sizes before
 * it, and the rest of the block is the free tail. Allocation tries the tail first and then
 * released entries; once nothing is held, the whole block is tail again.
 */
#include "scanlib/core/restoration/restoration_pool.h"

namespace pexora::scanlib {

namespace {
// Rounding 20 up to 16 gives 32; 32 stays 32.
std::uint64_t roundUp(std::uint64_t v, std::uint64_t to) { return (v + to - 1) / to * to; }
}

void RestorationPool::load(std::uintptr_t base, std::uint64_t size) {
    *this = RestorationPool{};
    const std::uintptr_t aligned = static_cast<std::uintptr_t>(roundUp(base, kAlignment));
    const std::uint64_t lost = aligned - base;
    base_ = aligned;
    // Bytes skipped to align the base are lost, and the rest is cut to whole alignment units.
    free_ = size > lost ? (size - lost) / kAlignment * kAlignment : 0;
}

std::optional<std::uintptr_t> RestorationPool::allocate(std::uint32_t requested) {
    // A request for 0 bytes still takes one unit, so it gets an address of its own.
    const std::uint64_t size = roundUp(requested == 0 ? 1 : requested, kAlignment);
    if (size <= free_ && count_ < kMaxEntries) {
        const std::uintptr_t address = base_ + static_cast<std::uintptr_t>(used_);
        used_ += size;
        free_ -= size;
        entries_[static_cast<std::size_t>(count_++)] = {address, size};
        return address;
    }
    // Too big for the free tail (or no entry left): reuse a released entry that is large enough.
    std::uint64_t offset = 0;
    for (int i = 0; i < count_; ++i) {
        Entry& entry = entries_[static_cast<std::size_t>(i)];
        if (entry.address == 0 && entry.size >= size) {
            // The entry keeps its full size even for a smaller request; shrinking it would shift
            // the computed place of every entry after it.
            entry.address = base_ + static_cast<std::uintptr_t>(offset);
            return entry.address;
        }
        offset += entry.size;
    }
    return std::nullopt;
}

bool RestorationPool::release(std::uintptr_t address) {
    if (address == 0) return false;
    bool found = false;
    for (int i = 0; i < count_; ++i) {
        Entry& entry = entries_[static_cast<std::size_t>(i)];
        if (entry.address != address) continue;
        if (i == count_ - 1) {
            // The last entry borders the tail and can rejoin it at once. Its size becomes 0 so
            // that the sum of sizes still matches used_. An entry further in keeps its size and
            // waits for reuse.
            used_ -= entry.size;
            free_ += entry.size;
            entry.size = 0;
        }
        entry.address = 0;
        found = true;
        break;
    }
    if (!found) return false;
    bool anyHeld = false;
    for (int i = 0; i < count_; ++i) anyHeld = anyHeld || entries_[static_cast<std::size_t>(i)].address != 0;
    if (!anyHeld) {
        // The last entry released above already has size 0, so nothing is added to the tail twice.
        for (int i = 0; i < count_; ++i) {
            free_ += entries_[static_cast<std::size_t>(i)].size;
            entries_[static_cast<std::size_t>(i)].size = 0;
        }
        used_ = 0;
    }
    return true;
}

// Only reports what could be granted; nothing is set aside until allocate is called.
std::optional<std::uint32_t> RestorationPool::query(std::uint32_t minimum, std::uint32_t preferred,
                                                    std::uint32_t maximum) {
    lastMinimum_ = minimum;
    lastPreferred_ = preferred;
    if (free_ >= maximum) return maximum;
    if (free_ >= preferred) return preferred;
    if (free_ < minimum) return std::nullopt;
    // Keep a reserve back when there is room for it, but never grant below the minimum.
    const std::uint64_t spare = free_ > kReserve ? free_ - kReserve : 0;
    // The tail is smaller than the preferred size here, so the result fits 32 bits.
    return static_cast<std::uint32_t>(spare > minimum ? spare : minimum);
}

} // namespace pexora::scanlib
