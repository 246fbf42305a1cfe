// Resize, dithering, rotation and mirroring of bitmaps: hand-computed fixtures for the arithmetic,
// ImageMagick for rotations, mirrors and the cubic filter.
#include <cmath>

#include <gtest/gtest.h>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/tests/imaging_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

using testing::colours;
using testing::patterned;
using testing::quoted;

TEST(BicubicProducts, HandComputedEntries) {
    struct Case { int phase, value, expected; };
    // W(d) = 1.3 d^3 - 2.3 d^2 + 1 below 1, -0.7 (d^3 - 5 d^2 + 8 d - 4) from 1 to 2.
    const Case cases[] = {
        {0, 255, 255},  {0, 100, 100},
        {16, 100, 87},   // W(0.25) = 0.8765625
        {32, 255, 149},  // W(0.5) = 0.5875 -> 149.8125
        {64, 255, 0},    // W(1) = 0
        {80, 100, -9},   // W(1.25) = -0.0984375, truncated toward zero
        {96, 255, -22},  // W(1.5) = -0.0875 -> -22.3125
        {128, 255, 0},   // the last phase is 0
    };
    for (const Case& c : cases) EXPECT_EQ(BicubicProduct(c.phase, c.value), c.expected) << c.phase << "," << c.value;
}

TEST(ResizeBicubic, EnlargingKeepsEdgeRunsOfTheEndPixels) {
    // 100 -> 250 gives a whole scale of 2: outputs 0-2 copy a row's first pixel, 247-249 its last.
    // (Rows are alike, so the vertical pass at scale 1 leaves them as they are.)
    const CDibBitmap source = testing::painted24(100, 100, [](int x, int) {
        return rgb(static_cast<std::uint8_t>(x * 37), static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(x * x));
    });
    CDibBitmap wide;
    ASSERT_EQ(wide.ResizeBicubic(source, {0, 0, 250, 100}, {0, 0, 100, 100}), 1);
    ASSERT_EQ(wide.GetSize(), (BitmapSize{250, 100}));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x <= 2; ++x) ASSERT_EQ(wide.ColourAt(x, y), source.ColourAt(0, y)) << x << "," << y;
        for (int x = 247; x <= 249; ++x) ASSERT_EQ(wide.ColourAt(x, y), source.ColourAt(99, y)) << x << "," << y;
    }
    // Output 3 interpolates at p = 3 * 100 * 64 / 250 = 76: m = 1, k = 12, with the phases
    // 76, 12, 52 and 116 over pixels 0-3 of the row.
    const CDibBitmap ramp = testing::painted24(100, 1, [](int x, int) { return rgb(static_cast<std::uint8_t>(2 * x), 0, 200); });
    CDibBitmap line;
    ASSERT_EQ(line.ResizeBicubic(ramp, {0, 0, 250, 1}, {0, 0, 100, 1}), 1);
    const int red = BicubicProduct(76, 0) + BicubicProduct(12, 2) + BicubicProduct(52, 4) + BicubicProduct(116, 6);
    // W(1.1875) x 0 = 0, W(0.1875) x 2 = 1.855 -> 1, W(0.8125) x 4 = 0.716 -> 0, W(1.8125) x 6 = -0.12 -> 0
    EXPECT_EQ(red, 1);
    EXPECT_EQ(line.ColourAt(3, 0) & 0xFF, static_cast<ColourRef>(red));
}

