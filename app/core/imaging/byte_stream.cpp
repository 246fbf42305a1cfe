/*
 * Moves bytes between callers and either a growing memory buffer or a C file handle, from a
 * current position that reads and writes advance. The memory stream keeps its position within the
 * buffer, so the sizes it subtracts cannot wrap. The file stream remembers a failed write for
 * good, so a caller may write many pieces and check only the result of Close.
 */
#include "app/core/imaging/byte_stream.h"

#include <algorithm>

namespace pexora::core {

std::size_t MemoryStream::Read(std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), data_.size() - pos_);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
    pos_ += n;
    return n;
}

bool MemoryStream::Write(std::span<const std::uint8_t> data) {
    if (pos_ + data.size() > data_.size()) data_.resize(pos_ + data.size());
    std::copy(data.begin(), data.end(), data_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ += data.size();
    return true;
}

bool MemoryStream::Seek(std::uint64_t position) {
    // Refuses a position past the end and stays where it was.
    if (position > data_.size()) return false;
    pos_ = static_cast<std::size_t>(position);
    return true;
}

FileStream::FileStream(const std::filesystem::path& path, Mode mode)
    : file_(std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "wb")) {}

FileStream::~FileStream() { Close(); }

bool FileStream::Close() {
    if (!file_) return !failed_;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

std::size_t FileStream::Read(std::span<std::uint8_t> out) {
    return file_ ? std::fread(out.data(), 1, out.size(), file_) : 0;
}

bool FileStream::Write(std::span<const std::uint8_t> data) {
    if (!file_ || std::fwrite(data.data(), 1, data.size(), file_) != data.size()) failed_ = true;
    return !failed_;
}

std::uint64_t FileStream::Position() const {
    const long at = file_ ? std::ftell(file_) : -1;
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

bool FileStream::Seek(std::uint64_t position) {
    return file_ && std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
}

std::uint64_t FileStream::Remaining() const {
    if (!file_) return 0;
    const long at = std::ftell(file_);
    // The length is found by moving to the end, so the old position must be restored or the next
    // read would start there.
    if (at < 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file_);
    std::fseek(file_, at, SEEK_SET);
    return end > at ? static_cast<std::uint64_t>(end - at) : 0;
}

} // namespace pexora::core
