/*
 * Wraps POSIX descriptors and repeats short reads and writes until the whole count is done.
 */
#include "colour/core/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace pexora::colour {

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

bool File::closeChecked() {
    const int fd = fd_;
    // Cleared first, so the destructor does not close the number again after another open may have
    // reused it.
    fd_ = -1;
    return ::close(fd) == 0;
}

bool readFully(int fd, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, out, n);
        // A signal interrupted the call before any data moved; it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the file, which is a failure here because bytes are still owed.
        if (got <= 0) return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeFully(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace pexora::colour