TEST(ResizeBicubic, TinyAndOddSizesStayInsideTheirLines) {
    struct Case { int sw, sh, dw, dh; };
    const Case cases[] = {{1, 1, 5, 5}, {1, 7, 9, 3}, {7, 1, 3, 9}, {5, 5, 1, 1}, {3, 3, 200, 2},
                          {2, 2, 3, 3}, {13, 11, 7, 29}, {2, 1, 1, 2}, {31, 17, 64, 35}};
    for (const Case& c : cases) {
        const CDibBitmap source = patterned(c.sw, c.sh, 24);
        CDibBitmap out;
        ASSERT_EQ(out.ResizeBicubic(source, {0, 0, c.dw, c.dh}, {0, 0, c.sw, c.sh}), 1) << c.sw << "x" << c.sh;
        EXPECT_EQ(out.GetSize(), (BitmapSize{c.dw, c.dh}));
        if (c.sw == 1 && c.sh == 1) {
            for (const ColourRef v : colours(out)) EXPECT_EQ(v, source.ColourAt(0, 0));
        }
    }
    // A uniform picture stays uniform at any size, within the 2 levels that truncating negative
    // products toward zero adds; a source that is not 24-bit is stretched
    // first; a part of the source is resampled on its own.
    CDibBitmap flat;
    ASSERT_EQ(flat.Create({9, 4}, 24, nullptr, {}, rgb(90, 140, 200)), 1);
    CDibBitmap big;
    ASSERT_EQ(big.ResizeBicubic(flat, {0, 0, 23, 17}, {0, 0, 9, 4}), 1);
    for (const ColourRef v : colours(big)) ASSERT_NEAR(static_cast<int>(v & 0xFF), 90, 2);
    CDibBitmap fromEight;
    ASSERT_EQ(fromEight.ResizeBicubic(patterned(6, 6, 8), {0, 0, 12, 12}, {0, 0, 6, 6}), 1);
    EXPECT_EQ(fromEight.GetBitsPerPixel(), 24);
    CDibBitmap invalid;
    EXPECT_EQ(big.ResizeBicubic(invalid, {0, 0, 3, 3}, {0, 0, 3, 3}), 0);
}

// Pixel for pixel against the same arithmetic written out plainly in Python, over parts, blocks of
// lines that do not divide evenly, enlargement and reduction.
TEST(ResizeBicubic, EqualsThePlainArithmetic) {
    pexora::testing::TempDir dir;
    const CDibBitmap source = patterned(53, 37, 24);
    ASSERT_TRUE(testing::writeBmpFile(source, dir / "source.bmp"));
    struct Case { Rect dest, part; };
    const Case cases[] = {{{0, 0, 131, 70}, {0, 0, 53, 37}}, {{0, 0, 19, 11}, {0, 0, 53, 37}}, {{5, 5, 45, 23}, {3, 4, 50, 21}}};
    for (const Case& c : cases) {
        CDibBitmap out;
        ASSERT_EQ(out.ResizeBicubic(source, c.dest, c.part), 1);
        ASSERT_TRUE(testing::writeBmpFile(out, dir / "out.bmp"));
        EXPECT_EQ(testing::run("/usr/bin/python3 " + std::string(CORE_TEST_TOOLS) + "/bicubic_resize.py " + quoted(dir / "source.bmp") +
                               " " + quoted(dir / "out.bmp") + " " + std::to_string(c.part.left) + " " + std::to_string(c.part.top) +
                               " " + std::to_string(c.part.right) + " " + std::to_string(c.part.bottom)),
                  "equal\n");
    }
}

// The interior of an enlargement against ImageMagick's cubic filter with B = 0, C = 0.7 (the same
// kernel). ImageMagick maps pixel centres while this resize maps left edges, a shift of
// (1 - source/destination) / 2 source pixels; the picture is smooth, so that shift costs little.
TEST(ResizeBicubic, EnlargementAgreesWithImageMagickCubic) {
    pexora::testing::TempDir dir;
    const CDibBitmap source = testing::painted24(40, 30, [](int x, int y) {
        const double r = 128 + 100 * std::sin(x / 6.0) * std::cos(y / 7.0);
        const double g = 30 + 5 * x, b = 40 + 6 * y;
        return rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
    });
    ASSERT_TRUE(testing::writeBmpFile(source, dir / "source.bmp"));
    CDibBitmap ours;
    ASSERT_EQ(ours.ResizeBicubic(source, {0, 0, 100, 75}, {0, 0, 40, 30}), 1);
    testing::run("convert " + quoted(dir / "source.bmp") + " -filter Cubic -define filter:b=0 -define filter:c=0.7 "
                 "-resize 100x75! -compress none BMP3:" + quoted(dir / "magick.bmp"));
    CDibBitmap magick;
    ASSERT_EQ(magick.LoadFile(dir / "magick.bmp"), 1);
    double squares = 0;
    int samples = 0;
    for (int y = 5; y < 70; ++y)
        for (int x = 5; x < 95; ++x)
            for (int shift = 0; shift < 24; shift += 8) {
                const double d = static_cast<double>((ours.ColourAt(x, y) >> shift) & 0xFF) - ((magick.ColourAt(x, y) >> shift) & 0xFF);
                squares += d * d;
                ++samples;
            }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / samples));
    RecordProperty("psnr", std::to_string(psnr));
    EXPECT_GT(psnr, 38.0) << psnr;  // 40.4 dB when written
}

