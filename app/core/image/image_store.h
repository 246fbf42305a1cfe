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

// How the stores lay out their windows, and storage failures on demand. One set is in force
// for the process; tests install their own for a scope.
struct ImageStorageSettings {
    std::uint64_t fileWindowGranularity = 4096;
    // 256 x the usual 64 KB allocation granularity.
    std::uint64_t mappingWindowGranularity = 256 * 65536;
    // A mapping is viewed whole while it is smaller than three times this; 0: the machine's memory.
    std::uint64_t physicalMemory = 0;
    // Where temporary files go; empty: the system's temporary folder.
    std::filesystem::path temporaryFolder;
    bool failHeap = false;
    bool failMapping = false;
    bool failTemporaryFile = false;
    // The temporary file is made, but no pixel reaches it (a full disk).
    bool failTemporaryFileWrites = false;
};

const ImageStorageSettings& CurrentImageStorageSettings();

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

// A temporary file "Raw…" in the temporary folder, unlinked at once, with a window of whole
// granules that is written back whenever it moves.
class CTempFileStore final : public ImageStore {
public:
    CTempFileStore() = default;
    ~CTempFileStore() override { Close(true); }
    CTempFileStore(const CTempFileStore&) = delete;
    CTempFileStore& operator=(const CTempFileStore&) = delete;

    bool Create(std::uint64_t size);
    // The file has no name once created, so it always goes with its descriptor.
    void Close(bool deleteFile = true);
    // Writes straight to the file, after writing back and dropping the window.
    bool Write(std::uint64_t offset, const std::uint8_t* data, std::uint64_t length);
    std::uint8_t* Access(std::uint64_t offset, std::uint64_t length) override;
    // Writes the window back (keeping it) and gives the descriptor; -1 when no file is open.
    int GetFile();
    std::uint64_t GetSize() const override { return size_; }
    bool IsOpen() const { return static_cast<bool>(fd_); }

    // The current window, for tests of the windowing: start (-1 = none) and length.
    std::int64_t WindowStart() const { return windowStart_; }
    std::uint64_t WindowLength() const { return windowLength_; }

private:
    bool WriteBack();

    platform::UniqueFd fd_;
    std::uint64_t size_ = 0;
    std::uint64_t granularity_ = 4096;
    std::uint64_t windowLength_ = 0;
    std::int64_t windowStart_ = -1;
    std::unique_ptr<std::uint8_t[]> window_;
    std::uint64_t windowCapacity_ = 0;
};

// An anonymous memory mapping (memfd), viewed whole when it is small enough for the machine,
// else through windows of mappingWindowGranularity.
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
