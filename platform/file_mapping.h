// File descriptors as handles, page-file mappings, mapping views, temporary files and the atomic
// replacement of a file. A handle that one module hands to another is a file descriptor; -1 means
// "no handle".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace pexora::platform {

inline constexpr int kNoHandle = -1;

// Owns one file descriptor and closes it when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = kNoHandle;
        return fd;
    }
    void reset(int fd = kNoHandle);
    // A second descriptor for the same open file (close-on-exec), e.g. to hand to another module.
    UniqueFd duplicate() const;

private:
    int fd_ = kNoHandle;
};

// A second descriptor (close-on-exec) for the open file behind fd; empty when fd is bad.
UniqueFd duplicateFd(int fd);

// Size in bytes of the file behind fd; -1 when it cannot be asked.
std::int64_t fileSize(int fd);
// Makes the file at least size bytes long (the new bytes read as zeros); never shortens it.
bool growFile(int fd, std::uint64_t size);

// An anonymous read-write mapping backed by memory and swap (the page file), sized once.
class PageFileMapping {
public:
    // An invalid mapping (fd() == -1) when the memory cannot be had; name is only a label.
    static PageFileMapping create(std::uint64_t size, std::string_view name = "pexora-mapping");

    int fd() const { return fd_.get(); }
    explicit operator bool() const { return static_cast<bool>(fd_); }
    std::uint64_t size() const { return size_; }
    int releaseFd() { return fd_.release(); }

private:
    UniqueFd fd_;
    std::uint64_t size_ = 0;
};

enum class MapAccess { Read, ReadWrite };

// A view of bytes [offset, offset + size) of a file or mapping. The offset need not be page
// aligned. A view that reaches past the end of the file is refused (it would fault on access).
class MappedView {
public:
    MappedView() = default;
    ~MappedView();
    MappedView(MappedView&& other) noexcept;
    MappedView& operator=(MappedView&& other) noexcept;
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    // size 0 maps from offset to the end of the file. An empty view when the fd is bad, the
    // range lies outside the file or mmap fails.
    static MappedView map(int fd, std::uint64_t offset, std::size_t size, MapAccess access);

    explicit operator bool() const { return data_ != nullptr; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> bytes() const { return {data_, size_}; }
    // Writes dirty pages of a file-backed view back to the file.
    bool flush() const;

private:
    void unmap();
    void* base_ = nullptr;       // page-aligned start of the mmap
    std::size_t baseLength_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// A file with a unique name created with mkstemp, removed when the object goes unless kept.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // In folder (the system's temporary folder when empty), named prefix + six random characters.
    static TemporaryFile create(const std::filesystem::path& folder = {}, std::string_view prefix = "pexora");

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }
    // Leaves the file in place when the object goes.
    void keep() { keep_ = true; }

private:
    void discard();
    UniqueFd fd_;
    std::filesystem::path path_;
    bool keep_ = false;
};

// Whether a commit waits until the data is on the disk. A file that can be made again (a cache)
// need not: it is still renamed over the target only when written whole, and the caller, often
// the user-interface thread, does not wait for the disk.
enum class Durability { Synced, Unsynced };

// Writes a file so that a failed write never destroys what was there: the data goes to a
// temporary file in the same folder, is flushed to disk (unless Unsynced) and then renamed over
// the target. A file that is dropped without commit() leaves the target untouched.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target, Durability durability = Durability::Synced);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False once any write has failed (or the temporary file could not be made).
    bool ok() const { return ok_; }
    bool write(std::span<const std::uint8_t> data);
    bool write(std::string_view text);
    // Flushes, renames over the target and flushes the folder; false (target untouched) on any failure.
    bool commit();

private:
    std::filesystem::path target_;
    Durability durability_;
    TemporaryFile temp_;
    bool ok_ = false;
    bool committed_ = false;
};

// Whether a file name is that of the temporary file of an AtomicFileWriter (".<target name>."
// and six random characters), left behind when the writer never finished, e.g. after a crash.
bool isAtomicWriteLeftover(std::string_view fileName);

bool writeFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> data,
                         Durability durability = Durability::Synced);
bool writeFileAtomically(const std::filesystem::path& file, std::string_view text);
// Like writeFileAtomically, but an existing file longer than `head` keeps the bytes behind it:
// for fixed-size images at the start of a file whose tail belongs to someone else.
bool writeFileHeadAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> head);

} // namespace pexora::platform
