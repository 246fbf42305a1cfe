// The two large-image storages of an image buffer: a page-file mapping (a memfd; its descriptor
// is the mapping handle a plug-in maps itself) and an unlinked temporary file (a descriptor read
// and written only with pread/pwrite, since a plug-in reads the same descriptor). Both hand out
// pointers through a window, so that images larger than the address space stay reachable row by
// row; a pointer stays valid until the next access to the same store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/file_mapping.h"

namespace pexora::core {

// The file operations of the temporary-file store, so that tests can stand in a full disk.
class TemporaryFileIo {
public:
    virtual ~TemporaryFileIo() = default;
    // Gives the new file its length, with the disk space reserved where the file system can.
    virtual bool SetLength(int fd, std::uint64_t size);
    // All length bytes at offset, or false.
    virtual bool ReadAt(int fd, std::uint8_t* data, std::uint64_t length, std::uint64_t offset);
    virtual bool WriteAt(int fd, const std::uint8_t* data, std::uint64_t length, std::uint64_t offset);
};

// How the stores lay out their windows and what they may take. One set is in force for the
// process; tests install their own for a scope.
struct ImageStorageSettings {
    std::uint64_t fileWindowGranularity = 4096;
    // 256 x the usual 64 KB allocation granularity.
    std::uint64_t mappingWindowGranularity = 256 * 65536;
    // A mapping is viewed whole while it is smaller than three times this; 0: the machine's memory.
    std::uint64_t physicalMemory = 0;
    // The most an image in memory (the heap or a mapping) may take; 0: what the machine can
    // still hold, its available memory and free swap.
    std::uint64_t memoryLimit = 0;
    // Where temporary files go; empty: the system's temporary folder.
    std::filesystem::path temporaryFolder;
    // The temporary-file store's file operations; null: the system's.
    TemporaryFileIo* fileIo = nullptr;
};

const ImageStorageSettings& CurrentImageStorageSettings();
// What an image in memory may take under the settings in force.
std::uint64_t ImageMemoryLimit();

// Puts a settings record in force until the scope ends (then the previous one again).
class ScopedImageStorageSettings {
public:
    explicit ScopedImageStorageSettings(const ImageStorageSettings& settings);
    ~ScopedImageStorageSettings();
    ScopedImageStorageSettings(const ScopedImageStorageSettings&) = delete;
    ScopedImageStorageSettings& operator=(const ScopedImageStorageSettings&) = delete;

private:
    ImageStorageSettings settings_;
    const ImageStorageSettings* previous_;
};

class ImageStore {
public:
    virtual ~ImageStore() = default;
    // length bytes at byte offset of the image, or null (also when the range leaves the store).
    virtual std::uint8_t* Access(std::uint64_t offset, std::uint64_t length) = 0;
    virtual std::uint64_t GetSize() const = 0;
};

// A temporary file "Raw…" in the temporary folder, unlinked at once, its disk space reserved when
// it is made, with a window of whole granules that is written back whenever it moves. A window
// that cannot be written back stays, so its bytes are never lost behind a failure.
class CTempFileStore final : public ImageStore {
public:
    CTempFileStore() = default;
    ~CTempFileStore() override { Close(true); }
    CTempFileStore(const CTempFileStore&) = delete;
    CTempFileStore& operator=(const CTempFileStore&) = delete;

    bool Create(std::uint64_t size);
    // The file has no name once created, so it always goes with its descriptor.
    void Close(bool deleteFile = true);
    // Writes straight to the file, after writing back and dropping the window; false, the window
    // kept, when the window cannot be written back.
    bool Write(std::uint64_t offset, const std::uint8_t* data, std::uint64_t length);
    std::uint8_t* Access(std::uint64_t offset, std::uint64_t length) override;
    // Writes the window back (keeping it) and gives the descriptor; -1 when no file is open or
    // the window cannot be written back (the file would not hold the picture).
    int GetFile();
    std::uint64_t GetSize() const override { return size_; }
    bool IsOpen() const { return static_cast<bool>(fd_); }

    // The current window, for tests of the windowing: start (-1 = none) and length.
    std::int64_t WindowStart() const { return windowStart_; }
    std::uint64_t WindowLength() const { return windowLength_; }

private:
    bool WriteBack();

    TemporaryFileIo* io_ = nullptr;
    platform::UniqueFd fd_;
    std::uint64_t size_ = 0;
    std::uint64_t granularity_ = 4096;
    std::uint64_t windowLength_ = 0;
    std::int64_t windowStart_ = -1;
    std::unique_ptr<std::uint8_t[]> window_;
    std::uint64_t windowCapacity_ = 0;
};

// An anonymous memory mapping (memfd), viewed whole when it is small enough for the machine,
// else through windows of mappingWindowGranularity. Its pages are zero until written, and a size
// beyond what the machine can hold is refused when it is made.
class CMappedStore final : public ImageStore {
public:
    CMappedStore() = default;
    explicit CMappedStore(std::uint64_t size) { Create(size); }
    ~CMappedStore() override { Close(); }
    CMappedStore(const CMappedStore&) = delete;
    CMappedStore& operator=(const CMappedStore&) = delete;

    bool Create(std::uint64_t size);
    void Close();
    std::uint8_t* Access(std::uint64_t offset, std::uint64_t length) override;
    std::uint64_t GetSize() const override { return size_; }
    // The memfd; -1 when none is open.
    int GetMappingHandle() const { return mapping_.fd(); }
    bool IsOpen() const { return static_cast<bool>(mapping_); }
    bool HasWholeView() const { return static_cast<bool>(whole_); }

    std::int64_t WindowStart() const { return windowStart_; }
    std::uint64_t WindowLength() const { return windowLength_; }

private:
    platform::PageFileMapping mapping_;
    std::uint64_t size_ = 0;
    std::uint64_t granularity_ = 0;
    platform::MappedView whole_;
    platform::MappedView window_;
    std::int64_t windowStart_ = -1;
    std::uint64_t windowLength_ = 0;
};

} // namespace pexora::core
