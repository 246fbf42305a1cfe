// Digests of pictures and fixed noise to make them from, for the tests that keep today's output of
// an image operation so that a faster version can never change a pixel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "app/core/image/image_buffer.h"

namespace pexora::core::fixtures {

// FNV-1a over 64-bit words (the tail byte by byte): quick enough for whole frames in a sanitizer
// build.
struct Digest {
    std::uint64_t value = 0xCBF29CE484222325ull;
    void mix(std::uint64_t word) { value = (value ^ word) * 0x100000001B3ull; }
    void add(std::span<const std::uint8_t> bytes) {
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            mix(word);
        }
        for (; i < bytes.size(); ++i) mix(bytes[i]);
    }
    void add(std::int64_t number) { mix(static_cast<std::uint64_t>(number)); }
};

// Fixed noise: splitmix64, eight bytes a step.
inline std::vector<std::uint8_t> Noise(std::size_t size, std::uint64_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::memcpy(bytes.data() + i, &z, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

inline std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// An image's size and the picture bytes of its rows, from the top (row padding left out).
inline void AddImage(Digest& digest, CImageBuffer& image) {
    digest.add(image.GetWidth());
    digest.add(image.GetHeight());
    const std::size_t pictureBytes = static_cast<std::size_t>(image.GetWidth()) * image.GetBytesPerPixel();
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetRow(y);
        ASSERT_NE(row, nullptr);
        digest.add({row, pictureBytes});
    }
}

} // namespace pexora::core::fixtures
