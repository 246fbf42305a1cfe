// The streams bitmaps are read from and written to: a file or a memory buffer, read from the
// current position, with a position that can be set back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

namespace pexora::core {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Bytes read, fewer at the end of the stream or on an error.
    virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
    virtual bool Write(std::span<const std::uint8_t> data) = 0;
    virtual std::uint64_t Position() const = 0;
    virtual bool Seek(std::uint64_t position) = 0;
    // Bytes from the current position to the end.
    virtual std::uint64_t Remaining() const = 0;
};

class MemoryStream final : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    std::size_t Read(std::span<std::uint8_t> out) override;
    bool Write(std::span<const std::uint8_t> data) override;
    std::uint64_t Position() const override { return pos_; }
    bool Seek(std::uint64_t position) override;
    std::uint64_t Remaining() const override { return data_.size() - pos_; }
    const std::vector<std::uint8_t>& Data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
};

class FileStream final : public ByteStream {
public:
    enum class Mode { Read, Write };
    FileStream(const std::filesystem::path& path, Mode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    bool IsOpen() const { return file_ != nullptr; }
    // Flushes and closes; false when anything written did not reach the file.
    bool Close();
    std::size_t Read(std::span<std::uint8_t> out) override;
    bool Write(std::span<const std::uint8_t> data) override;
    std::uint64_t Position() const override;
    bool Seek(std::uint64_t position) override;
    std::uint64_t Remaining() const override;

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

} // namespace pexora::core
