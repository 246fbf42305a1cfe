// Field-by-field reading and writing of little- and big-endian data. Every file format, device
// command block and page goes through these, never through a memcpy of a struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace pexora::bytes {

enum class Endian { Little, Big };

// Reads from a borrowed buffer. A read past the end yields zero, sets failed() and stays failed,
// so a parser can read a whole record and check once.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data, Endian endian = Endian::Little)
        : data_(data), endian_(endian) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }

    // Copies n bytes into out; on a short read copies nothing and fails.
    bool raw(std::span<std::uint8_t> out) {
        if (!has(out.size())) return fail();
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = data_[pos_ + i];
        pos_ += out.size();
        return true;
    }
    std::vector<std::uint8_t> raw(std::size_t n) {
        std::vector<std::uint8_t> out;
        if (!has(n)) { fail(); return out; }
        out.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                   data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return out;
    }
    // A fixed-size text field: bytes up to the first NUL.
    std::string fixedString(std::size_t n) {
        auto bytes = raw(n);
        std::string s(bytes.begin(), bytes.end());
        if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
        return s;
    }
    bool skip(std::size_t n) {
        if (!has(n)) return fail();
        pos_ += n;
        return true;
    }
    bool seek(std::size_t pos) {
        if (pos > data_.size()) return fail();
        pos_ = pos;
        return true;
    }

    void setEndian(Endian e) { endian_ = e; }
    Endian endian() const { return endian_; }
    bool has(std::size_t n) const { return !failed_ && n <= data_.size() - pos_; }
    bool failed() const { return failed_; }
    bool ok() const { return !failed_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    std::size_t size() const { return data_.size(); }

private:
    bool fail() { failed_ = true; return false; }
    std::uint64_t take(std::size_t n) {
        if (!has(n)) { fail(); return 0; }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t b = data_[pos_ + i];
            v |= endian_ == Endian::Little ? b << (8 * i) : b << (8 * (n - 1 - i));
        }
        pos_ += n;
        return v;
    }

    std::span<const std::uint8_t> data_;
    Endian endian_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Appends to a growing buffer, or patches bytes already written (sizes known only at the end).
class Writer {
public:
    explicit Writer(Endian endian = Endian::Little) : endian_(endian) {}

    void u8(std::uint8_t v) { put(v, 1); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void raw(std::span<const std::uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    // A fixed-size text field: the text cut to at most n bytes without splitting a character,
    // padded with NULs.
    void fixedString(std::string_view s, std::size_t n) {
        s = utf8::cutToBytes(s, n);
        for (std::size_t i = 0; i < n; ++i) out_.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    void alignTo(std::size_t multiple) {
        while (out_.size() % multiple) out_.push_back(0);
    }

    // Overwrites an already written field at offset; throws std::out_of_range, changing nothing,
    // when the field does not lie inside the buffer.
    void patchU16(std::size_t offset, std::uint16_t v) { patch(offset, v, 2); }
    void patchU32(std::size_t offset, std::uint32_t v) { patch(offset, v, 4); }

    void setEndian(Endian e) { endian_ = e; }
    std::size_t size() const { return out_.size(); }
    const std::vector<std::uint8_t>& data() const { return out_; }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    void put(std::uint64_t v, std::size_t n) {
        out_.resize(out_.size() + n);
        patch(out_.size() - n, v, n);
    }
    void patch(std::size_t offset, std::uint64_t v, std::size_t n) {
        // Checked as a whole first, so that a bad patch changes nothing.
        if (offset > out_.size() || n > out_.size() - offset) throw std::out_of_range("bytes::Writer patch");
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t shift = endian_ == Endian::Little ? 8 * i : 8 * (n - 1 - i);
            out_[offset + i] = static_cast<std::uint8_t>(v >> shift);
        }
    }

    std::vector<std::uint8_t> out_;
    Endian endian_;
};

} // namespace pexora::bytes
