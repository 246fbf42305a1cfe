// The unsharp mask: kernels, the examples, and images of every storage sharpened exactly as a
// plain transcription of the method computes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/row_parallel.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/image/image_buffer.h"
#include "app/core/tests/storage_cases.h"

namespace pexora::core {
namespace {

using Plane = std::vector<std::vector<std::int64_t>>;  // [y][x]

// The method written out plainly: kernel, horizontal pass of the inverted values, vertical pass,
// threshold and shadow.
Plane transcribe(const Plane& L, const UnsharpParams& p, std::int64_t max) {
    // The radius counts in tenths: 10 gives a sigma of 1.04, and 0 still gives 0.34, so the
    // division below never meets a zero sigma.
    const double sigma = p.radius * 0.1 * 0.7 + 0.34;
    std::vector<std::int64_t> w;
    // Weights are cut to whole numbers. At radius 10 the neighbour at distance 1 is 160.6 and
    // becomes 160, and those at distances 4 and 5 become 0.
    for (int n = -5; n <= 5; ++n) w.push_back(static_cast<std::int64_t>(255 * std::exp(-(n * n) / (2 * sigma * sigma))));
    // Counts the zero weights at the left end; the kernel is symmetric, so the same number goes
    // from the right. Radius 10 loses two on each side and keeps seven.
    std::size_t cut = 0;
    while (cut < 5 && w[cut] == 0) ++cut;
    // If only the centre weight were left, the full eleven are kept instead.
    if (cut == 5) cut = 0;
    w = std::vector<std::int64_t>(w.begin() + static_cast<std::ptrdiff_t>(cut), w.end() - static_cast<std::ptrdiff_t>(cut));
    std::int64_t W = 0;
    for (auto v : w) W += v;
    const std::int64_t r = static_cast<std::int64_t>(w.size()) / 2;
    const std::int64_t h = static_cast<std::int64_t>(L.size()), width = static_cast<std::int64_t>(L[0].size());
    // Threshold and shadow are given in 8-bit levels. For 16 bits they are multiplied by 256, so a
    // shadow of 16 becomes 4096.
    const std::int64_t scale = max == 255 ? 1 : 256;
    Plane B = L, out = L;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            std::int64_t sum = 0;
            for (std::int64_t k = -r; k <= r; ++k) {
                const std::int64_t xx = x + k;
                // Beyond the picture's side the pixel being computed stands in for the missing
                // neighbour, not the pixel at the edge. Every weight is still used, so the
                // division by W holds at the borders too. The blur is taken of max minus the
                // level, and this inversion decides which way the whole-number division rounds.
                sum += w[static_cast<std::size_t>(k + r)] * (max - (xx < 0 || xx >= width ? L[y][x] : L[y][xx]));
            }
            // B keeps the inverted, already rounded values; the vertical pass reads these and not
            // exact sums. Rounding once at the end would give other results.
            B[y][x] = sum / W;
        }
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            std::int64_t sum = 0;
            for (std::int64_t k = -r; k <= r; ++k) {
                const std::int64_t yy = y + k;
                // Same border rule as in the horizontal pass. In a picture of one row every
                // neighbour is the pixel itself, so this pass returns B unchanged.
                sum += w[static_cast<std::size_t>(k + r)] * (yy < 0 || yy >= h ? B[y][x] : B[yy][x]);
            }
            // Undoes the inversion. Dividing down before subtracting makes the blurred level round
            // up.
            const std::int64_t blurred = max - sum / W;
            // A level equal to the shadow is left alone as well; out began as a copy of L, so
            // skipping keeps the original value.
            if (L[y][x] <= p.shadow * scale) continue;
            std::int64_t d = L[y][x] - blurred;
            const std::int64_t t = p.threshold * scale;
            // The threshold is also taken off the differences that pass it, which avoids a jump at
            // the limit: with threshold 2, a difference of 10 counts as 8, -10 as -8, and anything
            // from -2 to 2 as 0.
            d = d > t ? d - t : d < -t ? d + t : 0;
            // The product is divided by 100 towards zero, so a difference of 5 at amount 150 adds
            // 7.
            out[y][x] = std::clamp<std::int64_t>(L[y][x] + d * p.amount / 100, 0, max);
        }
    return out;
}

