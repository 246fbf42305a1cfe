/*
 * Wraps Linux descriptors, shared memory, mapped views and temporary files in owning types, and
 * builds atomic file replacement on top of them. Failures come back as empty objects, false or -1,
 * so callers must test the result. AtomicFileWriter creates a TemporaryFile beside the target,
 * collects all writes there and renames it over the target in commit(). Until that rename the
 * target is untouched, and a writer destroyed without a commit removes its temporary file. The
 * writeFile functions at the end each run this sequence once.
 */
#include "platform/file_mapping.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pexora::platform {

namespace fs = std::filesystem;

// Closes the old descriptor before taking the new one, so fd must not be the one already held.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

UniqueFd UniqueFd::duplicate() const { return duplicateFd(fd_); }

UniqueFd duplicateFd(int fd) {
    if (fd < 0) return UniqueFd{};
    // Sets close-on-exec in the same step as the copy, so a fork and exec in another thread cannot
    // inherit the descriptor. The duplicate shares its file offset with the original. On failure
    // fcntl gives -1, which counts as holding nothing.
    return UniqueFd{::fcntl(fd, F_DUPFD_CLOEXEC, 0)};
}

std::int64_t fileSize(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
    return st.st_size;
}

// Only ever enlarges: asking for 4096 bytes on a file of 8192 succeeds and changes nothing. Added
// bytes read as zero.
bool growFile(int fd, std::uint64_t size) {
    std::int64_t current = fileSize(fd);
    // off_t is signed, so a larger size would turn negative in the cast below.
    if (current < 0 || size > static_cast<std::uint64_t>(INT64_MAX)) return false;
    if (static_cast<std::uint64_t>(current) >= size) return true;
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// ---- page-file mappings ---------------------------------------------------------------------

PageFileMapping PageFileMapping::create(std::uint64_t size, std::string_view name) {
    PageFileMapping mapping;
    std::string label(name.empty() ? "pexora-mapping" : name);
    // The label serves debugging only, as it appears in /proc. Two mappings created with the same
    // name are separate memory.
    UniqueFd fd{::memfd_create(label.c_str(), MFD_CLOEXEC)};
    if (!fd) return mapping;
    if (size > static_cast<std::uint64_t>(INT64_MAX) || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
        return mapping;
    // The descriptor is handed over only once the size is set, so a mapping that holds one has its
    // full size.
    mapping.fd_ = std::move(fd);
    mapping.size_ = size;
    return mapping;
}

// ---- views ----------------------------------------------------------------------------------

MappedView::~MappedView() { unmap(); }

// The source is emptied so that its destructor does not unmap memory that now belongs to this
// object.
MappedView::MappedView(MappedView&& other) noexcept
    : base_(other.base_), baseLength_(other.baseLength_), data_(other.data_), size_(other.size_) {
    other.base_ = nullptr;
    other.data_ = nullptr;
    other.baseLength_ = other.size_ = 0;
}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
    if (this != &other) {
        unmap();
        base_ = other.base_;
        baseLength_ = other.baseLength_;
        data_ = other.data_;
        size_ = other.size_;
        other.base_ = nullptr;
        other.data_ = nullptr;
        other.baseLength_ = other.size_ = 0;
    }
    return *this;
}

// munmap needs the page-aligned start and full length, so base_ is used here rather than data_,
// which may point inside a page. Clearing the fields makes a second call harmless.
void MappedView::unmap() {
    if (base_) ::munmap(base_, baseLength_);
    base_ = nullptr;
    data_ = nullptr;
    baseLength_ = size_ = 0;
}

// Maps a byte range that may start anywhere in the file; size 0 means up to the end. The range
// must lie within the file, since touching pages past its end raises SIGBUS. An empty range gives
// an empty view. The view stays valid after fd is closed.
MappedView MappedView::map(int fd, std::uint64_t offset, std::size_t size, MapAccess access) {
    MappedView view;
    std::int64_t fileBytes = fileSize(fd);
    if (fileBytes < 0) return view;
    auto total = static_cast<std::uint64_t>(fileBytes);
    if (offset > total) return view;
    if (size == 0) size = static_cast<std::size_t>(total - offset);
    // Compares with the remaining length because offset + size could overflow.
    if (size == 0 || size > total - offset) return view;

    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // mmap takes only page-aligned offsets, so mapping starts earlier and data_ skips the lead.
    // With 4096-byte pages, offset 5000 and size 100 give an aligned offset of 4096, a lead of 904
    // and a length of 1004.
    const std::uint64_t alignedOffset = offset - offset % page;
    const std::size_t lead = static_cast<std::size_t>(offset - alignedOffset);
    const std::size_t length = lead + size;
    const int protection = access == MapAccess::ReadWrite ? PROT_READ | PROT_WRITE : PROT_READ;
    void* base = ::mmap(nullptr, length, protection, MAP_SHARED, fd, static_cast<off_t>(alignedOffset));
    if (base == MAP_FAILED) return view;
    view.base_ = base;
    view.baseLength_ = length;
    view.data_ = static_cast<std::uint8_t*>(base) + lead;
    view.size_ = size;
    return view;
}

// Waits until the changes are written out. It covers the whole mapping because msync needs a
// page-aligned address. An empty view returns false.
bool MappedView::flush() const {
    return base_ && ::msync(base_, baseLength_, MS_SYNC) == 0;
}

// ---- temporary files ------------------------------------------------------------------------

TemporaryFile::~TemporaryFile() { discard(); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), keep_(other.keep_) {
    // A moved-from path has unspecified content, so it is cleared explicitly; otherwise the source
    // could delete the file on destruction.
    other.path_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::move(other.fd_);
        path_ = std::move(other.path_);
        keep_ = other.keep_;
        other.path_.clear();
    }
    return *this;
}

