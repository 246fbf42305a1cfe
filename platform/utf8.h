// UTF-8 helpers for fixed byte fields and character-counted limits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pexora::utf8 {

// True for a byte that continues a multi-byte sequence.
constexpr bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The longest prefix of s that fits in maxBytes bytes without splitting a character.
inline std::string_view cutToBytes(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    std::size_t n = maxBytes;
    while (n > 0 && isContinuation(static_cast<unsigned char>(s[n]))) --n;
    return s.substr(0, n);
}

// Copies s into a fixed field of fieldSize bytes: at most fieldSize-1 bytes of text, cut at a
// character boundary, then NUL padding. Returns the number of text bytes stored.
inline std::size_t copyToField(std::string_view s, char* field, std::size_t fieldSize) {
    if (fieldSize == 0) return 0;
    auto cut = cutToBytes(s, fieldSize - 1);
    std::size_t i = 0;
    for (; i < cut.size(); ++i) field[i] = cut[i];
    for (std::size_t j = i; j < fieldSize; ++j) field[j] = '\0';
    return cut.size();
}

// Reads a NUL-terminated text from a fixed field, never past its end.
inline std::string fromField(const char* field, std::size_t fieldSize) {
    std::size_t n = 0;
    while (n < fieldSize && field[n] != '\0') ++n;
    return std::string(field, n);
}

// Number of characters (code points) in a UTF-8 text.
inline std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += !isContinuation(c);
    return n;
}

// The first maxChars characters of s.
inline std::string_view firstCharacters(std::string_view s, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isContinuation(static_cast<unsigned char>(s[i]))) {
            if (chars == maxChars) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

} // namespace pexora::utf8
