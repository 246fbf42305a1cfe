/*
 * Creates a temporary file next to the target, gathers writes in memory and renames the file into
 * place on commit. write appends to pending_ while the position continues it; flush and large
 * blocks go through writeAt, which sets failed_ for good on an error. read flushes first so that
 * it sees the gathered bytes. Once failed_ is set, commit removes the temporary file, as the
 * destructor does when there was no commit.
 */
#include "exporters/common/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace pexora::exporters {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // A bare name gives an empty folder, so the temporary file lands in the current directory too.
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<OutputFile> OutputFile::create(const char* path) {
    if (!path || !*path) return std::nullopt;
    const std::string target(path);
    if (target.back() == '/') return std::nullopt;
    // A hidden name in the same folder, so the final rename never crosses file systems.
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.%08x.tmp", static_cast<long>(::getpid()),
                      counter.fetch_add(1), static_cast<unsigned>(entropy()));
        std::string temp = folderOf(target) + "." + fileNameOf(target) + suffix;
        // 0666 and the process umask: the finished file is readable and writable like any new file.
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return OutputFile(target, std::move(temp), fd);
        // Only a name already taken leads to another try, with a new counter value and random
        // number.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_),
      pending_(std::move(other.pending_)), pendingStart_(other.pendingStart_), position_(other.position_),
      size_(other.size_), failed_(other.failed_) {
    // The moved-from object must not close the descriptor or unlink the file, which now belong to
    // this one.
    other.fd_ = -1;
    other.temp_.clear();
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::write(const void* data, std::size_t n) {
    if (failed_) return false;
    // Only a write that continues the gathered bytes joins them.
    const auto* p = static_cast<const std::uint8_t*>(data);
    // After a seek elsewhere the gathered bytes go out first. With pendingStart_ 0 and 100 bytes
    // gathered, a small write at 100 joins them, while one at 8 flushes them and starts a new run
    // at 8.
    if (position_ != pendingStart_ + pending_.size() || n >= kBlock) {
        if (!flush()) return false;
        pendingStart_ = position_;
    }
    if (n >= kBlock) { // a large block goes out as it is
        if (!writeAt(p, n, position_)) return false;
        position_ += n;
        pendingStart_ = position_;
        size_ = std::max(size_, position_);
        return true;
    }
    try {
        if (pending_.capacity() < kBlock) pending_.reserve(kBlock);
        pending_.insert(pending_.end(), p, p + n);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    position_ += n;
    size_ = std::max(size_, position_);
    return pending_.size() < kBlock || flush();
}

std::int64_t OutputFile::read(void* data, std::size_t n) {
    if (!flush()) return -1;
    ssize_t got;
    do {
        got = ::pread(fd_, data, n, static_cast<off_t>(position_));
    } while (got < 0 && errno == EINTR);
    if (got > 0) position_ += static_cast<std::uint64_t>(got);
    return got;
}

bool OutputFile::flush() {
    // writeAt records a failure in failed_; the bytes are dropped either way, and the result comes
    // from that flag.
    if (!pending_.empty()) writeAt(pending_.data(), pending_.size(), pendingStart_);
    pendingStart_ += pending_.size();
    pending_.clear();
    return !failed_;
}

bool OutputFile::writeAt(const std::uint8_t* data, std::size_t n, std::uint64_t offset) {
    std::size_t done = 0;
    while (!failed_ && done < n) {
        const ssize_t w = ::pwrite(fd_, data + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        // A short write just moves done forward; zero or an error other than an interruption fails
        // the file for good.
        if (w <= 0) failed_ = true;
        else done += static_cast<std::size_t>(w);
    }
    return !failed_;
}

bool OutputFile::commit() {
    if (fd_ < 0 || temp_.empty()) return false;
    const bool written = flush();
    // Closed before the rename and checked, because close can report a late write error.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (!written || closed != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        discard();
        return false;
    }
    // With the name forgotten, the destructor has nothing left to unlink.
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

} // namespace pexora::exporters