// Deletes the file unless it is marked to be kept. The empty path afterwards marks that there is
// nothing left to delete.
void TemporaryFile::discard() {
    fd_.reset();
    if (!path_.empty() && !keep_) ::unlink(path_.c_str());
    path_.clear();
}

TemporaryFile TemporaryFile::create(const fs::path& folder, std::string_view prefix) {
    TemporaryFile file;
    std::error_code ec;
    fs::path dir = folder.empty() ? fs::temp_directory_path(ec) : folder;
    if (ec) return file;
    std::string pattern = (dir / (std::string(prefix) + "XXXXXX")).string();
    // mkostemp overwrites the six X characters with the name it chose, so it needs a writable
    // buffer ending in a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return file;
    file.fd_.reset(fd);
    file.path_ = name.data();
    return file;
}

// ---- atomic replacement ---------------------------------------------------------------------

namespace {

// The process's file-creation mask, read without changing it (umask() would race other threads).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Skips the six characters of "Umask:"; strtoul passes over the blank after it and reads
        // octal, so "0022" gives 022. That same value is the fallback when the line is absent.
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

// write() may take fewer bytes than asked or be interrupted by a signal, so it loops until all are
// out. On false, part of the data may already be in the file.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A rename changes the folder, not the file, so the folder needs its own sync for the new name to
// survive a power loss. The outcome is not reported: commit() returns true either way.
void syncFolder(const fs::path& folder) {
    UniqueFd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir) ::fsync(dir.get());
}

} // namespace

// Recognises the names AtomicFileWriter gives its temporary files: a dot, the target's name, a dot
// and six letters or digits, as in ".a.txt.Ab12Cd". The shortest has nine characters. Only the
// shape is tested, so ".config.backup" matches too. Keep this in step with the prefix built in the
// constructor.
bool isAtomicWriteLeftover(std::string_view name) {
    constexpr std::size_t kRandom = 6;   // what mkostemp puts in place of XXXXXX
    if (name.size() < 3 + kRandom || name.front() != '.' || name[name.size() - kRandom - 1] != '.') return false;
    for (const char c : name.substr(name.size() - kRandom))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

AtomicFileWriter::AtomicFileWriter(fs::path target, Durability durability)
    : target_(std::move(target)), durability_(durability) {
    fs::path folder = target_.parent_path();
    // The temporary file must share the target's folder because rename() cannot cross file
    // systems. An empty folder is replaced by "." since create() would take it to mean the
    // system's temporary folder.
    temp_ = TemporaryFile::create(folder.empty() ? fs::path(".") : folder, "." + target_.filename().string() + ".");
    if (!temp_) return;
    // A replaced file keeps its permissions; a new one gets the usual ones.
    struct stat st {};
    // mkostemp creates files with mode 0600, so the mode has to be set explicitly. For a new file
    // and a mask of 022 the result is 0644.
    mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    ok_ = ::fchmod(temp_.fd(), mode) == 0;
}

AtomicFileWriter::~AtomicFileWriter() = default; // an uncommitted temporary file is removed

bool AtomicFileWriter::write(std::span<const std::uint8_t> data) {
    // A failure sticks: later writes are skipped and commit() refuses, so a gap in the data can
    // never reach the target.
    if (ok_ && !committed_) ok_ = writeAll(temp_.fd(), data.data(), data.size());
    return ok_;
}

bool AtomicFileWriter::write(std::string_view text) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool AtomicFileWriter::commit() {
    if (!ok_ || committed_) return false;
    const bool synced = durability_ == Durability::Synced;
    // The data is synced before the rename; in the other order a crash could leave the target's
    // name on incomplete content. A failure of either step is final for this writer, and its
    // destructor removes the temporary file.
    if ((synced && ::fsync(temp_.fd()) != 0) || ::rename(temp_.path().c_str(), target_.c_str()) != 0) {
        ok_ = false;
        return false;
    }
    temp_.keep(); // it now is the target
    committed_ = true;
    if (synced) syncFolder(target_.parent_path());
    return true;
}

bool writeFileAtomically(const fs::path& file, std::span<const std::uint8_t> data, Durability durability) {
    AtomicFileWriter writer(file, durability);
    return writer.write(data) && writer.commit();
}

bool writeFileAtomically(const fs::path& file, std::string_view text) {
    AtomicFileWriter writer(file);
    return writer.write(text) && writer.commit();
}

// Replaces the first head.size() bytes and keeps the rest: for a file of 100 bytes and a head of
// 16, the 84 bytes from offset 16 are copied behind the new head. A file that is missing or no
// longer than head becomes head alone.
bool writeFileHeadAtomically(const fs::path& file, std::span<const std::uint8_t> head) {
    AtomicFileWriter writer(file);
    if (!writer.write(head)) return false;
    std::error_code error;
    const auto existing = fs::file_size(file, error);
    if (!error && existing > head.size()) {
        // The old content can still be read here because the new head has gone only to the
        // temporary file.
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> tail(static_cast<std::size_t>(existing - head.size()));
        in.seekg(static_cast<std::streamoff>(head.size()));
        in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
        // A tail that cannot be read whole is not thrown away: the old file stays as it was.
        if (!in || in.gcount() != static_cast<std::streamsize>(tail.size())) return false;
        if (!writer.write(tail)) return false;
    }
    return writer.commit();
}

} // namespace pexora::platform
