// Quarter turns keep every byte: digests of today's turned pictures, so that a faster turn can
// never move, drop or invent a pixel. Bitmaps of every depth turned by 90, 180 and 270 degrees,
// and scan blocks turned on their way into the image (the library's lines made into columns,
// then the frame's flips and rotation) for every sample layout a scan makes, odd sizes included.
// The pictures are noise, row padding and the unused bits of the last byte included, so that a
// turn that copies whole bytes or whole rows where it should copy pixels shows up too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/scan/scan_data_queue.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/tests/storage_cases.h"

namespace pexora::core {
namespace {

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
std::vector<std::uint8_t> Noise(std::size_t size, std::uint64_t seed) {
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

struct Size {
    std::int32_t width, height;
};

std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// ---- bitmaps --------------------------------------------------------------------------------

// 1 x 1, thin odd pictures and pictures across many tiles with ragged edges; the whole odd frame
// at the depth of the pictures people look at.
constexpr Size kBitmapSizes[] = {{1, 1}, {7, 3}, {3, 7}, {67, 45}, {1031, 517}};
constexpr Size kBitmapFrame{4001, 2669};

constexpr int kQuarterTurns[] = {90, 180, 270};

// The digests of the pictures turned by 90, 180 and 270 degrees, in that order.
std::array<std::uint64_t, 3> TurnedBitmapsDigests(int depth, bool wholeFrame) {
    std::array<Digest, 3> digests;
    std::vector<Size> sizes(std::begin(kBitmapSizes), std::end(kBitmapSizes));
    if (wholeFrame) sizes.push_back(kBitmapFrame);
    for (const Size size : sizes) {
        CDibBitmap source;
        EXPECT_EQ(source.Create({size.width, size.height}, depth), 1);
        const auto noise = Noise(source.GetRowBytes() * static_cast<std::size_t>(size.height), 1000u * depth + size.width);
        std::copy(noise.begin(), noise.end(), source.GetBits());
        for (std::size_t k = 0; k < digests.size(); ++k) {
            CDibBitmap b(&source);
            EXPECT_EQ(b.Rotate(kQuarterTurns[k]), 1);
            const BitmapSize turned = b.GetSize();
            digests[k].add(turned.cx);
            digests[k].add(turned.cy);
            digests[k].add({b.GetBits(), b.GetRowBytes() * static_cast<std::size_t>(turned.cy)});
        }
    }
    return {digests[0].value, digests[1].value, digests[2].value};
}

TEST(QuarterTurnDigest, BitmapsOfEveryDepthKeepTheirTurnedBytes) {
    struct Case {
        int depth;
        bool wholeFrame;
        std::array<std::uint64_t, 3> turned;   // 90, 180, 270 degrees
    };
    const Case cases[] = {
        {1, false, {0x3ca16044861abf13, 0xc4ac6209d761927f, 0xa181508b6d45841c}},
        {4, false, {0xa305b96355487fc3, 0x90dc780fd597fc9c, 0x8cd757a814acaed9}},
        {8, false, {0x1b89be8379c87eee, 0xce4ab5d3bf915084, 0x607a3d8cdb28935c}},
        {16, false, {0x4ba7882d755d1cd7, 0x47321caa90e1a748, 0xce3e4e2ea9b04654}},
        {24, true, {0x175f72baeb86dae6, 0x81667a47ff4869d8, 0x893cad8d86351cb5}},
        {32, false, {0xf885226ce1a6cd9c, 0x2e1365f3159028d7, 0xb2d70e34c8ef09fe}},
    };
    for (const Case& c : cases) {
        const auto turned = TurnedBitmapsDigests(c.depth, c.wholeFrame);
        for (std::size_t k = 0; k < turned.size(); ++k)
            EXPECT_EQ(Hex(turned[k]), Hex(c.turned[k])) << c.depth << " bits, " << kQuarterTurns[k];
    }
}

// ---- scan blocks ----------------------------------------------------------------------------

struct SampleLayout {
    const char* name;
    std::int32_t type, channels, sampleBytes;
};

constexpr SampleLayout kSampleLayouts[] = {
    {"grey 8", imagetype::kGrey8, 1, 1},   {"grey 16", imagetype::kGrey16, 1, 2}, {"RGB 8", imagetype::kRgb8, 3, 1},
    {"RGB 16", imagetype::kRgb16, 3, 2},   {"BGR 8", imagetype::kBgr8, 3, 1},
};

struct Flips {
    bool horizontal, vertical;
};
constexpr Flips kFlips[] = {{false, false}, {true, false}, {false, true}};

// The library's picture of `lines` lines of `pixels` pixels, delivered in blocks of
// `linesPerBlock`; the image is `lines` wide and `pixels` high before the frame's rotation.
struct LibraryPicture {
    Size size;
    std::int32_t linesPerBlock;
};

// The library's lines of a picture, noise.
std::vector<std::uint8_t> LibrarySamples(const SampleLayout& s, const LibraryPicture& p) {
    const std::size_t lineBytes = static_cast<std::size_t>(p.size.height) * s.channels * s.sampleBytes;
    return Noise(lineBytes * static_cast<std::size_t>(p.size.width), 77u * s.type + static_cast<std::uint64_t>(p.size.width));
}

// Places every block of the picture into `image` as a final scan does and returns false when a
// block is refused.
bool PlaceBlocks(const SampleLayout& s, const LibraryPicture& p, std::span<const std::uint8_t> samples, Flips flips,
                 int degrees, CImageBuffer& image) {
    const std::int32_t width = p.size.width, height = p.size.height;
    const std::size_t lineBytes = static_cast<std::size_t>(height) * s.channels * s.sampleBytes;
    for (std::int32_t first = 0; first < width; first += p.linesPerBlock) {
        ProgressInfo record{};
        record.hasData = 1;
        record.firstLine = first;
        record.pixelsPerLine = height;
        record.lineCount = std::min(p.linesPerBlock, width - first);
        record.bytesPerSample = static_cast<std::uint8_t>(s.sampleBytes);
        record.channels = static_cast<std::uint8_t>(s.channels == 1 ? 1 : 3);
        const auto data = samples.subspan(lineBytes * static_cast<std::size_t>(first), lineBytes * static_cast<std::size_t>(record.lineCount));
        ScanImageLayout layout = RecordLayout(record, width, height);
        layout.Mirror(flips.horizontal, flips.vertical);
        layout.Rotate(degrees);
        if (!CopyBlockToImage(data, layout, image)) return false;
    }
    return true;
}

ImageSize TurnedSize(Size size, int degrees) {
    return degrees == 90 || degrees == 270 ? ImageSize{size.height, size.width} : ImageSize{size.width, size.height};
}

void AddImage(Digest& digest, CImageBuffer& image) {
    digest.add(image.GetWidth());
    digest.add(image.GetHeight());
    const std::size_t pictureBytes = static_cast<std::size_t>(image.GetWidth()) * image.GetBytesPerPixel();
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetRow(y);
        ASSERT_NE(row, nullptr);
        digest.add({row, pictureBytes});
    }
}

// Odd pictures in odd blocks and blocks of one line, with every flip; a whole odd frame of a
// 35 mm film's size at full resolution in the library's blocks for the colour scans.
constexpr LibraryPicture kSmallPictures[] = {{{1, 1}, 1}, {{7, 3}, 2}, {{3, 7}, 1}, {{67, 45}, 16}, {{1031, 517}, 64}};
constexpr LibraryPicture kFramePicture{{4001, 2669}, 64};

constexpr int kFrameTurns[] = {0, 90, 180, 270};

// The digests of the pictures placed for a frame turned by 0, 90, 180 and 270 degrees.
std::array<std::uint64_t, 4> TurnedBlocksDigests(const SampleLayout& s, bool wholeFrame) {
    std::array<Digest, 4> digests;
    auto place = [&](const LibraryPicture& p, std::span<const Flips> flipsToPlace) {
        const auto samples = LibrarySamples(s, p);
        for (const Flips flips : flipsToPlace)
            for (std::size_t k = 0; k < digests.size(); ++k) {
                CImageBuffer image;
                EXPECT_EQ(image.Create(ImageStorage::Heap, TurnedSize(p.size, kFrameTurns[k]), s.type, false), 1);
                EXPECT_TRUE(PlaceBlocks(s, p, samples, flips, kFrameTurns[k], image));
                AddImage(digests[k], image);
            }
    };
    for (const LibraryPicture& p : kSmallPictures) place(p, kFlips);
    const Flips upright[] = {{false, false}};
    if (wholeFrame) place(kFramePicture, upright);
    return {digests[0].value, digests[1].value, digests[2].value, digests[3].value};
}

TEST(QuarterTurnDigest, ScanBlocksOfEverySampleLayoutKeepTheirTurnedBytes) {
    struct Case {
        const SampleLayout& layout;
        bool wholeFrame;
        std::array<std::uint64_t, 4> turned;   // 0, 90, 180, 270 degrees
    };
    const Case cases[] = {
        {kSampleLayouts[0], false, {0x6cd368a38067c648, 0x1d9fb070486e9e56, 0x93bb886a6134f622, 0x06ab3e93d263bc2e}},
        {kSampleLayouts[1], false, {0x92f6927ac0aa5b88, 0x4ef580107160b191, 0x3e921cc8a376ebcb, 0xa7f6be9b0383c521}},
        {kSampleLayouts[2], true, {0x9b6c68263d691ea5, 0x5d0edf5435061acf, 0xe08f58176f46896e, 0xabdf7981d7bf4bc5}},
        {kSampleLayouts[3], true, {0x78db9db3624bdef3, 0x1155ccd84229a8c9, 0x97590fe4249edebc, 0x4b8e324aa4551c6f}},
        {kSampleLayouts[4], false, {0x9ca8959fbdc89d0f, 0x0f3b608a95a326bc, 0x2bd8caf54281a302, 0x232f1458d4df49f1}},
    };
    for (const Case& c : cases) {
        const auto turned = TurnedBlocksDigests(c.layout, c.wholeFrame);
        for (std::size_t k = 0; k < turned.size(); ++k)
            EXPECT_EQ(Hex(turned[k]), Hex(c.turned[k])) << c.layout.name << ", " << kFrameTurns[k];
    }
}

// Whatever the storage, the turned blocks give the heap's picture.
TEST(QuarterTurnDigest, EveryStorageHoldsTheHeapsTurnedPicture) {
    for (const SampleLayout& s : kSampleLayouts)
        for (const int degrees : {90, 270})
            for (const LibraryPicture& p : {kSmallPictures[1], kSmallPictures[3]}) {
                Digest heap;
                for (const auto& storage : fixtures::kStorages) {
                    ScopedImageStorageSettings scope(fixtures::storageSettings(storage, 4096));
                    CImageBuffer image;
                    ASSERT_EQ(image.Create(storage.storage, TurnedSize(p.size, degrees), s.type, storage.storage != ImageStorage::Heap), 1);
                    ASSERT_TRUE(PlaceBlocks(s, p, LibrarySamples(s, p), {true, false}, degrees, image)) << storage.name;
                    Digest digest;
                    AddImage(digest, image);
                    if (storage.storage == ImageStorage::Heap) heap = digest;
                    else EXPECT_EQ(Hex(digest.value), Hex(heap.value)) << s.name << ", " << degrees << ", " << storage.name;
                }
            }
}

// Preview and index blocks turned into a 24-bit bitmap.
TEST(QuarterTurnDigest, PreviewBlocksKeepTheirTurnedBytesInABitmap) {
    const SampleLayout& colour = kSampleLayouts[2];
    const std::uint64_t expected[] = {0x7a6d37f69258968f, 0x9521afcf94334060, 0x560145cd29f9d504, 0x8d74652b80fa31e5};
    for (const int degrees : {0, 90, 180, 270}) {
        Digest digest;
        for (const LibraryPicture& p : kSmallPictures) {
            const ImageSize size = TurnedSize(p.size, degrees);
            const std::size_t lineBytes = static_cast<std::size_t>(p.size.height) * 3;
            const auto samples = Noise(lineBytes * static_cast<std::size_t>(p.size.width), 5u + static_cast<std::uint64_t>(p.size.width));
            CDibBitmap bitmap;
            ASSERT_EQ(bitmap.Create({size.cx, size.cy}, 24, nullptr, {}, rgb(0, 0, 0)), 1);
            for (std::int32_t first = 0; first < p.size.width; first += p.linesPerBlock) {
                ProgressInfo record{};
                record.firstLine = first;
                record.pixelsPerLine = p.size.height;
                record.lineCount = std::min(p.linesPerBlock, p.size.width - first);
                record.bytesPerSample = 1;
                record.channels = 3;
                ScanImageLayout layout = RecordLayout(record, p.size.width, p.size.height);
                layout.Rotate(degrees);
                ASSERT_TRUE(CopyBlockToBitmap({samples.data() + lineBytes * static_cast<std::size_t>(first),
                                               lineBytes * static_cast<std::size_t>(record.lineCount)},
                                              layout, bitmap));
            }
            digest.add(size.cx);
            digest.add(size.cy);
            digest.add({bitmap.GetBits(), bitmap.GetRowBytes() * static_cast<std::size_t>(size.cy)});
        }
        EXPECT_EQ(Hex(digest.value), Hex(expected[degrees / 90])) << colour.name << ", " << degrees;
    }
}

} // namespace
} // namespace pexora::core
