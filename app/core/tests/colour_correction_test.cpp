// The luma/chroma converter, hue/saturation/lightness and selective colour.
#include <gtest/gtest.h>

#include <cstring>

#include "app/core/correction/luma_chroma.h"
#include "app/core/image/image_buffer.h"

namespace pexora::core {
namespace {

TEST(LumaChroma, EveryGreyGoesToHue191Chroma1AndBack) {
    std::uint8_t hky[3];
    ToLumaChromaPixel8(std::array<std::uint8_t, 3>{0, 0, 0}.data(), hky);
    EXPECT_EQ((std::array{hky[0], hky[1], hky[2]}), (std::array<std::uint8_t, 3>{0, 0, 0}));
    for (int v = 1; v < 256; ++v) {
        const std::uint8_t grey[3] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)};
        ToLumaChromaPixel8(grey, hky);
        ASSERT_EQ((std::array{int{hky[0]}, int{hky[1]}, int{hky[2]}}), (std::array{191, 1, v}));
        std::uint8_t back[3];
        FromLumaChromaPixel8(hky, back);
        ASSERT_EQ(std::memcmp(back, grey, 3), 0) << v;
    }
}

TEST(LumaChroma, TheExhaustive8BitRoundTripStaysWithin7Levels) {
    int worst = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)};
                std::uint8_t hky[3], back[3];
                ToLumaChromaPixel8(bgr, hky);
                FromLumaChromaPixel8(hky, back);
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(back[c] - bgr[c]));
            }
    EXPECT_LE(worst, 7);
}

TEST(LumaChroma, SixteenBitRoundTripAndRowBlocks) {
    // Rows of a block lie RowBytes48 apart; the conversion works in place.
    const PixelBlockSize size{3, 2};
    std::vector<std::uint8_t> block(RowBytes48(3) * 2, 0);
    const std::uint16_t samples[6][3] = {{0, 0, 0}, {65535, 65535, 65535}, {1000, 30000, 60000}, {65535, 0, 0}, {0, 65535, 0}, {123, 456, 789}};
    for (int p = 0; p < 6; ++p)
        for (int c = 0; c < 3; ++c) {
            std::uint8_t* at = block.data() + (p / 3) * RowBytes48(3) + (p % 3) * 6 + 2 * c;
            at[0] = static_cast<std::uint8_t>(samples[p][c]);
            at[1] = static_cast<std::uint8_t>(samples[p][c] >> 8);
        }
    const auto original = block;
    GetLumaChromaConverter().ToLumaChroma16(block.data(), block.data(), size);
    EXPECT_EQ(block[RowBytes48(3) * 2 - 1], 0);  // padding untouched
    GetLumaChromaConverter().FromLumaChroma16(block.data(), block.data(), size);
    for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
        const int a = block[i] | (block[i + 1] << 8), b = original[i] | (original[i + 1] << 8);
        // The luminance weights (77, 151, 28) and the colour differences' (0.3, 0.59, 0.11) differ a
        // little, so a round trip moves a sample by less than a quarter of an 8-bit level.
        EXPECT_NEAR(a, b, 64) << i;
    }
}

// One 8-bit pixel (red, green, blue) through ApplyHslToRow8 with red at byte 2.
std::array<int, 3> hsl8(std::array<int, 3> rgb, std::int32_t h, std::int32_t s, std::int32_t l, bool limits) {
    std::uint8_t p[3] = {static_cast<std::uint8_t>(rgb[2]), static_cast<std::uint8_t>(rgb[1]), static_cast<std::uint8_t>(rgb[0])};
    ApplyHslToRow8(p, p, 3, 2, 1, 0, h, s, l, limits);
    return {p[2], p[1], p[0]};
}

std::array<int, 3> hsl16(std::array<int, 3> rgb, std::int32_t h, std::int32_t s, std::int32_t l, bool limits) {
    std::uint8_t p[6];
    for (int c = 0; c < 3; ++c) p[2 * c] = static_cast<std::uint8_t>(rgb[c]), p[2 * c + 1] = static_cast<std::uint8_t>(rgb[c] >> 8);
    ApplyHslToRow16(p, p, 6, 0, 1, 2, h, s, l, limits);
    return {p[0] | (p[1] << 8), p[2] | (p[3] << 8), p[4] | (p[5] << 8)};
}

