// The storages an image buffer can live in, as a table for tests that run over every one.
#pragma once

#include <atomic>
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

// No image may lie in memory: the heap and mappings refuse every size, so scans go to a
// temporary file and the sharpening's work planes cannot be had.
inline ImageStorageSettings withoutMemory(ImageStorageSettings s = {}) {
    s.memoryLimit = 1;
    return s;
}

// No temporary file can be made: the temporary folder does not exist.
inline ImageStorageSettings withoutTemporaryFiles(ImageStorageSettings s = {}) {
    s.temporaryFolder = "/nonexistent/pexora-no-temporary-folder";
    return s;
}

// A disk that takes the temporary file but no byte written to it while it is full (from the
// start, or from when the test fills it).
class FullDisk final : public TemporaryFileIo {
public:
    explicit FullDisk(bool fullNow = true) : full(fullNow) {}
    bool WriteAt(int fd, const std::uint8_t* data, std::uint64_t length, std::uint64_t offset) override {
        return !full && TemporaryFileIo::WriteAt(fd, data, length, offset);
    }
    std::atomic<bool> full;
};

inline ImageStorageSettings onFullDisk(FullDisk& disk, ImageStorageSettings s = {}) {
    s.fileIo = &disk;
    return s;
}

} // namespace pexora::core::fixtures
