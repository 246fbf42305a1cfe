// Tone tables: the factor table, building and composing, the level mappings against ImageMagick,
// LookupTable16, and applying tables to images against libvips.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "app/core/correction/tone_table.h"
#include "app/core/image/image_buffer.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

// Holds the tone-table arithmetic to hand-written numbers and formulas, and to the output of the
// convert and vips commands, which two of the tests need to be able to run. A table has three
// colour rows and a master row of 256 levels each; the master acts before the colour rows, and
// building folds it into them. The tests share no state, and those that run a program pass raw
// bytes to it through a temporary folder of their own.
TEST(ToneTable, FactorTableByHand) {
    struct Case { std::int32_t value, balance, contrast; };
    // Factors count in 256ths: 256 leaves a level alone, 618 is about 2.41 times and 106 about
    // 0.41 times.
    const Case cases[] = {{-100, 106, 0}, {-50, 171, 106}, {0, 256, 256}, {50, 383, 618}, {100, 618, 65536}};
    for (const Case& c : cases) {
        EXPECT_EQ(BalanceFactor(c.value), c.balance) << c.value;
        EXPECT_EQ(ContrastFactor(c.value), c.contrast) << c.value;
    }
    // Index 200 holds the factor of value 0 and index 400 that of value 100, so the table has two
    // entries to each unit of value.
    EXPECT_EQ(ContrastFactorTable()[200], 256);
    EXPECT_EQ(ContrastFactorTable()[400], 0x10000);
}

// Each case starts from a default record, changes a few fields and states the expected red, green
// and blue as a formula of the level, which is then checked for all 256 levels.
TEST(ToneTable, BuiltFromTheRecord) {
    struct Case {
        const char* what;
        bool colourFilm;
        std::function<void(CCorrectParam&)> set;
        std::function<std::array<std::int32_t, 3>(std::int32_t)> expected;  // red, green, blue of level i
    };
    // Contrast works around the centre 128. At 100 the factor is 65536 / 256 = 256, so 127 drops
    // to 0, 129 rises to 255 and 128 stays; at -100 the factor is 0 and every level lands on 128.
    const Case cases[] = {
        {"default", true, [](CCorrectParam&) {}, [](std::int32_t i) { return std::array{i, i, i}; }},
        {"contrast 100", true, [](CCorrectParam& p) { p.contrast = 100; },
         [](std::int32_t i) { const std::int32_t v = i < 128 ? 0 : i == 128 ? 128 : 255; return std::array{v, v, v}; }},
        {"contrast -100", true, [](CCorrectParam& p) { p.contrast = -100; }, [](std::int32_t) { return std::array{128, 128, 128}; }},
        {"balance red 100", true, [](CCorrectParam& p) { p.balanceRed = 100; },
         [](std::int32_t i) { return std::array{std::min(i * 618 / 256, 255), i, i}; }},
        {"brightness 50", true, [](CCorrectParam& p) { p.brightness = 50; },
         [](std::int32_t i) { const std::int32_t v = std::min(i + 50, 255); return std::array{v, v, v}; }},
        {"red curve then master", true, [](CCorrectParam& p) {
             // The two curves give different results in the other order, which pins it: level 100
             // becomes 50 through the master and then 205 through red, whereas red first would
             // give 155 and then 77.
             for (int i = 0; i < 256; ++i) p.toneTable[kRed][i] = 255 - i, p.toneTable[kMaster][i] = i / 2;
         }, [](std::int32_t i) { return std::array{255 - i / 2, i / 2, i / 2}; }},
        {"monochrome keeps contrast, brightness and master", false, [](CCorrectParam& p) {
             // Balance, hue, the green curve and the red levels are set so that they would show if
             // monochrome film did not ignore them.
             p.balanceRed = 100, p.brightness = 10, p.hue = 40;
             // Level 200 becomes 55 through the master and 65 with the brightness; brightness
             // first would give 45.
             for (int i = 0; i < 256; ++i) p.toneTable[kGreen][i] = 0, p.toneTable[kMaster][i] = 255 - i;
             p.levels[kRed].inputBlack = 100;
         }, [](std::int32_t i) { const std::int32_t v = std::min(255 - i + 10, 255); return std::array{v, v, v}; }},  // master first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCorrectParam p;
        c.set(p);
        ToneTable t;
        BuildToneTable(c.colourFilm, t, 128, p);
        for (std::int32_t i = 0; i < 256; ++i) {
            const auto e = c.expected(i);
            ASSERT_EQ((std::array{t[0][i], t[1][i], t[2][i]}), e) << i;
            // The master row must come out as the identity, since its curve is already in the
            // colour rows and would otherwise act twice when the table is applied.
            ASSERT_EQ(t[kMaster][i], i);
        }
    }
}