TEST(HueSaturationLightness, Examples) {
    // Saturation -100: grey at the pixel's luminance.
    for (auto rgb : {std::array{200, 30, 90}, std::array{10, 250, 128}}) {
        const int y = (307 * rgb[0] + 604 * rgb[1] + 113 * rgb[2]) >> 10;
        EXPECT_EQ(hsl8(rgb, 0, -100, 0, false), (std::array{y, y, y}));
        const int y16 = (77 * rgb[0] * 257 + 151 * rgb[1] * 257 + 28 * rgb[2] * 257) >> 8;
        EXPECT_EQ(hsl16({rgb[0] * 257, rgb[1] * 257, rgb[2] * 257}, 0, -100, 0, false), (std::array{y16, y16, y16}));
    }
    // Saturation +100 with limits on a fully saturated red: white.
    EXPECT_EQ(hsl8({255, 0, 0}, 0, 100, 0, true), (std::array{255, 255, 255}));
    EXPECT_EQ(hsl16({65535, 0, 0}, 0, 100, 0, true), (std::array{65535, 65535, 65535}));
    EXPECT_NE(hsl8({255, 0, 0}, 0, 100, 0, false), (std::array{255, 255, 255}));
    // Lightness 100 adds 200 to the luminance.
    EXPECT_EQ(hsl8({20, 20, 20}, 0, 0, 100, false), (std::array{220, 220, 220}));
    EXPECT_EQ(hsl16({2000, 2000, 2000}, 0, 0, 10, false), (std::array{7120, 7120, 7120}));
    // Hue 180 turns half the circle: red goes to a cyan.
    const auto turned = hsl8({200, 40, 40}, 180, 0, 0, false);
    EXPECT_LT(turned[0], turned[1]);
    EXPECT_NEAR(turned[1], turned[2], 4);
}

// A pixel whose hue, chroma and luminance the correction does not move keeps its colour to the
// level, and a small correction moves a colour a little, the right way: what the rounded hue and
// chroma cannot carry of the colour goes along with them.
TEST(HueSaturationLightness, ColoursMoveOnlyAsFarAsTheCorrectionSays) {
    struct Case {
        std::array<int, 3> rgb;
        std::int32_t hue, saturation, lightness;
        bool sixteen;
        std::array<int, 3> expected;
    };
    const Case cases[] = {
        {{200, 30, 60}, 0, 1, 0, false, {201, 29, 60}},   // chroma 117 -> 118: a little more red
        {{20, 5, 10}, 0, 1, 0, false, {20, 5, 10}},       // chroma below 100: +1 % moves nothing
        {{255, 0, 0}, 1, 0, 0, false, {255, 0, 0}},       // one degree is less than a hue step
        {{90, 30, 200}, -1, 0, 0, false, {90, 30, 200}},
        {{90, 30, 200}, 0, 0, 10, false, {110, 50, 220}}, // lightness: the same shift everywhere
        {{10000, 10040, 10010}, 0, 1, 0, true, {10000, 10040, 10010}},
        {{40000, 1000, 9000}, 1, 0, 0, true, {40000, 1000, 9000}},
        {{40000, 1000, 9000}, 0, 0, 1, true, {40512, 1512, 9512}},
    };
    for (const Case& c : cases) {
        const auto out = c.sixteen ? hsl16(c.rgb, c.hue, c.saturation, c.lightness, false)
                                   : hsl8(c.rgb, c.hue, c.saturation, c.lightness, false);
        EXPECT_EQ(out, c.expected) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
    }
    // The same through an image, into another buffer.
    CImageBuffer source, target;
    ASSERT_EQ(source.Create(ImageStorage::Heap, {2, 1}, imagetype::kRgb8, true), 1);
    ASSERT_EQ(target.Create(ImageStorage::Heap, {2, 1}, imagetype::kRgb8, true), 1);
    const std::uint8_t pixels[6] = {200, 30, 60, 20, 5, 10};
    std::memcpy(source.GetRow(0), pixels, 6);
    ASSERT_TRUE(ApplyHslToImage(&source, &target, 0, 1, 0, false));
    const std::uint8_t expected[6] = {201, 29, 60, 20, 5, 10};
    EXPECT_EQ(std::memcmp(target.GetRow(0), expected, 6), 0);
}

TEST(HueSaturationLightness, ImagesOfEveryOrderAndTheirRefusals) {
    struct Case { std::int32_t type; std::vector<std::uint8_t> pixel; std::vector<std::uint8_t> grey; };
    const Case cases[] = {
        {imagetype::kRgb8, {200, 30, 90}, {}},
        {imagetype::kBgr8, {90, 30, 200}, {}},
        {imagetype::kRgb16, {0, 200, 0, 30, 0, 90}, {}},
        {imagetype::kBgr16, {0, 90, 0, 30, 0, 200}, {}},
    };
    for (const Case& c : cases) {
        CImageBuffer source, target;
        ASSERT_EQ(source.Create(ImageStorage::TemporaryFile, {1, 1}, c.type, true), 1);
        ASSERT_EQ(target.Create(ImageStorage::Heap, {1, 1}, c.type, false), 1);
        std::memcpy(source.GetRow(0), c.pixel.data(), c.pixel.size());
        ASSERT_TRUE(ApplyHslToImage(&source, &target, 0, -100, 0, false));
        const std::uint8_t* p = target.GetRow(0);
        const bool sixteen = c.pixel.size() == 6;
        const int y = sixteen ? (77 * 200 * 256 + 151 * 30 * 256 + 28 * 90 * 256) >> 8 : (307 * 200 + 604 * 30 + 113 * 90) >> 10;
        for (int s = 0; s < 3; ++s) EXPECT_EQ(sixteen ? p[2 * s] | (p[2 * s + 1] << 8) : p[s], y) << c.type << " sample " << s;
    }
    CImageBuffer a, wider, deeper;
    ASSERT_EQ(a.Create(ImageStorage::Heap, {4, 4}, imagetype::kRgb8, true), 1);
    ASSERT_EQ(wider.Create(ImageStorage::Heap, {5, 4}, imagetype::kRgb8, true), 1);
    ASSERT_EQ(deeper.Create(ImageStorage::Heap, {4, 4}, imagetype::kRgb16, true), 1);
    EXPECT_FALSE(ApplyHslToImage(&a, &wider, 10, 0, 0, false));
    EXPECT_FALSE(ApplyHslToImage(&a, &deeper, 10, 0, 0, false));
    CImageBuffer& b = wider;
    EXPECT_TRUE(ApplyHslToImage(&a, &b, 0, 0, 0, false));  // nothing to do
}

