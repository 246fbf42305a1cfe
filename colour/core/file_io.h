#pragma once

#include <cstddef>
#include <cstdint>

namespace pexora::colour {

// A file descriptor that closes itself.
class File {
public:
    explicit File(int fd) : fd_(fd) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();
    int fd() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // False on a write error; the descriptor is closed either way.
    bool closeChecked();

private:
    int fd_;
};

// Reads exactly n bytes; false on an error or an early end of file.
bool readFully(int fd, std::uint8_t* out, std::size_t n);

// Writes all n bytes; false on an error.
bool writeFully(int fd, const std::uint8_t* data, std::size_t n);

} // namespace pexora::colour
