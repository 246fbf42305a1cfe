// The line stages on small blocks: exposure gains, tone tables, the reduction to 8 bits, the
// flip, and the sharpening whose result must not depend on how the image is cut into blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "scanlib/core/pipeline/line_stages.h"

namespace pexora::scanlib {
namespace {

std::vector<std::uint8_t> samples16(const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> bytes(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(values[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(values[i] >> 8);
    }
    return bytes;
}
std::uint16_t at16(const std::vector<std::uint8_t>& bytes, std::size_t i) {
    return static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

struct GainCase {
    std::int32_t model;
    FilmModeCode film;
    std::array<double, 4> exposure;
    bool aeArea;
    double expected;  // gain of the first channel
};

TEST(ExposureGains, FollowTheFilmAndModelConstants) {
    const GainCase cases[] = {
        {9, FILM_MODE_COLOUR_NEGATIVE, {0, 0, 0, 0}, false, std::pow(2.0, 2.4975)},
        {9, FILM_MODE_COLOUR_NEGATIVE, {0, 0, 0, 0}, true, 1.0},
        {3, FILM_MODE_COLOUR_NEGATIVE, {0, 0, 0, 0}, false, std::pow(2.0, 3.25 * 0.8)},
        {8, FILM_MODE_COLOUR_NEGATIVE, {0.5, 0, 0, 0}, false, std::pow(2.0, (-0.5 + 3.14) * 0.7)},
        {8, FILM_MODE_MONO_NEGATIVE, {0, 0, 0, 1}, false, std::pow(2.0, (-1 + 4.0) * 0.6)},
        {5, FILM_MODE_MONO_NEGATIVE, {0, 0, 0, 1}, false, std::pow(2.0, -0.6)},
        {8, FILM_MODE_COLOUR_POSITIVE, {1, 0, 0, -2}, false, 0.5},
        {8, FILM_MODE_ELECTRON_MICROSCOPE, {0, 0, 0, 1}, false, 0.5},
    };
    for (const GainCase& c : cases) {
        const ChannelGains g = computeExposureGains(c.model, c.film, c.exposure.data(), c.aeArea);
        EXPECT_DOUBLE_EQ(g[0], c.expected) << "model " << c.model << " film " << c.film;
    }
    const double monoExposure[4] = {0, 0, 0, 1};
    EXPECT_EQ(computeExposureGains(8, FILM_MODE_MONO_POSITIVE, monoExposure, false)[1], 1.0) << "one channel only";
}

TEST(ToneStages, GainsSaturateAndTablesApplyPerChannel) {
    std::vector<std::uint16_t> red(65536), green(65536), blue(65536);
    for (std::uint32_t j = 0; j < 65536; ++j) {
        red[j] = static_cast<std::uint16_t>(j);
        green[j] = static_cast<std::uint16_t>(65535 - j);
        blue[j] = static_cast<std::uint16_t>(j / 2);
    }
    const ToneLuts luts{red.data(), green.data(), blue.data()};

    auto block = samples16({40000, 1000, 65535, 100, 200, 300});
    applyGain16(block.data(), 2, 3, {2.0, 1.0, 0.5});
    EXPECT_EQ(at16(block, 0), 65535) << "a gain past the top saturates";
    EXPECT_EQ(at16(block, 2), 32768);  // trunc(65535 × 0.5 + 0.5)
    EXPECT_EQ(at16(block, 3), 200);

    block = samples16({40000, 1000, 6000});
    EXPECT_TRUE(applyGainAndLut(block.data(), luts, 1, 3, false, {2.0, 1.0, 1.0}));
    EXPECT_EQ(at16(block, 0), red[65535]) << "a saturated index uses the table's last entry";
    EXPECT_EQ(at16(block, 1), green[1000]);
    EXPECT_EQ(at16(block, 2), blue[6000]);

    block = samples16({0x1234, 0x5678, 0x9ABC});
    EXPECT_TRUE(applyToneLut(block.data(), luts, 1, 3, true));
    EXPECT_EQ(block[0], red[0x1234] >> 8);
    EXPECT_EQ(block[1], green[0x5678] >> 8);
    EXPECT_EQ(block[2], blue[0x9ABC] >> 8);

    // A missing table changes nothing and is reported, so the caller reduces the block itself.
    block = samples16({0x1234, 0x5678, 0x9ABC});
    const auto before = block;
    EXPECT_FALSE(applyToneLut(block.data(), {red.data(), nullptr, blue.data()}, 1, 3, true));
    EXPECT_EQ(block, before);
    reduceTo8Bit(block.data(), 3);
    EXPECT_EQ((std::vector<std::uint8_t>{block[0], block[1], block[2]}), (std::vector<std::uint8_t>{0x12, 0x56, 0x9A}));

    // Without tables the gains alone apply, with the same 8-bit output.
    block = samples16({0x4000});
    EXPECT_TRUE(applyGainAndLut(block.data(), {}, 1, 1, true, {1.5, 1, 1}));
    EXPECT_EQ(block[0], 0x60);
}

// Gain and table in one pass give exactly what the gain stage followed by the table stage (or the
// reduction to 8 bits) gives, on blocks short and long enough to take either way through it.
TEST(ToneStages, GainAndTableMatchTheTwoStagesInTurn) {
    std::vector<std::uint16_t> red(65536), green(65536), blue(65536);
    for (std::uint32_t j = 0; j < 65536; ++j) {
        red[j] = static_cast<std::uint16_t>(j * 40503u);
        green[j] = static_cast<std::uint16_t>(65535 - j);
        blue[j] = static_cast<std::uint16_t>(j / 3 + 7);
    }
    const ToneLuts luts{red.data(), green.data(), blue.data()};
    struct Case {
        ChannelGains gains;
        int channels;
        bool eightBit;
        bool tables;
    };
    const Case cases[] = {
        {{0.8, 1.1, 1.3}, 3, false, true},  {{0.8, 1.1, 1.3}, 3, true, true},
        {{1.0, 0.5, 2.0}, 3, false, false}, {{65535.0 / 65534.0, 1e-3, 3.7}, 3, true, false},
        {{0.3000001, 1, 1}, 1, false, true}, {{1.7, 1, 1}, 1, true, true},
    };
    for (std::size_t pixels : {std::size_t(1000), std::size_t(65536 * 2)}) {
        for (const Case& c : cases) {
            // Every sample value, in a scattered order (40503 is odd, so 65536 samples take them all).
            std::vector<std::uint16_t> values(pixels * static_cast<std::size_t>(c.channels));
            for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint16_t>(i * 40503u);
            auto joined = samples16(values);
            auto stepwise = joined;
            const ToneLuts tables = c.tables ? luts : ToneLuts{};
            ASSERT_TRUE(applyGainAndLut(joined.data(), tables, pixels, c.channels, c.eightBit, c.gains));
            applyGain16(stepwise.data(), pixels, c.channels, c.gains);
            if (c.tables) ASSERT_TRUE(applyToneLut(stepwise.data(), luts, pixels, c.channels, c.eightBit));
            else if (c.eightBit) reduceTo8Bit(stepwise.data(), values.size());
            const std::size_t bytes = values.size() * (c.eightBit ? 1 : 2);
            EXPECT_TRUE(std::equal(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(bytes), stepwise.begin()))
                << pixels << " pixels, " << c.channels << " channels, gain " << c.gains[0]
                << (c.eightBit ? ", 8 bits" : ", 16 bits") << (c.tables ? ", tables" : "");
        }
    }
}

TEST(Flip, SwapsLinesAndKeepsTheMiddleOne) {
    std::vector<std::uint8_t> lines{1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    flipBlockVertically(1, 5, 2, lines.data());
    EXPECT_EQ(lines, (std::vector<std::uint8_t>{5, 5, 4, 4, 3, 3, 2, 2, 1, 1}));
}

// Sharpens one whole image in blocks of `blockLines` as the line worker does and returns the
// image the host would assemble, or the line numbers it would receive. Bottom-up, the blocks come
// as the reader packs such a pass: full blocks from the bottom, the rest at the top, each block's
// lines top first.
struct Assembled {
    std::vector<std::uint16_t> image;
    std::vector<std::int32_t> firstLines;
    std::vector<std::int32_t> lineCounts;
};

Assembled sharpenInBlocks(const std::vector<std::uint16_t>& source, const Sharpener::Geometry& g, std::int32_t blockLines,
                          bool bottomUp = false) {
    const std::size_t lineSamples = static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.channels);
    std::vector<std::uint8_t> ring(lineSamples * 2 * 3);
    Sharpener sharpener(g, ring.data());
    Assembled out;
    out.image.assign(source.size(), 0);
    for (std::int32_t done = 0; done < g.imageLines; done += blockLines) {
        std::int32_t count = std::min(blockLines, g.imageLines - done);
        const std::int32_t first = bottomUp ? g.imageLines - done - count : done;
        std::vector<std::uint16_t> part(source.begin() + static_cast<std::ptrdiff_t>(first * lineSamples),
                                        source.begin() + static_cast<std::ptrdiff_t>((first + count) * lineSamples));
        auto block = samples16(part);
        block.resize(static_cast<std::size_t>(blockLines) * lineSamples * 2);
        std::int32_t firstLine = first;
        const bool tail = bottomUp ? sharpener.sharpenBlockFromBottom(block.data(), count, firstLine, blockLines)
                                   : sharpener.sharpenBlock(block.data(), count, firstLine, blockLines);
        auto place = [&](const std::uint8_t* data, std::int32_t from, std::int32_t n) {
            out.firstLines.push_back(from);
            out.lineCounts.push_back(n);
            for (std::size_t i = 0; i < static_cast<std::size_t>(n) * lineSamples; ++i)
                out.image[static_cast<std::size_t>(from) * lineSamples + i] =
                    static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        };
        place(block.data(), firstLine, count);
        if (tail) place(sharpener.tailLine(), bottomUp ? 0 : g.imageLines - 1, 1);
    }
    return out;
}

TEST(Sharpening, BrightPixelsOnlyAndTheSameResultInAnyBlocking) {
    Sharpener::Geometry g{6, 9, 1, 2, 50};
    std::vector<std::uint16_t> image(6 * 9);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint16_t>(20000 + (i * 7919) % 20000);
    image[6 * 4 + 2] = 12800;   // at the threshold: copied
    image[6 * 5 + 3] = 12801;   // just above: sharpened

    const Assembled whole = sharpenInBlocks(image, g, 9);
    ASSERT_EQ(whole.firstLines, (std::vector<std::int32_t>{0}));
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(whole.image[static_cast<std::size_t>(x)], image[static_cast<std::size_t>(x)]) << "first line unchanged";
        EXPECT_EQ(whole.image[48u + static_cast<std::size_t>(x)], image[48u + static_cast<std::size_t>(x)]) << "last line unchanged";
    }
    for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(whole.image[static_cast<std::size_t>(y * 6)], image[static_cast<std::size_t>(y * 6)]);
        EXPECT_EQ(whole.image[static_cast<std::size_t>(y * 6 + 5)], image[static_cast<std::size_t>(y * 6 + 5)]);
    }
    EXPECT_EQ(whole.image[6 * 4 + 2], 12800);
    auto expected = [&](int x, int y) {
        auto v = [&](int xx, int yy) { return static_cast<double>(image[static_cast<std::size_t>(yy * 6 + xx)]); };
        const double edge = 4 * v(x, y) - v(x - 1, y) - v(x + 1, y) - v(x, y - 1) - v(x, y + 1);
        return static_cast<std::uint16_t>(std::trunc(std::clamp(v(x, y) + 50 * edge * 0.01 + 0.5, 0.0, 65535.0)));
    };
    EXPECT_EQ(whole.image[6 * 5 + 3], expected(3, 5));
    EXPECT_EQ(whole.image[6 * 2 + 2], expected(2, 2));

    // Blocks of 3 lines: every later block one line earlier, the last one arriving full and
    // followed by the image's last line on its own.
    const Assembled threes = sharpenInBlocks(image, g, 3);
    EXPECT_EQ(threes.firstLines, (std::vector<std::int32_t>{0, 2, 5, 8}));
    EXPECT_EQ(threes.lineCounts, (std::vector<std::int32_t>{2, 3, 3, 1}));
    EXPECT_EQ(threes.image, whole.image);
    // Blocks of 4 lines: the last block has room and takes the last line itself.
    const Assembled fours = sharpenInBlocks(image, g, 4);
    EXPECT_EQ(fours.firstLines, (std::vector<std::int32_t>{0, 3, 7}));
    EXPECT_EQ(fours.lineCounts, (std::vector<std::int32_t>{3, 4, 2}));
    EXPECT_EQ(fours.image, whole.image);

    // Bottom-up the same image arrives from its last line: every later block is reported one line
    // later, the image's first line comes last on its own after a full top block, or as the top
    // block's own first line when that block has room.
    const Assembled threesUp = sharpenInBlocks(image, g, 3, true);
    EXPECT_EQ(threesUp.firstLines, (std::vector<std::int32_t>{7, 4, 1, 0}));
    EXPECT_EQ(threesUp.lineCounts, (std::vector<std::int32_t>{2, 3, 3, 1}));
    EXPECT_EQ(threesUp.image, whole.image);
    const Assembled foursUp = sharpenInBlocks(image, g, 4, true);
    EXPECT_EQ(foursUp.firstLines, (std::vector<std::int32_t>{6, 2, 0}));
    EXPECT_EQ(foursUp.lineCounts, (std::vector<std::int32_t>{3, 4, 2}));
    EXPECT_EQ(foursUp.image, whole.image);
    EXPECT_EQ(sharpenInBlocks(image, g, 9, true).image, whole.image);
}

TEST(Sharpening, StrengthGrowsWithTheResolutionAboveTheBase) {
    EXPECT_EQ(Sharpener::strengthFor(2820, 705, 706), static_cast<std::uint8_t>(std::trunc(50.0 / 2115)));
    EXPECT_EQ(Sharpener::strengthFor(2820, 705, 2820), 50);
    EXPECT_EQ(Sharpener::strengthFor(4800, 1200, 2400), 16);
}

} // namespace
} // namespace pexora::scanlib