TEST(Dithering, OneBitSourcesReadSetBitsAsBlack) {
    // As GetPixel reads them: a set bit is black and a clear one white, whatever the table.
    CDibBitmap one;
    ASSERT_EQ(one.Create({4, 1}, 1), 1);
    one.SetPixel(0, 0, 1);
    one.SetPixel(1, 0, 0);
    CDibBitmap eight, again;
    ASSERT_EQ(one.ConvertTo8Bit(eight), 1);
    EXPECT_EQ(eight.GetBits()[0], 226);  // black, an exact grey
    EXPECT_EQ(eight.GetBits()[1], 225);  // white, the cube's corner
    ASSERT_EQ(one.ConvertTo1Bit(again), 1);
    EXPECT_EQ(again.GetBits()[0] & 0xC0, 0x40);
}

TEST(Dithering, ExactGreysAndTheEnds) {
    struct Case { int grey; int index; };
    for (const Case c : {Case{64, 228}, Case{128, 7}, Case{0, 226}, Case{224, 233}}) {
        CDibBitmap flat;
        ASSERT_EQ(flat.Create({17, 9}, 24, nullptr, {}, rgb(c.grey, c.grey, c.grey)), 1);
        CDibBitmap out;
        ASSERT_EQ(flat.ConvertTo8Bit(out), 1);
        EXPECT_EQ(out.Header().clrUsed, 256u);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x) ASSERT_EQ(out.GetBits()[static_cast<std::size_t>(y) * out.GetRowBytes() + x], c.index) << c.grey;
    }
    for (const int level : {0, 255}) {
        CDibBitmap flat;
        ASSERT_EQ(flat.Create({13, 5}, 24, nullptr, {}, rgb(level, level, level)), 1);
        CDibBitmap out;
        ASSERT_EQ(flat.ConvertTo1Bit(out), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_EQ(out.GetPixel(x, y), level ? 0 : 0xFFFFFF) << "set bits read 0";
        EXPECT_EQ(out.GetBits()[0], level ? 0xFF : 0x00);
    }
}

TEST(Dithering, MeansSurviveTheDiffusion) {
    // A ramp across 256 columns: the share of set bits follows the grey level.
    const CDibBitmap ramp = testing::painted24(256, 64, [](int x, int) {
        const auto v = static_cast<std::uint8_t>(x);
        return rgb(v, v, v);
    });
    CDibBitmap bits;
    ASSERT_EQ(ramp.ConvertTo1Bit(bits), 1);
    double sum = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) sum += bits.GetPixel(x, y) == 0 ? 255 : 0;
    EXPECT_NEAR(sum / (256 * 64), 127.5, 1.0);

    // Palette and colour sources dither to 8 bits with their channel means kept.
    const CDibBitmap colour = patterned(61, 37, 24);
    for (const int depth : {4, 8, 24}) {
        CDibBitmap source = depth == 24 ? CDibBitmap(&colour) : patterned(61, 37, depth);
        CDibBitmap out;
        ASSERT_EQ(source.ConvertTo8Bit(out), 1);
        for (int shift = 0; shift < 24; shift += 8) {
            double in = 0, got = 0;
            for (int y = 0; y < 37; ++y)
                for (int x = 0; x < 61; ++x) in += (source.ColourAt(x, y) >> shift) & 0xFF, got += (out.ColourAt(x, y) >> shift) & 0xFF;
            EXPECT_NEAR(got / (61 * 37), in / (61 * 37), 2.0) << depth << " bits, channel " << shift / 8;
        }
    }
}

// Rotations and mirrors of odd-sized 8- and 24-bit bitmaps equal ImageMagick's.
class RotateAgainstImageMagick : public ::testing::TestWithParam<int> {};

