// Two field kinds of the programs' record files: a 32-bit integer stored most significant byte
// first whatever the rest of the file uses, and a counted string of a fixed width (one length
// byte, then `maximum` bytes of UTF-8 text padded with zeros). The scan-info caches store the job
// name of a frame as a counted string of 255; the index-image file is made of both kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace pexora::core {

// Reverses the four bytes in place.
void SwapBytes32(std::uint32_t* value);

class CBigEndianInt32Field {
public:
    static constexpr std::size_t kSize = 4;

    explicit CBigEndianInt32Field(std::int32_t initial = 0) : value(initial) {}
    virtual ~CBigEndianInt32Field() = default;

    CBigEndianInt32Field& SetValue(std::int32_t v) {
        value = v;
        return *this;
    }
    std::int32_t* GetValuePtr() { return &value; }

    // Four bytes, most significant first, whatever byte order the reader is set to; false (the
    // value unchanged) when fewer than four bytes are left.
    bool Read(bytes::Reader& in);
    // Most significant byte first, whatever byte order the writer is set to.
    void Write(bytes::Writer& out) const;

    std::int32_t value = 0;
};

class CCountedStringField {
public:
    // The widest field a length byte can count.
    static constexpr std::int16_t kLargestMaximum = 255;

    // maximum is limited to 0-255.
    explicit CCountedStringField(std::int16_t maximum, std::string_view initial = {});
    virtual ~CCountedStringField() = default;

    void Assign(std::string_view value) { text.assign(value); }
    // Bytes the field takes in a file: the length byte and maximum bytes of text.
    std::size_t FieldSize() const { return static_cast<std::size_t>(maximum) + 1; }
    // The text as it is stored: at most maximum bytes, cut before a character that would not fit.
    std::string_view StoredText() const;

    // Reads the whole field. A length byte k of 0 leaves the text as it was; otherwise the text
    // becomes the first min(k, maximum) bytes, less an incomplete character at their end, with any
    // other byte that is no UTF-8 read as U+FFFD (as far as the field holds). False, the text
    // unchanged, when fewer than FieldSize() bytes are left.
    bool Read(bytes::Reader& in);
    // The length byte, then exactly maximum bytes: StoredText() and zeros.
    void Write(bytes::Writer& out) const;

    std::string text;
    std::int16_t maximum;
};

} // namespace pexora::core