TEST(ToneTable, ComposingWithLimitsMarksClippedLevels) {
    ToneTable t;
    BuildBalanceTable(t, 100, 0, 0, 0, 0, 128);
    // 123600 / 256 gives 482, well beyond the 8-bit range; the limit belongs to composing.
    EXPECT_EQ(t[0][200], 200 * 618 / 256);  // not limited while building
    ComposeToneTable(t, true);
    // 106 x 618 / 256 is 255 and still fits, while 107 gives 258. That level gets the marker
    // instead of 255, so clipped levels can be told from levels that are truly white.
    EXPECT_EQ(t[0][106], 255);
    EXPECT_EQ(t[0][107], kToneOutOfRange);
    EXPECT_EQ(t[1][106], 106);
    ToneTable again = t;
    ComposeToneTable(again, true);  // a composed table composes to itself
    EXPECT_EQ(again, t);
}

TEST(ToneTable, LookupTable16OfTheIdentityIsTheIdentity) {
    ToneTable t;
    SetIdentityToneTable(t);
    // Runs over all 65536 inputs, because values between two of the 256 entries have to be
    // interpolated without losing a unit.
    for (std::uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(LookupTable16(static_cast<std::uint16_t>(v), t[0]), v);
    // Steep last step: extrapolated and limited.
    t[0][254] = 100;
    // The step from 100 to 255 would carry the top values past 65535, so the result has to stop
    // there.
    EXPECT_EQ(LookupTable16(65535, t[0]), 65535);
    // 0x8080 is 128 x 257, level 128 in 16 bits; a change to entry 254 must not reach it.
    EXPECT_EQ(LookupTable16(0x8080, t[0]), 0x8080);
}

// Turns a level into the percentage the command line takes: 51 becomes 20%. Twelve digits keep the
// rounding far below one level; the stream's default of six would shorten 10 to 3.92157%.
std::string percent(std::int32_t level) {
    std::ostringstream s;
    s.precision(12);
    s << level * 100.0 / 255.0 << "%";
    return s.str();
}

TEST(ToneTable, LevelMappingsAgreeWithImageMagickLevel) {
    testing::TempDir dir;
    std::string ramp;
    for (int i = 0; i < 256; ++i) ramp.push_back(static_cast<char>(i));
    testing::writeFile(dir / "ramp.raw", ramp);
    // Gamma goes with the full input range: with narrowed inputs the level is cut to a whole
    // number before the power, which parts from ImageMagick by more than one just above black.
    const LevelsSetting cases[] = {
        {0, 255, 0, 255, 100}, {10, 245, 0, 255, 100}, {30, 200, 0, 255, 100}, {0, 255, 0, 255, 150},
        {0, 255, 0, 255, 50}, {0, 255, 0, 255, 80}, {0, 255, 0, 255, 300}, {0, 255, 40, 220, 100},
    };
    for (const LevelsSetting& l : cases) {
        // One command carries either the output range or the input range with gamma. A case may
        // therefore change only one of the two groups, or half of it would go unchecked.
        const bool output = l.outputBlack != 0 || l.outputWhite != 255;
        std::ostringstream command;
        command << "convert -size 256x1 -depth 8 gray:" << (dir / "ramp.raw").string() << " "
                << (output ? "+level " + percent(l.outputBlack) + "," + percent(l.outputWhite)
                           : "-level " + percent(l.inputBlack) + "," + percent(l.inputWhite) + "," + std::to_string(l.gamma / 100.0))
                << " -depth 8 gray:-";
        const auto run = testing::runCommand(command.str());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // One byte per level is needed before the loop below may index the output.
        ASSERT_EQ(run.out.size(), 256u);
        for (std::int32_t v = 0; v < 256; ++v) {
            const std::int32_t ours = output ? OutputLevel(v, l) : LevelsCurve(v, l);
            // The cast matters where char is signed, as 200 would otherwise read as -56. One level
            // of difference is allowed for rounding.
            ASSERT_NEAR(ours, static_cast<std::uint8_t>(run.out[v]), 1) << command.str() << " at " << v;
        }
    }
    // The inverses undo the mappings where they are one to one.
    const LevelsSetting l{0, 255, 20, 220, 100};
    // 256 inputs share the 201 outputs from 20 to 220, so some inputs fall together and the
    // inverse can only come back within 2.
    for (std::int32_t v = 0; v < 256; ++v) EXPECT_NEAR(OutputLevelInverse(OutputLevel(v, l), l), v, 2) << v;
    // An output range of zero width has no slope to divide by; the inverse answers 0.
    EXPECT_EQ(OutputLevelInverse(90, LevelsSetting{0, 255, 50, 50, 100}), 0);
    const LevelsSetting g{0, 255, 0, 255, 100};
    for (std::int32_t v = 0; v < 256; ++v) EXPECT_EQ(LevelsCurveInverse(LevelsCurve(v, g), g), v);
}

TEST(ToneTable, TwentyFourBitApplicationEqualsVipsMaplut) {
    testing::TempDir dir;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(27);
    // 61 pixels make 183 bytes a row, not a multiple of four, so a mix-up between packed rows and
    // padded ones would show.
    const std::int32_t w = 61, h = 23;
    CImageBuffer image;
    ASSERT_EQ(image.Create(ImageStorage::Heap, {w, h}, imagetype::kRgb8, false, nullptr, nullptr, 96, 96, 100, true), 1);
    std::string raw;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t i = 0; i < w * 3; ++i) {
            image.GetRow(y)[i] = static_cast<std::uint8_t>(random());
            raw.push_back(static_cast<char>(image.GetRow(y)[i]));
        }
    ToneTable table;
    std::string lut;
    // The master stays the identity because the three-band lookup image given to vips has no place
    // for it.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i) table[c][i] = c == kMaster ? i : static_cast<std::int32_t>(random() % 256);
    // Level is the outer loop and channel the inner one, which lays the table out as 256 pixels of
    // three bands.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) lut.push_back(static_cast<char>(table[c][i]));
    testing::writeFile(dir / "in.raw", raw);
    testing::writeFile(dir / "lut.raw", lut);
    // Source and target are the same image, so this also covers working in place; the input for
    // vips was saved beforehand.
    ASSERT_TRUE(ApplyToneTableToImage(&image, &image, table));
    const std::string d = dir.path().string() + "/";
    const auto run = testing::runCommand("vips rawload " + d + "in.raw " + d + "in.v " + std::to_string(w) + " " + std::to_string(h) +
                                         " 3 && vips rawload " + d + "lut.raw " + d + "lut.v 256 1 3 && vips maplut " + d + "in.v " +
                                         d + "out.v " + d + "lut.v && vips rawsave " + d + "out.v " + d + "out.raw");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string expected = testing::readFile(dir / "out.raw");
    ASSERT_EQ(expected.size(), raw.size());
    for (std::int32_t y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(image.GetRow(y), expected.data() + y * w * 3, static_cast<std::size_t>(w) * 3), 0) << y;
}