TEST_P(RotateAgainstImageMagick, QuarterTurnsAndMirrors) {
    const int bits = GetParam();
    pexora::testing::TempDir dir;
    const CDibBitmap source = patterned(37, 23, bits);
    ASSERT_TRUE(testing::writeBmpFile(source, dir / "source.bmp"));
    struct Case { const char* magick; int degrees; bool horizontal, vertical; };
    const Case cases[] = {{"-rotate 90", 90, false, false},   {"-rotate 180", 180, false, false},
                          {"-rotate 270", 270, false, false}, {"-rotate 270", -90, false, false},
                          {"-rotate 90", 450, false, false},  {"-flop", 0, true, false},
                          {"-flip", 0, false, true},          {"-flip -flop", 0, true, true}};
    for (const Case& c : cases) {
        CDibBitmap ours(&source);
        if (c.degrees) ASSERT_EQ(ours.Rotate(c.degrees), 1);
        else ours.Flip(c.horizontal, c.vertical);
        ASSERT_TRUE(testing::writeBmpFile(ours, dir / "ours.bmp"));
        testing::run("convert " + quoted(dir / "source.bmp") + " " + c.magick + " " + quoted(dir / "magick.png"));
        EXPECT_EQ(testing::differingPixels(dir / "ours.bmp", dir / "magick.png"), "0") << c.magick << " / " << c.degrees;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, RotateAgainstImageMagick, ::testing::Values(8, 24),
                         [](const auto& info) { return std::to_string(info.param) + "Bits"; });

TEST(Rotate, FullTurnsAndTheQuarterTurnCorner) {
    for (const int degrees : {360, -720, 0}) {
        CDibBitmap b = patterned(5, 3, 24);
        const auto before = colours(b);
        const auto generation = b.Generation();
        EXPECT_EQ(b.Rotate(degrees), 1);
        EXPECT_EQ(b.Generation(), generation) << "untouched";
        EXPECT_EQ(colours(b), before);
    }
    CDibBitmap b = patterned(5, 3, 24);
    const ColourRef bottomLeft = b.ColourAt(0, 2);
    ASSERT_EQ(b.Rotate(90), 1);
    EXPECT_EQ(b.GetSize(), (BitmapSize{3, 5}));
    EXPECT_EQ(b.ColourAt(0, 0), bottomLeft);
    CDibBitmap empty;
    EXPECT_EQ(empty.Rotate(90), 0);
    // Bitmaps below 8 bits turn bit by bit; the palette stays.
    for (const int depth : {1, 4}) {
        CDibBitmap small = patterned(11, 6, depth);
        const CDibBitmap original(&small);
        ASSERT_EQ(small.Rotate(180), 1);
        EXPECT_EQ(*small.Palette(), *original.Palette());
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 11; ++x) ASSERT_EQ(small.ColourAt(x, y), original.ColourAt(10 - x, 5 - y)) << depth;
    }
}

// 45 degrees of a 5 x 3 bitmap whose index is 1 + x + 5y. The four corners turned by the sine
// table (181/256) span (-2, 0) to (2, 4): 5 x 5 (the top-left and bottom-right corners alone would
// give a width of 0). The corners of the last pixel give e = 1, f = 0; the inverse turn is table
// step 224 (s = -181, c = 181), so pixel (j, i) reads source (181 (j - 1 + i) >> 8,
// 181 (i - j + 1) >> 8), and 0 outside.
TEST(Rotate, FortyFiveDegreesByInverseMapping) {
    CDibBitmap b;
    ASSERT_EQ(b.Create({5, 3}, 8), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) b.SetPixel(x, y, static_cast<std::uint32_t>(1 + x + 5 * y));
    ASSERT_EQ(b.Rotate(45), 1);
    ASSERT_EQ(b.GetSize(), (BitmapSize{5, 5}));
    const int expected[5][5] = {{0, 1, 0, 0, 0},
                                {6, 1, 2, 0, 0},
                                {11, 7, 3, 3, 0},
                                {12, 13, 8, 4, 5},
                                {0, 13, 14, 10, 5}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(b.GetBits()[static_cast<std::size_t>(4 - i) * b.GetRowBytes() + static_cast<std::size_t>(j)], expected[i][j])
                << j << "," << i;
}

TEST(Flip, SubBytePixelsAreLeftAloneByTheHorizontalFlip) {
    CDibBitmap one = patterned(9, 4, 1);
    const auto before = colours(one);
    one.Flip(true, false);
    EXPECT_EQ(colours(one), before);
    one.Flip(false, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(one.ColourAt(x, y), before[static_cast<std::size_t>((3 - y) * 9 + x)]);
}

} // namespace
} // namespace pexora::core
