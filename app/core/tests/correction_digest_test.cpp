// The corrections after a scan keep every pixel: digests of today's results of the unsharp mask,
// hue/saturation/lightness and selective colour, so that a faster pass can never move a level.
// Every depth and channel order a scan makes, odd sizes from one pixel up to pictures that span
// several row blocks of the thread pool, computed on one thread and on four (the same digests).
// The pictures mix the kinds of content the passes treat differently: flat and noisy grey, smooth
// and noisy colour, saturated and clipped colour, dark areas about the shadow level, sharp edges.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/core_context.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/tests/digest_fixtures.h"
#include "app/core/tests/storage_cases.h"

namespace pexora::core {
namespace {

using fixtures::AddImage;
using fixtures::Digest;
using fixtures::Hex;

struct Size {
    std::int32_t width, height;
};

// Each digest takes in the sizes in this order, so a new or moved entry changes the expected
// values. With 16-pixel tiles, 67 x 45 has 5 x 3 tiles and 301 x 157 has 19 x 10, the last column
// and row cut short. The storage test picks entries 1 and 3 by index.
constexpr Size kSizes[] = {{1, 1}, {7, 3}, {3, 7}, {67, 45}, {301, 157}};

// The name only labels failures, but the type number also enters the picture's seed in DigestsOf,
// so renumbering an image type would change the pictures and their digests.
struct PictureType {
    const char* name;
    std::int32_t type;
};

constexpr PictureType kGrey8{"grey 8", imagetype::kGrey8}, kGrey16{"grey 16", imagetype::kGrey16},
    kRgb8{"RGB 8", imagetype::kRgb8}, kBgr8{"BGR 8", imagetype::kBgr8}, kRgb16{"RGB 16", imagetype::kRgb16},
    kBgr16{"BGR 16", imagetype::kBgr16};

// The mixing steps of SplitMix64: unsigned products wrap by definition, so each platform gets the
// same value. The pictures, and with them the expected digests, rest on these constants and
// shifts.
std::uint64_t Hash(std::uint64_t v) {
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// Red, green and blue of a pixel in 16-bit levels. The picture is made of 16 x 16 tiles, each of
// one kind of content.
std::array<std::int32_t, 3> ScenePixel(std::int32_t x, std::int32_t y, std::uint64_t seed) {
    // Integer division gives all pixels of a tile the same hash: pixel (20, 5) is in tile (1, 0)
    // and adds 7919 + 0. The factor keeps the sums of a picture's tiles distinct as long as it has
    // fewer than 7919 tile rows.
    const std::uint64_t tile = Hash(seed * 0x10001 + static_cast<std::uint64_t>(x / 16) * 7919 + static_cast<std::uint64_t>(y / 16));
    // A second hash gives each pixel its own noise. x is widened before the shift, since shifting
    // a 32-bit value by 32 is undefined.
    const std::uint64_t here = Hash(tile ^ (static_cast<std::uint64_t>(x) << 32 | static_cast<std::uint32_t>(y)));
    const auto level = [](std::uint64_t v) { return static_cast<std::int32_t>(v & 0xFFFF); };
    // Adds noise from -spread to +spread, then clamps. With spread 700 the remainder of 1401 is 0
    // to 1400, less 700 gives -700 to 700. The base may be negative, as a - 9000 can be below; the
    // clamp brings it back to 0.
    const auto near = [](std::int32_t base, std::uint64_t noise, std::int32_t spread) {
        return std::clamp(base + static_cast<std::int32_t>(noise % static_cast<std::uint64_t>(2 * spread + 1)) - spread, 0, 65535);
    };
    // Three separate 16-bit slices of the hash serve as base levels. The kind of content comes
    // from the lowest three bits, which a shares, so a flat grey tile has a level that is a
    // multiple of 8.
    const std::int32_t a = level(tile), b = level(tile >> 16), c = level(tile >> 32);
    switch (tile % 8) {
    case 0: return {a, a, a};  // flat grey
    case 1: {                  // grey ramp with a little noise
        // The ramp rises by 22500 across a tile and cannot clip at the top: 32767 + 22500 + 700 =
        // 55967. One value for all three channels keeps it neutral.
        const std::int32_t v = near(a / 2 + x % 16 * 1500, here, 700);
        return {v, v, v};
    }
    // Red rises along x, green along y and blue stands still, so hue changes in both directions.
    // Shifting the hash by 16 gives green noise of its own.
    case 2: return {near(a / 2 + x % 16 * 2000, here, 300), near(b / 2 + y % 16 * 2000, here >> 16, 300), c};  // smooth colour
    case 3: return {level(here), level(here >> 16), level(here >> 32)};  // colour noise
    // The three lowest bits choose the extremes, and the noise starts at bit 8, clear of them.
    // Blue is either 65535 or between 62500 and 65500, so nearly clipped levels occur beside fully
    // clipped ones.
    case 4: return {here & 1 ? 65535 : 0, here & 2 ? 65535 : 0, here & 4 ? 65535 : near(64000, here >> 8, 1500)};  // saturated
    // Levels reach at most 11999 + 2000 = 13999, which is 54 in 8 bits, so they fall on both sides
    // of the last values 16 and 40 in kUnsharp.
    case 5: return {near(a % 12000, here, 2000), near(b % 12000, here >> 16, 2000), near(c % 12000, here >> 32, 2000)};  // dark
    // The edge lies between columns 6 and 7 of the tile, away from the tile's border, and swaps
    // the channels round instead of only changing brightness.
    case 6: return x % 16 < 7 ? std::array{a, b, c} : std::array{b, c, a};  // sharp edge
    // Reached for remainder 7 alone. The noise of 6000 either way is larger than the gap of 3000
    // between red and green, so their order can flip from pixel to pixel.
    default: return {near(a, here, 6000), near(a - 3000, here >> 16, 6000), near(a - 9000, here >> 32, 6000)};  // warm, noisy
    }
}

// A picture of the type's samples in its own channel order, in the heap or another storage.
void Paint(CImageBuffer& image, std::uint64_t seed) {
    const bool sixteen = image.GetBitsPerChannel() == 16, grey = image.GetChannels() == 1;
    // A true answer is taken to mean that blue is stored first. Grey is unaffected, as its sample
    // is mixed straight from rgb.
    const bool blueFirst = ImageTypeIsColor(image.GetType());
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        std::uint8_t* row = image.GetRow(y);
        // A fatal assertion needs a function returning void and leaves only this function; the
        // caller goes on with a partly painted image.
        ASSERT_NE(row, nullptr);
        for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
            const auto rgb = ScenePixel(x, y, seed);
            const std::array<std::int32_t, 3> stored = blueFirst ? std::array{rgb[2], rgb[1], rgb[0]} : rgb;
            for (std::int32_t i = 0; i < image.GetChannels(); ++i) {
                // Green counts double. The weights add up to 4, so a neutral pixel keeps its level
                // and the largest sum, 262140, fits easily in 32 bits.
                const std::int32_t v = grey ? (rgb[0] + 2 * rgb[1] + rgb[2]) / 4 : stored[static_cast<std::size_t>(i)];
                // Samples are counted first, then turned into bytes: in a 16-bit image of three
                // channels, x = 2 and i = 1 give (6 + 1) * 2 = 14.
                std::uint8_t* at = row + (x * image.GetChannels() + i) * (sixteen ? 2 : 1);
                // Sixteen-bit samples are written low byte first, whatever the host's byte order.
                // Eight-bit samples keep the high byte: 64000 becomes 250 and anything below 256
                // becomes 0.
                if (sixteen) at[0] = static_cast<std::uint8_t>(v), at[1] = static_cast<std::uint8_t>(v >> 8);
                else at[0] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
}

std::vector<std::uint8_t> Pixels(CImageBuffer& image) {
    std::vector<std::uint8_t> out;
    // Only the picture's bytes are taken, without any padding at the end of a row, so buffers with
    // different row lengths can be compared.
    const std::size_t pictureBytes = static_cast<std::size_t>(image.GetWidth()) * image.GetBytesPerPixel();
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) out.insert(out.end(), image.GetRow(y), image.GetRow(y) + pictureBytes);
    return out;
}

// ---- the passes and their settings ---------------------------------------------------------

constexpr UnsharpParams kUnsharp[] = {
    {150, 10, 2, 16},  // the palette's defaults with an amount
    {500, 0, 0, 0},    // the smallest kernel, nothing held back
    {80, 20, 10, 40},  // all eleven weights, a high threshold and shadow
    {300, 50, 1, 0},   // the widest blur the palette offers
};

struct HslParams {
    std::int32_t hue, saturation, lightness;
    bool showLimits;
};
// The place in this list is the setting number: the expected digests follow it, the preview test
// pairs the first three with the selective settings, and the storage test uses the first.
constexpr HslParams kHsl[] = {
    {20, 15, 5, false}, {-135, -40, -30, false}, {0, 100, 0, true}, {180, 60, 100, true}, {7, -100, -100, false}, {0, 1, 0, false},
};

// The first and third entries change single ranges and leave the rest at their defaults, while the
// second fills all six. The tests have exactly three digests to match, so another entry here needs
// another digest in each, including the preview test, which loops over the whole vector.
std::vector<CCorrectParam> SelectiveSettings() {
    std::vector<CCorrectParam> settings(3);
    settings[0].selectiveColor[kRangeRed] = {30, -20, 10, 5};
    settings[0].selectiveColor[kRangeCyan] = {-10, 20, 0, 0};
    settings[1].selectiveColor = {{{100, 0, 0, 0}, {-50, 40, -30, 20}, {0, -100, 100, -10}, {25, 25, 25, 25}, {-100, 100, -100, 100}, {10, -10, 60, -60}}};
    settings[2].selectiveColor[kRangeMagenta] = {0, 0, 0, -40};
    return settings;
}

constexpr int kThreadCounts[] = {1, 4};

// A digest per setting over every size, made with the given number of threads.
template <std::size_t N, typename Run>
std::array<std::uint64_t, N> DigestsOf(const PictureType& t, int threads, Run run) {
    // The context outlives both loops, so its pool keeps the requested thread count for each run.
    CoreContext context;
    context.rowPool().SetThreads(threads);
    std::array<Digest, N> digests;
    for (std::size_t k = 0; k < N; ++k)
        for (const Size size : kSizes) {
            // Made anew for each setting, because run changes the image in place and the next
            // setting must start from the unchanged picture.
            CImageBuffer image;
            EXPECT_EQ(image.Create(ImageStorage::Heap, {size.width, size.height}, t.type, false), 1);
            // The seed depends on type and width, not on setting or thread count, so both thread
            // counts see the same picture. RGB and BGR get different pictures, so their digests
            // are not meant to agree.
            Paint(image, static_cast<std::uint64_t>(t.type) * 1000 + static_cast<std::uint64_t>(size.width));
            run(k, image);
            AddImage(digests[k], image);
        }
    std::array<std::uint64_t, N> values{};
    for (std::size_t k = 0; k < N; ++k) values[k] = digests[k].value;
    return values;
}

// Compared as hexadecimal text so that a failure prints values in the form of the tables. The
// check is not fatal, so one run reports each setting that moved.
template <std::size_t N>
void ExpectDigests(const char* what, const PictureType& t, int threads, const std::array<std::uint64_t, N>& got,
                   const std::array<std::uint64_t, N>& expected) {
    for (std::size_t k = 0; k < N; ++k)
        EXPECT_EQ(Hex(got[k]), Hex(expected[k])) << what << ", " << t.name << ", setting " << k << ", " << threads << " threads";
}

TEST(CorrectionDigest, UnsharpMaskKeepsItsPixels) {
    struct Case {
        // A reference is enough, as the picture types are constants at namespace scope and outlive
        // the table.
        const PictureType& type;
        std::array<std::uint64_t, std::size(kUnsharp)> sharpened;
    };
    const Case cases[] = {
        {kGrey8, {0x7394c2cfe96af526, 0x97dca0215fda3017, 0x037f117bc9a586b3, 0x2f99c3e4a33055f9}},
        {kGrey16, {0xe1d89446f29315d0, 0xd67938b04f51a6fd, 0x3098ab37f3678a02, 0x169fd78571f23b21}},
        {kRgb8, {0x7fd8de7ceb0afcb6, 0x3f2f9849547eecde, 0xdbc64f1a5415feb4, 0x4729099744de1159}},
        {kBgr8, {0xfb98614d8417439b, 0x0d6333289227430c, 0xd5d8052b2d640a89, 0x34cda16b1cdac893}},
        {kRgb16, {0xf91c1aa66af055b1, 0xd5c3ac229d62a2b8, 0x7a6df16e75c079e2, 0xe4de123538004a81}},
        {kBgr16, {0x9cc81e65cb9e07c6, 0x38ec574f12626ab4, 0xfb92de987204f753, 0x2747f79214eb26b2}},
    };
    for (const Case& c : cases)
        for (const int threads : kThreadCounts) {
            const auto got = DigestsOf<std::size(kUnsharp)>(c.type, threads, [](std::size_t k, CImageBuffer& image) {
                EXPECT_TRUE(UnsharpMask(kUnsharp[k], &image));
            });
            ExpectDigests("unsharp mask", c.type, threads, got, c.sharpened);
        }
}

// Out of place into a second buffer; in place gives the same.
TEST(CorrectionDigest, HueSaturationLightnessKeepsItsPixels) {
    struct Case {
        const PictureType& type;
        std::array<std::uint64_t, std::size(kHsl)> corrected;
    };
    // Only the colour types appear here and in the selective colour test; grey is covered by the
    // unsharp mask.
    const Case cases[] = {
        {kRgb8, {0xeed95b57d15660d8, 0x66d95236635218e8, 0xe215f7bfb8c12406, 0x1fc3bee097602da5, 0x6abaa3763fa60c4f, 0x5b7cbd0040a4a163}},
        {kBgr8, {0x06958a692daf2509, 0x5c101e8b68109fa6, 0x118da9e6995b79db, 0xf5feecc26c9c9f24, 0x12af0f9641ddde3c, 0xa518ef0d7a54f0c3}},
        {kRgb16, {0x5e3d9d60fe111a31, 0x1126cac3edfb2f9f, 0x5e44dcc694f48a1f, 0xef06497ee8b29c25, 0x7cbd1ddaf5fec387, 0x5ed072ac85d18699}},
        {kBgr16, {0x7ef4e9ddcd8725ef, 0x5a003530d34c0c8b, 0x4176937bfc3508cc, 0x4233e87dd78eeb7e, 0xc09c9f4497963712, 0x5d3c35f6329fda41}},
    };
    for (const Case& c : cases)
        for (const int threads : kThreadCounts) {
            const auto got = DigestsOf<std::size(kHsl)>(c.type, threads, [](std::size_t k, CImageBuffer& image) {
                const HslParams& p = kHsl[k];
                CImageBuffer target;
                ASSERT_EQ(target.Create(ImageStorage::Heap, {image.GetWidth(), image.GetHeight()}, image.GetType(), true), 1);
                // The out-of-place pass must come first, while image still holds the painted
                // pixels. The in-place pass then overwrites image, and that is the result
                // DigestsOf adds to the digest.
                ASSERT_TRUE(ApplyHslToImage(&image, &target, p.hue, p.saturation, p.lightness, p.showLimits));
                ASSERT_TRUE(ApplyHslToImage(&image, &image, p.hue, p.saturation, p.lightness, p.showLimits));
                ASSERT_EQ(Pixels(image), Pixels(target));
            });
            ExpectDigests("hue/saturation/lightness", c.type, threads, got, c.corrected);
        }
}

TEST(CorrectionDigest, SelectiveColourKeepsItsPixels) {
    // Static, so the lambda below can use it without a capture.
    static const std::vector<CCorrectParam> settings = SelectiveSettings();
    struct Case {
        const PictureType& type;
        std::array<std::uint64_t, 3> corrected;
    };
    const Case cases[] = {
        {kRgb8, {0x74061af369dff90a, 0x1fdec9a1774adb56, 0xb04ef654e8262739}},
        {kBgr8, {0x5e9b887a6f5b95c7, 0x94dce25aaf0de4c1, 0xa378b338fb0ebcc5}},
        {kRgb16, {0xc3b7829ff3b58f64, 0xd2ab9813ea55ac93, 0xddc596fcbdc871ff}},
        {kBgr16, {0xc5665f8c5b89979c, 0x215ccb184a2bd25c, 0x8367234d79271627}},
    };
    for (const Case& c : cases)
        for (const int threads : kThreadCounts) {
            const auto got = DigestsOf<3>(c.type, threads, [](std::size_t k, CImageBuffer& image) {
                EXPECT_TRUE(ApplySelectiveColorToImage(&image, settings[k]));
            });
            ExpectDigests("selective colour", c.type, threads, got, c.corrected);
        }
}

// Previews: hue/saturation/lightness into a second bitmap, then selective colour in place.
TEST(CorrectionDigest, PreviewBitmapsKeepTheirPixels) {
    static const std::vector<CCorrectParam> selective = SelectiveSettings();
    const std::uint64_t expected[] = {0x49723066aa8434bf, 0xdae81a309c51ccab, 0xaefe428aa92ff78a};
    for (const int threads : kThreadCounts) {
        CoreContext context;
        context.rowPool().SetThreads(threads);
        for (std::size_t k = 0; k < selective.size(); ++k) {
            Digest digest;
            for (const Size size : kSizes) {
                CImageBuffer picture;
                ASSERT_EQ(picture.Create(ImageStorage::Heap, {size.width, size.height}, imagetype::kBgr8, true), 1);
                // Here the setting enters the seed too, so each has its own picture: width 67 and
                // setting 2 give 2077 + 2 = 2079.
                Paint(picture, 31u * static_cast<std::uint64_t>(size.width) + k);
                CDibBitmap source;
                ASSERT_EQ(source.Create({size.width, size.height}, 24), 1);
                // Copied row by row because the bitmap has its own row length: 24-bit DIB rows are
                // padded to four bytes, so 7 pixels take 21 bytes in a row of 24.
                for (std::int32_t y = 0; y < size.height; ++y)
                    std::copy_n(picture.GetRow(y), size.width * 3, source.GetBits() + static_cast<std::size_t>(y) * source.GetRowBytes());
                CDibBitmap target(&source);
                const HslParams& p = kHsl[k];
                ASSERT_TRUE(ApplyHslToDib(&source, &target, p.hue, p.saturation, p.lightness, p.showLimits));
                ASSERT_TRUE(ApplySelectiveColorToDib(&target, selective[k]));
                // The dimensions go in before the pixels, since 7 x 3 and 3 x 7 both give 63 bytes
                // and would otherwise not be told apart by length.
                digest.add(size.width);
                digest.add(size.height);
                for (std::int32_t y = 0; y < size.height; ++y)
                    digest.add({target.GetBits() + static_cast<std::size_t>(y) * target.GetRowBytes(), static_cast<std::size_t>(size.width) * 3});
            }
            EXPECT_EQ(Hex(digest.value), Hex(expected[k])) << "setting " << k << ", " << threads << " threads";
        }
    }
}

// Images in mappings seen through windows and in temporary files are corrected row by row; they
// give the heap's pixels.
TEST(CorrectionDigest, EveryStorageGivesTheHeapsPixels) {
    static const std::vector<CCorrectParam> selective = SelectiveSettings();
    for (const PictureType& t : {kGrey8, kGrey16, kRgb8, kBgr8, kRgb16, kBgr16})
        for (const Size size : {kSizes[1], kSizes[3]}) {
            // Filled when the loop meets the heap storage, so that one has to come first in
            // kStorages; another storage before it would be compared with an empty vector.
            std::vector<std::uint8_t> heap;
            for (const auto& storage : fixtures::kStorages) {
                SCOPED_TRACE(std::string(t.name) + ", " + storage.name + ", " + std::to_string(size.width));
                // The settings must be in force before Create. Being declared before the image,
                // they are also restored only after the image is destroyed.
                ScopedImageStorageSettings scope(fixtures::storageSettings(storage, 256));
                CImageBuffer image;
                ASSERT_EQ(image.Create(storage.storage, {size.width, size.height}, t.type, storage.storage != ImageStorage::Heap), 1);
                Paint(image, 5);
                // The passes run in a chain on the same picture, so a difference in an early one
                // carries through to the final comparison. Grey images go straight to the unsharp
                // mask.
                if (image.GetChannels() == 3) {
                    ASSERT_TRUE(ApplyHslToImage(&image, &image, kHsl[0].hue, kHsl[0].saturation, kHsl[0].lightness, false));
                    ASSERT_TRUE(ApplySelectiveColorToImage(&image, selective[1]));
                }
                ASSERT_TRUE(UnsharpMask(kUnsharp[2], &image));
                if (storage.storage == ImageStorage::Heap) heap = Pixels(image);
                else EXPECT_EQ(Pixels(image), heap);
            }
        }
}

} // namespace
} // namespace pexora::core