TEST(UnsharpMask, Kernels) {
    struct Case { std::int32_t radius; std::vector<std::int32_t> weights; };
    // Covers both kinds of trimming: radius 10 and radius 0 lose their zero ends and keep seven
    // and three weights, while radius 20 keeps all eleven.
    const Case cases[] = {
        {10, {3, 40, 160, 255, 160, 40, 3}},
        {0, {3, 255, 3}},
        {20, {4, 18, 57, 131, 216, 255, 216, 131, 57, 18, 4}},
    };
    for (const Case& c : cases) {
        const BlurKernel k = MakeBlurKernel(c.radius);
        // Only the first size entries count as the kernel, so the comparison stops there.
        EXPECT_EQ(std::vector<std::int32_t>(k.weights.begin(), k.weights.begin() + k.size), c.weights) << c.radius;
    }
}

using fixtures::kStorages;
using fixtures::StorageCase;

// Runs each of its tests once for every row of kStorages. The 64-byte windows take effect only in
// the windowed cases; the others get default settings.
class UnsharpStorageTest : public ::testing::TestWithParam<StorageCase> {
protected:
    // Windows smaller than a few rows, for the image and the planes alike.
    ImageStorageSettings Settings() const { return fixtures::storageSettings(GetParam(), 64); }
};

struct PictureCase {
    const char* what;
    Plane picture;  // 8-bit levels
    UnsharpParams params;
};

// The edge moves one column to the left every three rows, so both the horizontal and the vertical
// pass meet it. With a width of 19, light starts at column 9 in row 0 and at column 8 in row 3.
Plane stepEdge(std::int32_t w, std::int32_t h, std::int64_t dark, std::int64_t light) {
    Plane p(static_cast<std::size_t>(h), std::vector<std::int64_t>(static_cast<std::size_t>(w)));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) p[y][x] = (x + y / 3 >= w / 2) ? light : dark;
    return p;
}

std::vector<PictureCase> pictureCases() {
    // The fixed seed matters because this list is built anew for every storage, and all of them
    // should sharpen the same noise.
    std::mt19937 random(140);
    Plane noise(13, std::vector<std::int64_t>(17));
    for (auto& row : noise)
        for (auto& v : row) v = random() % 256;
    // Parameters stand in the order amount, radius, threshold, shadow. The single pixel, row and
    // column are smaller than the kernel, so the border rule supplies most or all neighbours. The
    // step with dark level 16 sits exactly on its shadow limit.
    return {
        {"one pixel", Plane{{120}}, {150, 10, 2, 16}},
        {"one pixel at the shadow", Plane{{16}}, {150, 10, 2, 16}},
        {"one row", Plane{{10, 200, 30, 220, 50}}, {100, 20, 0, 0}},
        {"one column", Plane{{10}, {200}, {30}, {220}}, {100, 20, 0, 0}},
        {"step edge", stepEdge(19, 11, 40, 200), {150, 10, 2, 16}},
        {"step edge at the shadow level", stepEdge(12, 9, 16, 17 + 60), {300, 0, 0, 16}},
        {"step edge, wide kernel, high threshold", stepEdge(23, 15, 30, 90), {500, 20, 10, 0}},
        {"noise", noise, {120, 15, 3, 20}},
    };
}

TEST_P(UnsharpStorageTest, GreyImagesEqualTheTranscription) {
    // Declared ahead of the images, so that they are both created and sharpened under the storage
    // settings of this case.
    ScopedImageStorageSettings scope(Settings());
    for (const PictureCase& c : pictureCases()) {
        for (int bits : {8, 16}) {
            SCOPED_TRACE(std::string(c.what) + (bits == 8 ? ", 8 bits" : ", 16 bits"));
            const std::int64_t max = bits == 8 ? 255 : 65535;
            const auto h = static_cast<std::int32_t>(c.picture.size()), w = static_cast<std::int32_t>(c.picture[0].size());
            Plane L = c.picture;
            // Multiplying by 257 spreads 0 to 255 over 0 to 65535. The added remainder makes the
            // low byte differ from the high one, so swapped or dropped bytes are noticed; it
            // cannot overflow, as 255 is divisible by 3 and adds nothing.
            if (bits == 16)
                for (auto& row : L)
                    for (auto& v : row) v = v * 257 + (v % 3);
            CImageBuffer image;
            ASSERT_EQ(image.Create(GetParam().storage, {w, h}, bits == 8 ? imagetype::kGrey8 : imagetype::kGrey16, true), 1);
            for (std::int32_t y = 0; y < h; ++y) {
                for (std::int32_t x = 0; x < w; ++x) {
                    std::uint8_t* row = image.GetRow(y);
                    if (bits == 8) row[x] = static_cast<std::uint8_t>(L[y][x]);
                    else row[2 * x] = static_cast<std::uint8_t>(L[y][x]), row[2 * x + 1] = static_cast<std::uint8_t>(L[y][x] >> 8);
                }
            }
            ASSERT_TRUE(UnsharpMask(c.params, &image));
            // Computed from L, which still has the original levels; the image itself was sharpened
            // in place.
            const Plane expected = transcribe(L, c.params, max);
            for (std::int32_t y = 0; y < h; ++y) {
                const std::uint8_t* row = image.GetRow(y);
                for (std::int32_t x = 0; x < w; ++x) {
                    const std::int64_t got = bits == 8 ? row[x] : row[2 * x] | (row[2 * x + 1] << 8);
                    ASSERT_EQ(got, expected[y][x]) << x << "," << y;
                }
            }
        }
    }
}