// One pixel (red, green, blue) through selective colour.
std::array<int, 3> selective(std::array<int, 3> rgb, int bits, const CCorrectParam& p) {
    std::uint8_t px[6];
    for (int c = 0; c < 3; ++c) {
        if (bits == 8) px[c] = static_cast<std::uint8_t>(rgb[c]);
        else px[2 * c] = static_cast<std::uint8_t>(rgb[c]), px[2 * c + 1] = static_cast<std::uint8_t>(rgb[c] >> 8);
    }
    ApplySelectiveColor(px, true, 1, 1, bits, 8, p);
    if (bits == 8) return {px[0], px[1], px[2]};
    return {px[0] | (px[1] << 8), px[2] | (px[3] << 8), px[4] | (px[5] << 8)};
}

TEST(SelectiveColour, Examples) {
    CCorrectParam cyanInReds;
    cyanInReds.selectiveColor[kRangeRed].cyan = 100;
    EXPECT_EQ(selective({255, 0, 0}, 8, cyanInReds), (std::array{0, 0, 0}));
    EXPECT_EQ(selective({65535, 0, 0}, 16, cyanInReds), (std::array{0, 0, 0}));
    EXPECT_EQ(selective({0, 255, 0}, 8, cyanInReds), (std::array{0, 255, 0}));

    // R = G = 200 > B belongs to the red and the green range.
    CCorrectParam both;
    both.selectiveColor[kRangeRed].cyan = 100;
    both.selectiveColor[kRangeGreen].magenta = 100;
    const int d = static_cast<int>(-100 * ((200 - 125.0) / 255) * 0.01 * 200);
    EXPECT_EQ(selective({200, 200, 50}, 8, both), (std::array{200 + d, 200 + d, 50}));

    // Black folds into the inks; the ink ranges work on the inverted colours.
    CCorrectParam blackInCyans;
    blackInCyans.selectiveColor[kRangeCyan].black = 50;
    const int ink = 255, w = 1;
    EXPECT_EQ(selective({0, 255, 255}, 8, blackInCyans), (std::array{0 - 0 * 0 + std::max(0, static_cast<int>(-ink * 50 * w * 0.01)), 255, 255}));
    EXPECT_EQ(selective({0, 200, 200}, 8, blackInCyans)[0], 0);

    // A grey pixel never changes, whatever is set.
    CCorrectParam all;
    for (auto& r : all.selectiveColor) r = {40, -30, 20, 10};
    for (int v : {0, 1, 128, 255}) EXPECT_EQ(selective({v, v, v}, 8, all), (std::array{v, v, v}));
}

TEST(SelectiveColour, ImagesInTheirChannelOrderAndNoGreyImages) {
    CCorrectParam cyanInReds;
    cyanInReds.selectiveColor[kRangeRed].cyan = 100;
    CImageBuffer rgb, bgr, grey;
    ASSERT_EQ(rgb.Create(ImageStorage::TemporaryFile, {1, 1}, imagetype::kRgb8, true), 1);
    ASSERT_EQ(bgr.Create(ImageStorage::Heap, {1, 1}, imagetype::kBgr8, true), 1);
    ASSERT_EQ(grey.Create(ImageStorage::Heap, {3, 1}, imagetype::kGrey8, true), 1);
    std::memcpy(rgb.GetRow(0), "\xFF\x00\x00", 3);
    std::memcpy(bgr.GetRow(0), "\x00\x00\xFF", 3);
    std::memcpy(grey.GetRow(0), "\xFF\x00\x00", 3);
    ASSERT_TRUE(ApplySelectiveColorToImage(&rgb, cyanInReds));
    ASSERT_TRUE(ApplySelectiveColorToImage(&bgr, cyanInReds));
    EXPECT_EQ(rgb.GetRow(0)[0], 0);
    EXPECT_EQ(bgr.GetRow(0)[2], 0);
    EXPECT_FALSE(ApplySelectiveColorToImage(&grey, cyanInReds));
    EXPECT_EQ(grey.GetRow(0)[0], 0xFF);
}

} // namespace
} // namespace pexora::core
