// The correction engine on 24-bit bitmaps, the automatic corrections, and image buffers shown as
// bitmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/core/correction/preview_correction.h"
#include "app/core/correction/tone_table.h"
#include "app/core/image/image_buffer.h"
#include "app/core/imaging/dib_bitmap.h"

namespace pexora::core {
namespace {

// A 24-bit bitmap whose pixels (blue, green, red) come from f(x, y).
CDibBitmap bitmap(std::int32_t w, std::int32_t h, const std::function<std::array<int, 3>(int, int)>& f) {
    // The result is a plain value, so Create is checked with EXPECT: an ASSERT returns without a
    // value and compiles only in void functions. Create gives 1 on success.
    CDibBitmap b;
    EXPECT_EQ(b.Create({w, h}, 24), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto bgr = f(x, y);
            // The offset uses GetRowBytes and not 3 * w, because DIB rows are padded to a multiple
            // of four bytes: five pixels take 15 bytes but the next row starts at 16. Here y
            // counts rows as they lie in memory, which pixel() below does too, so the two always
            // agree.
            for (int c = 0; c < 3; ++c) b.GetBits()[static_cast<std::size_t>(y) * b.GetRowBytes() + 3 * x + c] = static_cast<std::uint8_t>(bgr[c]);
        }
    return b;
}

std::array<int, 3> pixel(const CDibBitmap& b, int x, int y) {
    const std::uint8_t* p = b.GetBits() + static_cast<std::size_t>(y) * b.GetRowBytes() + 3 * x;
    return {p[0], p[1], p[2]};
}

TEST(PreviewCorrection, ToneTablesOnBitmaps) {
    // Across a row, red takes the values 50, 100, 150 and 200, which puts two columns on each side
    // of the overflow tested below.
    const CDibBitmap source = bitmap(4, 3, [](int x, int y) { return std::array{x * 60, y * 100, 50 + x * 50}; });
    // The target is built from the source so that size and depth match; the two calls with eight
    // and wider break one of these conditions each.
    CDibBitmap target(&source), eight;
    ASSERT_EQ(eight.Create({4, 3}, 8), 1);
    ToneTable t;
    SetIdentityToneTable(t);
    EXPECT_EQ(ApplyToneTableToDib(&source, &eight, t, false), 8);
    CDibBitmap wider = bitmap(5, 3, [](int, int) { return std::array{0, 0, 0}; });
    EXPECT_EQ(ApplyToneTableToDib(&source, &wider, t, false), kDibSizesDiffer);
    // The same mismatch of sizes comes back as plain false here, while ApplyToneTableToDib names
    // it with a code.
    EXPECT_FALSE(ApplyHslToDib(&source, &wider, 10, 0, 0, false));

    // Balance red +100 with limits: red bytes that would pass 255 show inverted.
    ASSERT_EQ(ApplyBalanceToDib(&source, &target, 100, 0, 0, 0, 0, 128, true), kDibDone);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const auto in = pixel(source, x, y), out = pixel(target, x, y);
            // Red 50 gives 50 * 618 / 256 = 120 and red 100 gives 241, so both are stored as they
            // are. Red 150 gives 362 and red 200 gives 482, both past 255, so the target must show
            // 255 - 150 = 105 and 255 - 200 = 55. Blue and green must come through unchanged.
            const int red = in[2] * 618 / 256;
            EXPECT_EQ(out, (std::array{in[0], in[1], red > 255 ? 255 - in[2] : red})) << x << "," << y;
        }
}

TEST(PreviewCorrection, ThePipelineAndMonochromeFilm) {
    // Red falls from 200 to 100 across the row while blue rises from 40 to 180, so the left pixels
    // are dominated by red and the last column by blue.
    const CDibBitmap source = bitmap(3, 2, [](int x, int y) { return std::array{40 + x * 70, 90 + y * 60, 200 - x * 50}; });
    CCorrectParam p;
    p.balanceRed = 60;
    p.brightness = 10;
    p.saturation = -100;
    p.selectiveColor[kRangeRed].cyan = 20;
    CDibBitmap colour(&source), mono(&source);
    // Both calls get the same parameters and differ only in the first argument, true for colour
    // and false for monochrome, so a difference between the two results comes from that flag.
    ASSERT_TRUE(ApplyCorrectionToDib(true, 8, &source, &colour, 128, p));
    ASSERT_TRUE(ApplyCorrectionToDib(false, 8, &source, &mono, 128, p));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const auto c = pixel(colour, x, y);
            EXPECT_EQ(c[0], c[1]);  // saturation -100: grey (selective colour leaves grey alone)
            EXPECT_EQ(c[1], c[2]);
            const auto in = pixel(source, x, y), m = pixel(mono, x, y);
            // Monochrome: balance and saturation gone, brightness kept; red selective colour
            // still applies to a red-dominant pixel.
            EXPECT_EQ(m[0], std::min(in[0] + 10, 255));
            // Red is not compared, because the selective colour may still move it. Blue and green
            // only gain the brightness: the largest values, 180 and 150, become 190 and 160, so
            // the limit of 255 is not reached with this source.
            EXPECT_EQ(m[1], std::min(in[1] + 10, 255));
        }
}

