// Builds ICC profile images byte by byte for tests, including deliberately broken ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "colour/core/signatures.h"
#include "platform/bytes.h"

namespace colour_test {

using Bytes = std::vector<std::uint8_t>;
using pexora::colour::fourCC;

// The four-character code of a text of four characters known only at run time.
inline std::uint32_t code(const std::string& s) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | (i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0x20);
    return v;
}

struct RawTag {
    std::uint32_t signature;
    Bytes data;
};

// A version 2.1 'mntr' RGB/XYZ profile whose tags are laid out in order, 4-byte aligned.
struct ProfileBuilder {
    std::uint32_t version = 0x02100000;
    std::uint32_t deviceClass = fourCC("mntr");
    std::uint32_t colourSpace = fourCC("RGB ");
    std::uint32_t pcs = fourCC("XYZ ");
    std::vector<RawTag> tags;

    Bytes build() const {
        pexora::bytes::Writer w(pexora::bytes::Endian::Big);
        w.u32(0);
        w.u32(fourCC("test"));
        w.u32(version);
        w.u32(deviceClass);
        w.u32(colourSpace);
        w.u32(pcs);
        for (std::uint16_t v : {2020, 5, 6, 7, 8, 9}) w.u16(v);
        w.u32(fourCC("acsp"));
        w.zeros(128 - w.size());
        w.u32(static_cast<std::uint32_t>(tags.size()));
        std::uint32_t offset = static_cast<std::uint32_t>(132 + 12 * tags.size());
        for (const RawTag& t : tags) {
            w.u32(t.signature);
            w.u32(offset);
            w.u32(static_cast<std::uint32_t>(t.data.size()));
            offset += static_cast<std::uint32_t>((t.data.size() + 3) & ~std::size_t(3));
        }
        for (const RawTag& t : tags) {
            w.raw(t.data);
            w.alignTo(4);
        }
        w.patchU32(0, static_cast<std::uint32_t>(w.size()));
        return w.take();
    }
};

inline Bytes be(std::initializer_list<std::uint32_t> words) {
    pexora::bytes::Writer w(pexora::bytes::Endian::Big);
    for (std::uint32_t v : words) w.u32(v);
    return w.take();
}

inline Bytes xyzTag(std::int32_t x, std::int32_t y, std::int32_t z) {
    return be({fourCC("XYZ "), 0, std::uint32_t(x), std::uint32_t(y), std::uint32_t(z)});
}

inline Bytes curveTag(std::vector<std::uint16_t> entries) {
    pexora::bytes::Writer w(pexora::bytes::Endian::Big);
    w.u32(fourCC("curv"));
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(entries.size()));
    for (auto e : entries) w.u16(e);
    return w.take();
}

// The head of a lut tag ('mft2' when wide, else 'mft1') up to its tables, with the identity matrix.
inline void lutHead(pexora::bytes::Writer& w, bool wide, unsigned in, unsigned out, unsigned grid) {
    w.u32(wide ? fourCC("mft2") : fourCC("mft1"));
    w.u32(0);
    w.u8(static_cast<std::uint8_t>(in));
    w.u8(static_cast<std::uint8_t>(out));
    w.u8(static_cast<std::uint8_t>(grid));
    w.u8(0);
    for (int i = 0; i < 9; ++i) w.u32(i % 4 == 0 ? 0x10000 : 0);
}

// A lut tag: 'mft2' with 16-bit values or 'mft1' with 8-bit values; every table value is
// value(i) for the i-th value written.
inline Bytes lutTag(bool wide, unsigned in, unsigned out, unsigned grid, unsigned inEntries = 2,
                    unsigned outEntries = 2) {
    pexora::bytes::Writer w(pexora::bytes::Endian::Big);
    lutHead(w, wide, in, out, grid);
    if (wide) {
        w.u16(static_cast<std::uint16_t>(inEntries));
        w.u16(static_cast<std::uint16_t>(outEntries));
    } else {
        inEntries = outEntries = 256;
    }
    std::size_t clut = out;
    for (unsigned i = 0; i < in; ++i) clut *= grid;
    const std::size_t total = in * inEntries + clut + out * outEntries;
    for (std::size_t i = 0; i < total; ++i) {
        if (wide) w.u16(static_cast<std::uint16_t>(i * 97));
        else w.u8(static_cast<std::uint8_t>(i * 7));
    }
    return w.take();
}

// A folder of this test process, removed when the process ends.
inline const std::filesystem::path& tempDir() {
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("pexora-colour-tests-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Folder folder;
    return folder.path;
}

inline std::filesystem::path writeTemp(const std::string& name, const Bytes& data) {
    auto path = tempDir() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
    return path;
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace colour_test
