/*
 * Stores an image outside the heap and lends out byte ranges of it through a movable window. Each
 * store reads the settings in force when it is created; Access then widens a request to whole
 * granules and reuses the current window if it matches, or else moves it. The temporary file's
 * window is a heap copy that has to be written back before it moves, while the mapping's window is
 * a view of the mapping itself. The settings pointer is atomic, but the window state of a store
 * has no lock, so threads must not share a windowed store without one.
 */
#include "app/core/image/image_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>

namespace pexora::core {
namespace {

const ImageStorageSettings kDefaultSettings{};
// Holds a bare pointer, so the record it points to must outlive its time in force.
std::atomic<const ImageStorageSettings*> gSettings{&kDefaultSettings};

// Gives 0 when the system does not report the figures; the mapped store then uses a window instead
// of a whole view.
std::uint64_t machineMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

// MemAvailable and SwapFree of /proc/meminfo: what the machine can still give without taking it
// from someone else. 0 when it cannot be read.
std::uint64_t machineHoldable() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0, total = 0;
    std::string unit;
    bool found = false;
    while (meminfo >> key >> value) {
        // Takes the rest of the line, so that the unit is not read as the next key. Lines without
        // a unit pass the same way.
        std::getline(meminfo, unit);
        if (key == "MemAvailable:" || key == "SwapFree:") {
            // The values are in units of 1024 bytes.
            total += value * 1024;
            found = true;
        }
    }
    return found ? total : 0;
}

TemporaryFileIo& systemFileIo() {
    static TemporaryFileIo io;
    return io;
}

// Written without offset + length, which could wrap. With size 100, offset 90 and length 20 the
// test is 20 <= 10, so it fails; an empty range at the very end passes.
bool rangeInside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// With a granule of 4096, 5000 becomes 8192, while 0 and 4096 stay as they are. The granule must
// not be 0, which both Create methods ensure.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t granule) { return (value + granule - 1) / granule * granule; }

// Moves all length bytes with pread or pwrite, whatever the calls take at a time.
template <typename Transfer, typename Byte>
bool transferAll(Transfer transfer, int fd, Byte* data, std::uint64_t length, std::uint64_t offset) {
    while (length > 0) {
        // One call may move fewer bytes than asked, so the loop goes on from where it stopped. A
        // result of 0, such as the end of the file on reading, counts as failure and prevents an
        // endless loop.
        const ssize_t n = transfer(fd, data, length, static_cast<off_t>(offset));
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::uint64_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool preadAll(int fd, std::uint8_t* data, std::uint64_t length, std::uint64_t offset) {
    return transferAll(::pread, fd, data, length, offset);
}

bool pwriteAll(int fd, const std::uint8_t* data, std::uint64_t length, std::uint64_t offset) {
    return transferAll(::pwrite, fd, data, length, offset);
}

} // namespace

bool TemporaryFileIo::SetLength(int fd, std::uint64_t size) {
    // off_t is signed, so a larger size would turn negative in the cast.
    if (size > static_cast<std::uint64_t>(INT64_MAX)) return false;
    // Reserved, so that a full disk refuses the file now rather than a write of the scan later.
    if (::fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0) return true;
    // Only a missing fallocate leads on to ftruncate, which sets the length without reserving
    // space. Other errors, a full disk among them, are final.
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool TemporaryFileIo::ReadAt(int fd, std::uint8_t* data, std::uint64_t length, std::uint64_t offset) {
    return preadAll(fd, data, length, offset);
}

bool TemporaryFileIo::WriteAt(int fd, const std::uint8_t* data, std::uint64_t length, std::uint64_t offset) {
    return pwriteAll(fd, data, length, offset);
}

const ImageStorageSettings& CurrentImageStorageSettings() { return *gSettings.load(); }

// A configured limit wins; otherwise the machine is measured again on each call, so the answer can
// change between two images. If it cannot be measured, there is no limit.
std::uint64_t ImageMemoryLimit() {
    const std::uint64_t set = CurrentImageStorageSettings().memoryLimit;
    if (set != 0) return set;
    const std::uint64_t holdable = machineHoldable();
    return holdable != 0 ? holdable : UINT64_MAX;
}

// The copy in settings_ is declared before previous_ and is therefore complete before its address
// is put in force.
ScopedImageStorageSettings::ScopedImageStorageSettings(const ImageStorageSettings& settings)
    : settings_(settings), previous_(gSettings.exchange(&settings_)) {}

// Puts back whatever was in force at construction, so overlapping scopes must end in the reverse
// order of their start.
ScopedImageStorageSettings::~ScopedImageStorageSettings() { gSettings.store(previous_); }

// ---- temporary file -------------------------------------------------------------------------

bool CTempFileStore::Create(std::uint64_t size) {
    Close(true);
    const ImageStorageSettings& settings = CurrentImageStorageSettings();
    // At least 1, because Access divides by it. The value is kept for the life of the file, so
    // later settings do not change an open store.
    granularity_ = std::max<std::uint64_t>(1, settings.fileWindowGranularity);
    // Only the pointer is kept, so a caller's file operations must outlive this store.
    io_ = settings.fileIo ? settings.fileIo : &systemFileIo();
    window_.reset(new (std::nothrow) std::uint8_t[granularity_]);
    if (!window_) return false;
    windowCapacity_ = granularity_;
    size_ = size;
    if (size == 0 || size > static_cast<std::uint64_t>(INT64_MAX)) return false;
    std::error_code error;
    std::filesystem::path folder = settings.temporaryFolder;
    if (folder.empty()) folder = std::filesystem::temp_directory_path(error);
    if (error) return false;
    // mkstemp replaces the six X characters in place, which is why the name is a writable string.
    std::string name = (folder / "RawXXXXXX").string();
    platform::UniqueFd fd{::mkstemp(name.data())};
    if (!fd) return false;
    ::unlink(name.c_str());
    if (!io_->SetLength(fd.get(), size)) return false;
    // Taken over only once the file has its full length, so IsOpen implies a usable file. On an
    // earlier return the local descriptor closes and the unlinked file goes with it.
    fd_ = std::move(fd);
    return true;
}

// The window is dropped without being written back, since its contents have no further use once
// the file is gone.
void CTempFileStore::Close(bool /*deleteFile*/) {
    window_.reset();
    windowCapacity_ = 0;
    fd_.reset();
    size_ = 0;
    granularity_ = 4096;
    windowStart_ = -1;
    windowLength_ = 0;
}

// Callers change the window through plain pointers and no record of that is kept, so a loaded
// window is written out whether or not it changed.
bool CTempFileStore::WriteBack() {
    if (windowStart_ < 0 || windowLength_ == 0) return true;
    return io_->WriteAt(fd_.get(), window_.get(), windowLength_, static_cast<std::uint64_t>(windowStart_));
}

std::uint8_t* CTempFileStore::Access(std::uint64_t offset, std::uint64_t length) {
    if (!fd_ || !rangeInside(offset, length, size_)) return nullptr;
    const std::uint64_t start = offset / granularity_ * granularity_;
    const std::uint64_t inner = offset - start;
    // With granules of 4096, offset 10000 and length 3000 give start 8192 and inner 1808; 4808
    // bytes round up to 8192. In a file of 15000 bytes the window ends at the file's end, with
    // 6808.
    const std::uint64_t windowLength = std::min(roundUp(inner + length, granularity_), size_ - start);
    // Start and length must both match; a window of another length is reloaded even if it covers
    // the range.
    if (static_cast<std::int64_t>(start) == windowStart_ && windowLength == windowLength_) return window_.get() + inner;
    if (!WriteBack()) return nullptr;
    // The buffer is replaced only when it is too small, and its old contents are already in the
    // file by now.
    if (windowCapacity_ < windowLength || !window_) {
        window_.reset(new (std::nothrow) std::uint8_t[windowLength]);
        windowCapacity_ = window_ ? windowLength : 0;
        windowStart_ = -1;
        windowLength_ = 0;
        if (!window_) return nullptr;
    }
    if (!io_->ReadAt(fd_.get(), window_.get(), windowLength, start)) {
        // The buffer may be partly overwritten, so it is marked as no window; otherwise the next
        // write-back would put those bytes into the file.
        windowStart_ = -1;
        windowLength_ = 0;
        return nullptr;
    }
    windowStart_ = static_cast<std::int64_t>(start);
    windowLength_ = windowLength;
    return window_.get() + inner;
}

bool CTempFileStore::Write(std::uint64_t offset, const std::uint8_t* data, std::uint64_t length) {
    if (!fd_ || !rangeInside(offset, length, size_) || (length > 0 && !data)) return false;
    // The window may hold changes outside the range being written, so it is saved first. It is
    // then dropped, because a later write-back of its old bytes would undo this write.
    if (!WriteBack()) return false;
    window_.reset();
    windowCapacity_ = 0;
    windowStart_ = -1;
    windowLength_ = 0;
    return io_->WriteAt(fd_.get(), data, length, offset);
}

int CTempFileStore::GetFile() {
    // Later changes through a window pointer reach the file only at the next write-back, so the
    // descriptor has to be asked for after the last change.
    if (!fd_ || !WriteBack()) return platform::kNoHandle;
    return fd_.get();
}

// ---- page-file mapping ----------------------------------------------------------------------

bool CMappedStore::Create(std::uint64_t size) {
    Close();
    const ImageStorageSettings& settings = CurrentImageStorageSettings();
    const std::uint64_t memory = settings.physicalMemory ? settings.physicalMemory : machineMemory();
    granularity_ = std::max<std::uint64_t>(1, settings.mappingWindowGranularity);
    size_ = size;
    if (size == 0 || size > ImageMemoryLimit()) return false;
    mapping_ = platform::PageFileMapping::create(size, "pexora-image");
    if (!mapping_) return false;
    // Dividing the size avoids an overflow in three times the memory. With 4 GB of memory an 11 GB
    // image is viewed whole and a 12 GB one through windows.
    if (memory > size / 3)  // three times the memory exceeds the size
        whole_ = platform::MappedView::map(mapping_.fd(), 0, static_cast<std::size_t>(size), platform::MapAccess::ReadWrite);
    // A failed whole view is not an error, as windows can still serve. Mapping a small first range
    // shows at once whether even that works.
    if (!whole_ && !Access(0, std::min<std::uint64_t>(size, 1024))) {
        Close();
        return false;
    }
    return true;
}

void CMappedStore::Close() {
    whole_ = platform::MappedView{};
    window_ = platform::MappedView{};
    mapping_ = platform::PageFileMapping{};
    size_ = 0;
    windowStart_ = -1;
    windowLength_ = 0;
}

std::uint8_t* CMappedStore::Access(std::uint64_t offset, std::uint64_t length) {
    if (!mapping_ || !rangeInside(offset, length, size_)) return nullptr;
    // This pointer stays good until Close, because a whole view does not move.
    if (whole_) return whole_.data() + offset;
    // With the default granule of 16 MiB, offset 20 MiB gives start 16 MiB and inner 4 MiB.
    const std::uint64_t start = offset / granularity_ * granularity_;
    const std::uint64_t inner = offset - start;
    std::uint64_t windowLength = std::min(roundUp(inner + length, granularity_), size_ - start);
    // An empty range on a granule boundary asks for everything from there to the end, which
    // CImageBuffer::GetBits uses at offset 0. If that boundary is the end itself, the length stays
    // 0 and null is returned.
    if (windowLength == 0) windowLength = size_ - start;
    if (static_cast<std::int64_t>(start) != windowStart_ || windowLength != windowLength_ || !window_) {
        // The old view goes before the new one is mapped, so the two do not take address space
        // together. Its position is cleared too, so that a failed mapping leaves no window on
        // record.
        window_ = platform::MappedView{};
        windowStart_ = -1;
        windowLength_ = 0;
        if (windowLength == 0) return nullptr;
        window_ = platform::MappedView::map(mapping_.fd(), start, static_cast<std::size_t>(windowLength),
                                            platform::MapAccess::ReadWrite);
        if (!window_) return nullptr;
        windowStart_ = static_cast<std::int64_t>(start);
        windowLength_ = windowLength;
    }
    return window_.data() + inner;
}

} // namespace pexora::core