TEST(AutomaticCorrections, Examples) {
    EXPECT_EQ(MeanLuminance(nullptr), 0);
    const CDibBitmap ramp = bitmap(256, 1, [](int x, int) { return std::array{x, x, x}; });
    // The sum is 32640 and the exact mean 127.5, so the expected 127 also fixes that the fraction
    // is dropped and not rounded.
    EXPECT_EQ(MeanLuminance(&ramp), 127);  // (0 + 1 + ... + 255) / 256
    const CDibBitmap weighted = bitmap(1, 1, [](int, int) { return std::array{100, 0, 0}; });
    // This is 30700 >> 10 = 29. The single pixel has only its first byte set, so no other weight
    // can hide a mistake in this one.
    EXPECT_EQ(MeanLuminance(&weighted), (307 * 100) >> 10);  // byte 0 carries 307

    CCorrectParam p;
    // Both values start away from zero, so the zeros expected below prove that the function writes
    // them and does not just leave them alone.
    p.contrast = 40, p.brightness = 40;
    // Black and white pixels already span the whole range, so there is nothing to stretch.
    const CDibBitmap full = bitmap(2, 1, [](int x, int) { return std::array{x * 255, x * 255, x * 255}; });
    AutoBrightnessContrast(&full, MeanLuminance(&full), p);
    EXPECT_EQ(p.contrast, 0);
    EXPECT_EQ(p.brightness, 0);
    const CDibBitmap narrow = bitmap(2, 1, [](int x, int) { return std::array{60 + x * 100, 60 + x * 100, 60 + x * 100}; });
    AutoBrightnessContrast(&narrow, 110, p);
    // The levels present are 60 and 160, and the shifts give back just these numbers.
    const int lo = (1024 * 60) >> 10, hi = (1024 * 160) >> 10;
    // A slope of 255 / 100 spreads the 100 levels over the full range. The setting is the angle of
    // that slope beyond 45 degrees, as a percentage of 45 degrees: atan(2.55) is about 1.197,
    // which gives 52.4 and is cut to 52.
    const int contrast = static_cast<int>((std::atan(255.0 / (hi - lo)) - 0.7853981635) * 100 / 0.7853981635);
    EXPECT_EQ(p.contrast, contrast);
    // The mean 110 lies 50 levels above the darkest one. The contrast factor, in 256ths, scales
    // that distance, and the brightness is the step from the old mean to the floored result.
    EXPECT_EQ(p.brightness, static_cast<int>(std::floor(ContrastFactor(contrast) * (110.0 - lo) / 256)) - 110);
    ToneTable t;
    // The settings are fed back through the table builder with the same mean of 110 and no
    // balance, which checks that the two functions agree on what contrast and brightness mean.
    BuildBalanceTable(t, 0, 0, 0, p.contrast, p.brightness, 110);
    EXPECT_EQ(t[0][lo], 0);  // the darkest level goes to black

    std::int32_t r[256] = {}, g[256] = {}, b[256] = {};
    // Only three bins are written and the rest stay as they were, so each new set of values needs
    // zeroed arrays. The 1000 at level 128 stands for the body of the picture between the two
    // small ends.
    auto fill = [](std::int32_t* h, int black, int white) { h[black] = 50, h[white] = 50, h[128] = 1000; };
    LevelsSetting levels[4];
    fill(r, 10, 250), fill(g, 12, 248), fill(b, 14, 246);
    AutoLevelsFromHistogram(true, r, g, b, levels, 10);
    // Blacks 10, 12, 14 are close: all three take the grey black, whose first count of
    // (50 + 0 + 0) / 3 = 16 lies at 10; the whites likewise at 250.
    EXPECT_EQ((std::array{levels[0].inputBlack, levels[1].inputBlack, levels[2].inputBlack}), (std::array{10, 10, 10}));
    EXPECT_EQ((std::array{levels[0].inputWhite, levels[1].inputWhite, levels[2].inputWhite}), (std::array{250, 250, 250}));
    // With the first argument true the result goes into the three channels and the master entry
    // stays at its defaults.
    EXPECT_EQ(levels[kMaster], LevelsSetting{});
    std::int32_t r2[256] = {}, g2[256] = {}, b2[256] = {};
    fill(r2, 10, 250), fill(g2, 12, 250), fill(b2, 20, 250);
    AutoLevelsFromHistogram(true, r2, g2, b2, levels, 20);
    // Blacks 10, 12 and 20 lie too far apart to be merged, so each channel keeps its own. The
    // common white of 250 comes out the same either way.
    EXPECT_EQ((std::array{levels[0].inputBlack, levels[1].inputBlack, levels[2].inputBlack}), (std::array{10, 12, 20}));
    EXPECT_EQ((std::array{levels[0].inputWhite, levels[1].inputWhite, levels[2].inputWhite}), (std::array{250, 250, 250}));
    AutoLevelsFromHistogram(false, r2, g2, b2, levels, 16);
    // With the first argument false the grey histogram sets the master entry. Level 10 holds 50 /
    // 3 = 16, which just equals the last argument, and is still expected as the black.
    EXPECT_EQ(levels[kMaster].inputBlack, 10);
    EXPECT_EQ(levels[kMaster].inputWhite, 250);
    // The array still holds the channel values of the call before, so the defaults here show that
    // they are reset.
    EXPECT_EQ(levels[kRed], LevelsSetting{});

    // A single saturated pixel in grey surroundings: its chroma is far above the smoothed chroma.
    const CDibBitmap speck = bitmap(5, 5, [](int x, int y) { return x == 2 && y == 2 ? std::array{0, 0, 255} : std::array{90, 90, 90}; });
    p.hue = 30, p.lightness = 20;
    AutoSaturation(&speck, 128, p);
    EXPECT_EQ(p.hue, 0);
    EXPECT_EQ(p.lightness, 0);
    EXPECT_EQ(p.saturation, 100);
    // All pixels are zero, so there is no chroma at all, and the 100 left in p by the speck must
    // be replaced by 0.
    const CDibBitmap grey = bitmap(3, 3, [](int, int) { return std::array{0, 0, 0}; });
    AutoSaturation(&grey, 128, p);
    EXPECT_EQ(p.saturation, 0);
}