TEST(ToneTable, ImagesOfEveryCodeAndTheirRefusals) {
    ToneTable table;
    // Each row differs, so a swapped channel or a skipped master changes the result. Level 200
    // becomes 55 through the master, then 13, 27 and 41 through the three colour rows.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i) table[c][i] = c == kMaster ? 255 - i : (c + 1) * i / 4;
    struct Case { std::int32_t type; std::vector<std::uint8_t> in, out; };
    // 16-bit samples are stored low byte first: {0, 0x0A} is 0x0A00, level 10, and becomes 0xF500.
    const Case cases[] = {
        {imagetype::kGrey8, {10}, {245}},  // master alone
        {imagetype::kGrey16, {0, 0x0A}, {0, 0xF5}},
        {imagetype::kRgb8, {200, 200, 200}, {55 / 4, 2 * 55 / 4, 3 * 55 / 4}},          // master, then each channel
        {imagetype::kBgr8, {200, 200, 200}, {3 * 55 / 4, 2 * 55 / 4, 55 / 4}},
        {imagetype::kRgb16, {0, 200, 0, 200, 0, 200}, {0, 55 / 4, 0, 2 * 55 / 4, 0, 3 * 55 / 4}},
    };
    for (const Case& c : cases) {
        for (ImageStorage storage : {ImageStorage::Heap, ImageStorage::TemporaryFile}) {
            CImageBuffer source, target;
            ASSERT_EQ(source.Create(storage, {1, 1}, c.type, true), 1);
            ASSERT_EQ(target.Create(ImageStorage::Heap, {1, 1}, c.type, false), 1);
            std::memcpy(source.GetRow(0), c.in.data(), c.in.size());
            // A fresh copy for each run, so that nothing done to the table in one call can affect
            // the next.
            ToneTable t = table;
            ASSERT_TRUE(ApplyToneTableToImage(&source, &target, t));
            EXPECT_EQ(std::vector<std::uint8_t>(target.GetRow(0), target.GetRow(0) + c.out.size()), c.out) << c.type;
        }
    }
    CImageBuffer a, wider, deeper;
    ASSERT_EQ(a.Create(ImageStorage::Heap, {4, 4}, imagetype::kRgb8, true), 1);
    ASSERT_EQ(wider.Create(ImageStorage::Heap, {5, 4}, imagetype::kRgb8, true), 1);
    ASSERT_EQ(deeper.Create(ImageStorage::Heap, {4, 4}, imagetype::kRgb16, true), 1);
    ToneTable t = table;
    // A target of another width, or of another depth, is refused rather than partly filled.
    EXPECT_FALSE(ApplyToneTableToImage(&a, &wider, t));
    EXPECT_FALSE(ApplyToneTableToImage(&a, &deeper, t));
}

} // namespace
} // namespace pexora::core
