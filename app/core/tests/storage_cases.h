// The storages an image buffer can live in, as a table for tests that run over every one.
#pragma once

#include <cstdint>

#include "app/core/image/image_buffer.h"

namespace pexora::core::fixtures {

struct StorageCase {
    const char* name;
    ImageStorage storage;
    bool windowed;
};

inline constexpr StorageCase kStorages[] = {
    {"Heap", ImageStorage::Heap, false},
    {"WholeMapping", ImageStorage::Mapping, false},
    {"WindowedMapping", ImageStorage::Mapping, true},
    {"TemporaryFile", ImageStorage::TemporaryFile, true},
};

// Settings that put a windowed case's mappings and files behind windows of `granule` bytes.
inline ImageStorageSettings storageSettings(const StorageCase& c, std::uint64_t granule) {
    ImageStorageSettings s;
    if (c.windowed) {
        s.physicalMemory = 1;  // too little for a whole view
        s.mappingWindowGranularity = granule;
        s.fileWindowGranularity = granule;
    }
    return s;
}

} // namespace pexora::core::fixtures
