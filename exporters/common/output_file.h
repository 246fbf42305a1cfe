// The file an export writes: a temporary file beside the target, renamed over it only when the
// export succeeds, so a refused, cancelled or failed export leaves what was at the path intact.
// Writes are gathered into large blocks: a writer may hand over one row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pexora::exporters {

class OutputFile {
public:
    // Creates the temporary file in the folder of `path`; nothing when that is impossible.
    static std::optional<OutputFile> create(const char* path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless committed

    // Writes n bytes at the current position; false once anything has failed.
    bool write(const void* data, std::size_t n);
    // Reads up to n bytes at the current position; the count read, or -1.
    std::int64_t read(void* data, std::size_t n);
    void seek(std::uint64_t position) { position_ = position; }
    std::uint64_t position() const { return position_; }
    std::uint64_t size() const { return size_; }
    bool failed() const { return failed_; }

    // Writes what is gathered; false when any write has failed.
    bool flush();

    // Writes what is gathered, closes the file and puts it in place of `path`. On failure the
    // temporary file is removed.
    bool commit();

private:
    static constexpr std::size_t kBlock = 4u << 20;

    OutputFile(std::string target, std::string temp, int fd)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
    bool writeAt(const std::uint8_t* data, std::size_t n, std::uint64_t offset);
    void discard();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    std::vector<std::uint8_t> pending_; // bytes for the file from pendingStart_ on
    std::uint64_t pendingStart_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

} // namespace pexora::exporters