TEST_P(UnsharpStorageTest, ColourImagesSharpenTheirLuminance) {
    ScopedImageStorageSettings scope(Settings());
    const Plane edge = stepEdge(14, 9, 40, 200);
    const UnsharpParams params{150, 10, 2, 16};
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const std::int32_t w = 14, h = 9, bpp = bits / 8 * 3;
        CImageBuffer image;
        ASSERT_EQ(image.Create(GetParam().storage, {w, h}, bits == 8 ? imagetype::kRgb8 : imagetype::kRgb16, false), 1);
        std::vector<std::vector<std::uint8_t>> rows;
        for (std::int32_t y = 0; y < h; ++y) {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(w * bpp));
            for (std::int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The three samples get a half, three quarters and all of the level, for
                    // instance 100, 150 and 200 out of 200, so the picture is really coloured and
                    // a mixed-up channel order shows.
                    const std::int64_t v = edge[y][x] * (c + 2) / 4 * (bits == 8 ? 1 : 257);
                    if (bits == 8) row[x * 3 + c] = static_cast<std::uint8_t>(v);
                    else row[x * 6 + 2 * c] = static_cast<std::uint8_t>(v), row[x * 6 + 2 * c + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            std::memcpy(image.GetRow(y), row.data(), row.size());
            // The originals are kept because the expected luminance and the expected colours both
            // start from them after the image has been overwritten.
            rows.push_back(row);
        }
        ASSERT_TRUE(UnsharpMask(params, &image));
        // Expected: the converter's luminance sharpened by the transcription; every sample of a
        // pixel takes its luminance change, limited to the range.
        const CLumaChromaConverter& converter = GetLumaChromaConverter();
        const std::int64_t max = bits == 8 ? 255 : 65535;
        Plane L(static_cast<std::size_t>(h), std::vector<std::int64_t>(static_cast<std::size_t>(w)));
        for (std::int32_t y = 0; y < h; ++y) {
            std::vector<std::uint8_t> converted = rows[y];
            // The conversion runs in place, in a row given room for 48-bit pixels at either depth.
            converted.resize(RowBytes48(w));
            bits == 8 ? converter.ToLumaChroma8(converted.data(), converted.data(), {w, 1}) : converter.ToLumaChroma16(converted.data(), converted.data(), {w, 1});
            // Luminance is the third sample of a converted pixel: byte 2 in 8 bits, bytes 4 and 5
            // with the low one first in 16 bits.
            for (std::int32_t x = 0; x < w; ++x) L[y][x] = bits == 8 ? converted[x * 3 + 2] : converted[x * 6 + 4] | (converted[x * 6 + 5] << 8);
        }
        const Plane sharpened = transcribe(L, params, max);
        std::size_t changed = 0;
        for (std::int32_t y = 0; y < h; ++y) {
            std::vector<std::uint8_t> expected = rows[y];
            for (std::int32_t x = 0; x < w; ++x) {
                const std::int64_t delta = sharpened[y][x] - L[y][x];
                changed += delta != 0;
                for (int c = 0; c < 3; ++c) {
                    std::uint8_t* at = &expected[static_cast<std::size_t>(x * bpp + c * bits / 8)];
                    // Each sample is limited separately: with a change of 20, a sample of 250
                    // stops at 255 while one of 100 goes to 120.
                    const std::int64_t v = std::clamp<std::int64_t>((bits == 8 ? at[0] : at[0] | (at[1] << 8)) + delta, 0, max);
                    at[0] = static_cast<std::uint8_t>(v);
                    if (bits == 16) at[1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
            ASSERT_EQ(std::memcmp(image.GetRow(y), expected.data(), static_cast<std::size_t>(w * bpp)), 0) << y;
        }
        // Without this, a picture that the mask leaves untouched would pass the comparison and
        // prove nothing.
        EXPECT_GT(changed, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, UnsharpStorageTest, ::testing::ValuesIn(kStorages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnsharpMask, Examples) {
    CImageBuffer image;
    ASSERT_EQ(image.Create(ImageStorage::Heap, {6, 5}, imagetype::kGrey8, true), 1);
    for (std::int32_t y = 0; y < 5; ++y) std::memset(image.GetRow(y), 77, 6);
    // One bright pixel on an even ground, which any sharpening at all would alter.
    image.GetRow(2)[3] = 200;
    std::vector<std::uint8_t> before;
    for (std::int32_t y = 0; y < 5; ++y) before.insert(before.end(), image.GetRow(y), image.GetRow(y) + 6);
    auto snapshot = [&] {
        std::vector<std::uint8_t> now;
        for (std::int32_t y = 0; y < 5; ++y) now.insert(now.end(), image.GetRow(y), image.GetRow(y) + 6);
        return now;
    };
    EXPECT_TRUE(UnsharpMask({0, 10, 2, 16}, &image));  // amount 0: success, untouched
    EXPECT_EQ(snapshot(), before);

    CImageBuffer flat;
    ASSERT_EQ(flat.Create(ImageStorage::Mapping, {9, 7}, imagetype::kGrey16, true), 1);
    for (std::int32_t y = 0; y < 7; ++y)
        for (std::int32_t i = 0; i < 18; ++i) flat.GetRow(y)[i] = static_cast<std::uint8_t>(i % 2 ? 0x90 : 0x21);
    std::vector<std::uint8_t> flatBefore(flat.GetRow(3), flat.GetRow(3) + 18);
    // The blur of an even picture equals its level, so the difference is zero even without
    // threshold or shadow and at a high amount. A rounding error of one unit would be multiplied
    // by five and show here.
    EXPECT_TRUE(UnsharpMask({500, 30, 0, 0}, &flat));
    for (std::int32_t y = 0; y < 7; ++y) EXPECT_EQ(std::vector<std::uint8_t>(flat.GetRow(y), flat.GetRow(y) + 18), flatBefore);

    // One row of seven, radius 10 (weights 3, 40, 160, 255, 160, 40, 3; sum 661): the centre's blur
    // is 255 - floor((406 x (255 - side) + 255 x (255 - centre)) / 661).
    struct Case { int side, centre, threshold, shadow, expected; };
    // The first case in full: floor(109357 / 661) = 165, so the blur is 90, the difference 10, and
    // 8 is left after the threshold. The last: floor(164220 / 661) = 248, blur 7, difference 10,
    // and 17 becomes 25.
    const Case cases[] = {
        {83, 100, 2, 16, 108},   // difference 10, threshold 2: sharpened by 8
        {83, 100, 10, 16, 100},  // difference 10 within the threshold: left alone
        {0, 16, 2, 16, 16},      // at the shadow level: left alone
        {0, 17, 2, 16, 25},      // one above: difference 10, sharpened by 8
    };
    for (const Case& c : cases) {
        CImageBuffer row;
        ASSERT_EQ(row.Create(ImageStorage::Heap, {7, 1}, imagetype::kGrey8, true), 1);
        std::memset(row.GetRow(0), c.side, 7);
        row.GetRow(0)[3] = static_cast<std::uint8_t>(c.centre);
        // Amount 100 adds the remaining difference unscaled, and with a single row the vertical
        // pass changes nothing, so the formula above needs only one pass.
        ASSERT_TRUE(UnsharpMask({100, 10, c.threshold, c.shadow}, &row));
        EXPECT_EQ(row.GetRow(0)[3], c.expected) << c.side << " " << c.centre << " " << c.threshold;
    }
}

// A colour pixel whose luminance the mask leaves (a flat picture, a pixel at or below the shadow
// level) keeps its colour exactly, in both orders and depths.
TEST(UnsharpMask, ColoursItDoesNotSharpenStayExactly) {
    struct Case {
        std::int32_t type;
        std::array<int, 3> flat;
    };
    // Strong and uneven colours, for which a trip to luminance and back could easily be off by a
    // unit. The values are in memory order, so for the Bgr types the first one is blue.
    const Case flats[] = {
        {imagetype::kRgb8, {255, 0, 0}},
        {imagetype::kBgr8, {20, 200, 90}},
        {imagetype::kRgb16, {65535, 0, 0}},
        {imagetype::kBgr16, {5000, 40000, 12345}},
    };
    // Writes the three samples in memory order, low byte first in 16 bits; the reader below
    // mirrors it, so neither depends on the channel order.
    auto fill = [](CImageBuffer& image, std::int32_t x, std::int32_t y, std::array<int, 3> v) {
        std::uint8_t* p = image.GetRow(y) + x * image.GetBytesPerPixel();
        for (int c = 0; c < 3; ++c) {
            if (image.GetBitsPerChannel() == 8) p[c] = static_cast<std::uint8_t>(v[c]);
            else p[2 * c] = static_cast<std::uint8_t>(v[c]), p[2 * c + 1] = static_cast<std::uint8_t>(v[c] >> 8);
        }
    };
    auto at = [](CImageBuffer& image, std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = image.GetRow(y) + x * image.GetBytesPerPixel();
        std::array<int, 3> v{};
        for (int c = 0; c < 3; ++c) v[c] = image.GetBitsPerChannel() == 8 ? p[c] : p[2 * c] | (p[2 * c + 1] << 8);
        return v;
    };
    for (const Case& c : flats) {
        SCOPED_TRACE(c.type);
        CImageBuffer image;
        ASSERT_EQ(image.Create(ImageStorage::Heap, {9, 7}, c.type, true), 1);
        for (std::int32_t y = 0; y < 7; ++y)
            for (std::int32_t x = 0; x < 9; ++x) fill(image, x, y, c.flat);
        // Threshold and shadow are both 0, so only a luminance difference of exactly zero keeps
        // the colour.
        ASSERT_TRUE(UnsharpMask({500, 20, 0, 0}, &image));
        for (std::int32_t y = 0; y < 7; ++y)
            for (std::int32_t x = 0; x < 9; ++x) ASSERT_EQ(at(image, x, y), c.flat) << x << "," << y;
    }
    // A dark pixel amid bright grey: the grey around it is sharpened, the pixel itself lies below
    // the shadow level and keeps its colour.
    CImageBuffer image;
    ASSERT_EQ(image.Create(ImageStorage::Heap, {5, 5}, imagetype::kRgb8, true), 1);
    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 5; ++x) fill(image, x, y, {200, 200, 200});
    // The shadow of 16 passed below has to protect this pixel although its bright neighbours make
    // a large difference.
    fill(image, 2, 2, {20, 5, 10});
    ASSERT_TRUE(UnsharpMask({150, 10, 2, 16}, &image));
    EXPECT_EQ(at(image, 2, 2), (std::array{20, 5, 10}));
    // The grey pixel next to the dark one must change, which shows that the mask really ran on
    // this picture.
    EXPECT_NE(at(image, 2, 1), (std::array{200, 200, 200}));
}

TEST(UnsharpMask, FailingPlanesReachTheCaller) {
    CImageBuffer source, target;
    ASSERT_EQ(source.Create(ImageStorage::Heap, {8, 8}, imagetype::kRgb8, true), 1);
    ASSERT_EQ(target.Create(ImageStorage::Heap, {8, 8}, imagetype::kRgb8, true), 1);
    // The largest value is 7 x 30 + 23 = 233, so no sample wraps round.
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t i = 0; i < 24; ++i) source.GetRow(y)[i] = static_cast<std::uint8_t>(y * 30 + i);
    {
        // The limit is set after both images exist, so they keep their memory and only what the
        // sharpening asks for is refused.
        ScopedImageStorageSettings scope(fixtures::withoutMemory());
        // The result is false although the target has been filled: the copy comes first, and a
        // caller is left with an unsharpened picture.
        EXPECT_FALSE(ApplySharpenToImage(&source, &target, 100, 10, 2, 16));
        // Nothing was sharpened, so the copy's colours are the source's.
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t i = 0; i < 24; ++i) EXPECT_EQ(target.GetRow(y)[i], source.GetRow(y)[i]);
        // With amount 0 there is nothing to sharpen, so the call succeeds under the same limit
        // that made the previous one fail.
        EXPECT_TRUE(ApplySharpenToImage(&source, &target, 0, 10, 2, 16));
    }
    CImageBuffer other;
    ASSERT_EQ(other.Create(ImageStorage::Heap, {8, 8}, imagetype::kRgb16, true), 1);
    EXPECT_FALSE(ApplySharpenToImage(&source, &other, 100, 10, 2, 16));  // the copy fails
}

} // namespace
} // namespace pexora::core