TEST(ImageBufferAsBitmap, PackedDibsReadBackAsBitmaps) {
    struct Case { std::int32_t type; int bits; };
    // The second number is the expected bitmap depth: 16-bit channels are reduced to eight bits,
    // so both RGB types give 24 and both grey types give 8.
    for (const Case c : {Case{imagetype::kRgb16, 24}, Case{imagetype::kRgb8, 24}, Case{imagetype::kGrey16, 8}, Case{imagetype::kGrey8, 8}}) {
        CImageBuffer image;
        // Width 7 makes the rows need padding (21 bytes become 24, 7 become 8), and the unequal
        // resolutions 300 and 150 would show a swap of the two axes.
        ASSERT_EQ(image.Create(ImageStorage::Mapping, {7, 5}, c.type, false, nullptr, nullptr, 300, 150), 1);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::uint32_t i = 0; i < image.GetRowBytes(); ++i) image.GetRow(y)[i] = static_cast<std::uint8_t>(y * 40 + i * 3);
        const auto packed = image.ToPackedDib();
        CDibBitmap b;
        ASSERT_EQ(b.CreateFromPackedDib(packed), 1) << c.type;
        EXPECT_EQ(b.GetSize(), (BitmapSize{7, 5}));
        EXPECT_EQ(b.GetBitsPerPixel(), c.bits);
        EXPECT_EQ(b.Header().xPelsPerMeter, static_cast<std::int32_t>(300 * kInchesPerMetre));
        EXPECT_EQ(b.Header().yPelsPerMeter, static_cast<std::int32_t>(150 * kInchesPerMetre));
        std::vector<std::uint8_t> expected(b.GetRowBytes());
        for (std::int32_t y = 0; y < 5; ++y) {
            ASSERT_TRUE(image.ConvertRowToDib(y, expected.data()));
            // The packed DIB is stored bottom-up: image row 0 is found at memory row 4 and image
            // row 4 at the start.
            const std::uint8_t* row = b.GetBits() + static_cast<std::size_t>(4 - y) * b.GetRowBytes();
            // Only the pixel bytes are compared, 21 or 7 of them; the padding at the end of the
            // row carries no picture.
            EXPECT_EQ(std::memcmp(row, expected.data(), 7 * static_cast<std::size_t>(c.bits / 8)), 0) << c.type << " row " << y;
        }
    }
    // With hue/saturation/lightness: saturation -100 gives grey rows.
    CImageBuffer image;
    ASSERT_EQ(image.Create(ImageStorage::TemporaryFile, {3, 2}, imagetype::kRgb8, true), 1);
    // The length of 9, three pixels of three bytes, has to be given because the literal contains
    // zero bytes, at which a string copy would stop. Both rows get the same bytes, so it does not
    // matter below which of them memory row 0 holds.
    for (std::int32_t y = 0; y < 2; ++y) std::memcpy(image.GetRow(y), "\xC8\x1E\x5A\x10\xF0\x80\x00\x00\xFF", 9);
    CDibBitmap b;
    ASSERT_EQ(b.CreateFromPackedDib(image.ToPackedDibHsl(0, -100, 0)), 1);
    for (int x = 0; x < 3; ++x) {
        const auto p = pixel(b, x, 0);
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
    }
}

} // namespace
} // namespace pexora::core
