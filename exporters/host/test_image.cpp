/*
 * Reads PGM and PPM files into a Picture, packs a Picture into the stored rows of a type code, and
 * unpacks such rows into a Picture again. readPnm scales samples to the full 8 or 16 bit range,
 * which the later steps and writePnm take for granted. layOut and appearance are two halves of one
 * format: both take the geometry from layoutOf and indexBits, and a change to bit order, channel
 * order or row order in one must be mirrored in the other.
 */
#include "exporters/host/test_image.h"

#include <fstream>
#include <iterator>

#include "exporters/common/format_codes.h"

namespace pexora::exporters::host {
namespace {

// Reads the next header number, skipping white space and comments.
bool headerNumber(std::istream& in, long& value) {
    // An int, because peek returns EOF as a value outside the range of a byte.
    int c;
    while ((c = in.peek()) != EOF) {
        if (c == '#') {
            std::string line;
            std::getline(in, line);
        } else if (std::isspace(c)) {
            in.get();
        } else {
            break;
        }
    }
    // Extraction stops at the first character after the digits and leaves it in the stream. Text
    // that is no number, or one too large for a long, fails here.
    if (!(in >> value)) return false;
    return value >= 0;
}

// Meaningful for the indexed codes 1, 4 and 8 only; layOut refuses other indexed codes.
int indexBits(std::int32_t code) { return code == 1 ? 1 : code == 4 ? 4 : 8; }

} // namespace

std::optional<Picture> readPnm(const std::filesystem::path& path, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<Picture> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open the input file");
    char magic[2] = {};
    in.read(magic, 2);
    // A file shorter than two bytes leaves zeros in magic and is refused here as well.
    if (magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6')) return fail("not a binary PGM or PPM file");
    long w = 0, h = 0, maxval = 0;
    if (!headerNumber(in, w) || !headerNumber(in, h) || !headerNumber(in, maxval)) return fail("bad header");
    // The scaling below divides by maxval, so zero must not pass. The upper limit keeps a sample
    // within two bytes.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || maxval <= 0 || maxval > 65535) return fail("bad header values");
    // Exactly one byte is dropped, since a first sample of 10 or 32 would look like white space
    // too.
    in.get(); // the single white-space byte before the samples
    Picture p;
    p.width = static_cast<int>(w);
    p.height = static_cast<int>(h);
    p.channels = magic[1] == '6' ? 3 : 1;
    p.bits = maxval > 255 ? 16 : 8;
    const std::size_t count = static_cast<std::size_t>(w) * h * p.channels;
    const std::size_t bytesPerSample = p.bits / 8;
    std::vector<std::uint8_t> raw(count * bytesPerSample);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (static_cast<std::size_t>(in.gcount()) != raw.size()) return fail("the file ends inside the samples");
    p.samples.resize(count);
    const long full = p.bits == 16 ? 65535 : 255;
    for (std::size_t i = 0; i < count; ++i) {
        // Two-byte samples are stored high byte first: 01 02 is 258.
        long v = bytesPerSample == 2 ? (raw[2 * i] << 8 | raw[2 * i + 1]) : raw[i];
        if (v > maxval) return fail("a sample exceeds the maximum value");
        // Scales to the full range, with half of maxval added to round to nearest. With maxval
        // 100, a sample of 50 becomes (12750 + 50) / 100 = 128.
        p.samples[i] = static_cast<std::uint16_t>(maxval == full ? v : (v * full + maxval / 2) / maxval);
    }
    return p;
}

bool writePnm(const std::filesystem::path& path, const Picture& p) {
    std::ofstream out(path, std::ios::binary);
    out << (p.channels == 3 ? "P6" : "P5") << '\n' << p.width << ' ' << p.height << '\n'
        << (p.bits == 16 ? 65535 : 255) << '\n';
    for (auto s : p.samples) {
        if (p.bits == 16) out.put(static_cast<char>(s >> 8));
        out.put(static_cast<char>(s & 0xFF));
    }
    // If the open failed, the writes did nothing and the stream is still in its failed state, so
    // this one test reports it.
    return static_cast<bool>(out);
}

std::optional<StoredImage> layOut(const Picture& p, std::int32_t code, bool bottomUp, int rowAlign,
                                  int extraRowBytes, const std::vector<std::uint8_t>& palette) {
    const auto layout = layoutOf(code);
    if (!layout) return std::nullopt;
    const bool indexed = layout->paletteSize > 0;
    // The sample counts must agree, except that an indexed code takes a grey picture whatever its
    // layout says.
    if (layout->samples != p.channels && !(indexed && p.channels == 1)) return std::nullopt;
    if (indexed && code != 1 && code != 4 && code != 8) return std::nullopt;
    // The loop below writes whole bytes per sample and cannot pack 5-bit ones.
    if (layout->bitsPerSample == 5) return std::nullopt;

    StoredImage img;
    img.code = code;
    img.width = p.width;
    img.height = p.height;
    img.channels = indexed ? 1 : layout->samples;
    img.bitsPerChannel = layout->bitsPerSample;
    img.bottomUp = bottomUp;
    const auto packed = static_cast<int>(packedRowBytes(*layout, p.width));
    const int align = rowAlign > 0 ? rowAlign : 1;
    // Rounds up to the alignment, then adds the extra bytes, which may leave the row unaligned. 37
    // pixels of 3 bytes are 111 bytes: 112 with an alignment of 4, still 111 with 1.
    img.rowBytes = (packed + align - 1) / align * align + extraRowBytes;
    // The zero fill is needed: indexed pixels are combined into their bytes with OR.
    img.bytes.assign(static_cast<std::size_t>(img.rowBytes) * p.height, 0);
    if (indexed) {
        const int entries = layout->paletteSize;
        if (!palette.empty()) {
            img.palette = palette;
        } else {
            for (int i = 0; i < entries; ++i) {
                // Spreads the entries evenly from 0 to 255; with 16 entries the step is 17.
                const auto v = static_cast<std::uint8_t>(255 * i / (entries - 1));
                img.palette.insert(img.palette.end(), {v, v, v, 0});
            }
        }
    }

    const auto to8 = [&](std::uint16_t v) { return static_cast<std::uint8_t>(p.bits == 16 ? v >> 8 : v); };
    // Multiplying by 257 repeats the byte in both halves, so 0xAB becomes 0xABAB and 255 becomes
    // 65535.
    const auto to16 = [&](std::uint16_t v) { return static_cast<std::uint16_t>(p.bits == 16 ? v : v * 257); };
    const int storedBytes = layout->storedBitsPerPixel / 8;
    for (int y = 0; y < p.height; ++y) {
        std::uint8_t* row = img.bytes.data() + static_cast<std::size_t>(bottomUp ? p.height - 1 - y : y) * img.rowBytes;
        for (int x = 0; x < p.width; ++x) {
            if (indexed) {
                const int bits = indexBits(code);
                // Keeps the high bits of the sample as index and packs from the top bit of each
                // byte down. In code 4 a sample of 200 gives index 12; at x = 3 the bit offset is
                // 12, so it lands in the low half of byte 1.
                const int index = to8(p.at(x, y, 0)) >> (8 - bits);
                const int bit = x * bits;
                row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
                continue;
            }
            std::uint8_t* px = row + static_cast<std::size_t>(x) * storedBytes;
            for (int s = 0; s < layout->samples; ++s) {
                // For blue-first layouts stored sample 0 comes from channel 2, and the other way
                // round.
                const int from = layout->blueFirst ? layout->samples - 1 - s : s;
                const std::uint16_t v = p.at(x, y, from);
                if (layout->bitsPerSample == 16) {
                    const std::uint16_t w = to16(v);
                    // Stored 16-bit samples have the low byte first, unlike those in a PNM file.
                    px[2 * s] = static_cast<std::uint8_t>(w & 0xFF);
                    px[2 * s + 1] = static_cast<std::uint8_t>(w >> 8);
                } else {
                    px[s] = to8(v);
                }
            }
            if (storedBytes == 4) px[3] = 0xA5; // the pad byte carries something that must not show
        }
    }
    return img;
}

// The code must be one that layoutOf knows, and an indexed image needs a palette entry for each
// index its pixels use.
Picture appearance(const StoredImage& img) {
    const auto layout = *layoutOf(img.code);
    Picture p;
    p.width = img.width;
    p.height = img.height;
    const bool indexed = layout.paletteSize > 0;
    p.channels = indexed ? 3 : layout.samples;
    p.bits = layout.bitsPerSample == 16 ? 16 : 8;
    p.samples.resize(static_cast<std::size_t>(p.width) * p.height * p.channels);
    const int storedBytes = layout.storedBitsPerPixel / 8;
    for (int y = 0; y < p.height; ++y) {
        const std::uint8_t* row =
            img.bytes.data() + static_cast<std::size_t>(img.bottomUp ? p.height - 1 - y : y) * img.rowBytes;
        for (int x = 0; x < p.width; ++x) {
            auto* out = &p.samples[(static_cast<std::size_t>(y) * p.width + x) * p.channels];
            if (indexed) {
                const int bits = indexBits(img.code);
                const int bit = x * bits;
                // Undoes the shift made in layOut; the mask removes the neighbouring pixels to the
                // left.
                const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                // Palette entries are blue, green, red, so c = 0 reads offset 2, the red byte.
                for (int c = 0; c < 3; ++c) out[c] = img.palette[4 * index + 2 - c];
                continue;
            }
            const std::uint8_t* px = row + static_cast<std::size_t>(x) * storedBytes;
            for (int s = 0; s < layout.samples; ++s) {
                // Here the reversal picks the stored sample, while in layOut it picks the
                // picture's channel; reversing twice restores the order.
                const int from = layout.blueFirst ? layout.samples - 1 - s : s;
                out[s] = layout.bitsPerSample == 16 ? static_cast<std::uint16_t>(px[2 * from] | px[2 * from + 1] << 8)
                                                    : px[from];
            }
        }
    }
    return p;
}

} // namespace pexora::exporters::host
