// Frame-border detection on planar pictures made for each case: bands of border at each side,
// negative and positive film, colour and monochrome film, both criteria.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/film/film_codes.h"
#include "app/core/imaging/frame_border.h"
#include "app/core/util/geometry.h"

namespace pexora::core {
namespace {

// Three planes of width x height samples, one after the other.
struct PlanarPicture {
    int width, height;
    std::vector<std::uint8_t> samples;

    PlanarPicture(int w, int h, std::uint8_t fill) : width(w), height(h), samples(static_cast<std::size_t>(3 * w * h), fill) {}
    std::uint8_t& at(int channel, int x, int y) {
        return samples[static_cast<std::size_t>((channel * height + y) * width + x)];
    }
    // Columns [x0, x1) and rows [y0, y1) set to v in the given channels.
    PlanarPicture& paint(int x0, int x1, int y0, int y1, std::uint8_t v, std::initializer_list<int> channels = {0, 1, 2}) {
        for (const int c : channels)
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) at(c, x, y) = v;
        return *this;
    }
    FrameBorderRequest request(FilmModeCode mode, int lowThreshold = 0) const {
        FrameBorderRequest r;
        r.right = width;
        r.bottom = height;
        r.pixels = samples.data();
        r.filmModeCode = mode;
        r.width = static_cast<std::uint32_t>(width);
        r.height = static_cast<std::uint32_t>(height);
        for (int c = 0; c < 3; ++c) r.channels[c] = {c * width * height, 1, width};
        r.lowThreshold = lowThreshold;
        return r;
    }
};

constexpr FilmModeCode kColourPositive = 5, kColourNegative = 6, kMonoPositive = 9;

TEST(FrameBorder, MarginsOfTheCases) {
    struct Case {
        const char* what;
        PlanarPicture picture;
        FilmModeCode mode;
        int lowThreshold;
        BorderMargins expected;
    };
    const Case cases[] = {
        {"no border", PlanarPicture(300, 200, 120), kColourPositive, 0, {0, 0, 0, 0}},
        {"12 dark columns at the left", PlanarPicture(300, 200, 120).paint(0, 12, 0, 200, 10), kColourPositive, 0, {10, 0, 0, 0}},
        {"40 dark columns exceed a tenth", PlanarPicture(300, 200, 120).paint(0, 40, 0, 200, 0), kColourPositive, 0, {15, 0, 0, 0}},
        {"each side its own band", PlanarPicture(300, 200, 120).paint(0, 8, 0, 200, 5).paint(293, 300, 0, 200, 5)
                                       .paint(0, 300, 0, 9, 5).paint(0, 300, 194, 200, 5),
         kColourPositive, 0, {6, 5, 7, 4}},
        {"a band of 2 stays 2", PlanarPicture(300, 200, 120).paint(0, 2, 0, 200, 0), kColourPositive, 0, {2, 0, 0, 0}},
        {"clear base of negative film", PlanarPicture(300, 200, 120).paint(0, 12, 0, 200, 240), kColourNegative, 0, {10, 0, 0, 0}},
        {"clear base is picture on positive film", PlanarPicture(300, 200, 120).paint(0, 12, 0, 200, 240), kColourPositive, 0, {0, 0, 0, 0}},
        {"235 is no border on negative film", PlanarPicture(300, 200, 120).paint(0, 12, 0, 200, 234), kColourNegative, 0, {0, 0, 0, 0}},
        {"21 is no border", PlanarPicture(300, 200, 120).paint(0, 12, 0, 200, 21), kColourPositive, 0, {0, 0, 0, 0}},
        {"completely dark", PlanarPicture(300, 200, 3), kColourPositive, 0, {15, 15, 10, 10}},
        {"monochrome film tests the first channel", PlanarPicture(300, 200, 120).paint(0, 12, 0, 200, 0, {0}), kMonoPositive, 0, {10, 0, 0, 0}},
        {"monochrome film ignores the others", PlanarPicture(300, 200, 120).paint(0, 12, 0, 200, 0, {1, 2}), kMonoPositive, 0, {0, 0, 0, 0}},
        {"colour film needs most channels dark", PlanarPicture(300, 200, 120).paint(0, 12, 0, 200, 0, {0}), kColourPositive, 0, {0, 0, 0, 0}},
        // Columns dark over their top 60 %: image lines for the normal criterion, border for
        // the sensitive one, which also adds 2.
        {"half-dark columns, normal", PlanarPicture(300, 200, 120).paint(0, 12, 0, 120, 0), kColourPositive, 0, {0, 0, 0, 0}},
        {"half-dark columns, sensitive", PlanarPicture(300, 200, 120).paint(0, 12, 0, 120, 0), kColourPositive, 1, {14, 2, 2, 2}},
        // Each end of these columns counts its 39 dark samples plus 1 (the run of three image
        // samples less 2): 80 of 100, not below the threshold of 80, so they are border.
        {"per-end count at the threshold", PlanarPicture(300, 100, 120).paint(0, 12, 0, 39, 0, {0}).paint(0, 12, 61, 100, 0, {0}),
         kMonoPositive, 0, {10, 0, 0, 0}},
        {"one below the threshold", PlanarPicture(300, 100, 120).paint(0, 12, 0, 38, 0, {0}).paint(0, 12, 61, 100, 0, {0}),
         kMonoPositive, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const FrameBorderRequest r = c.picture.request(c.mode, c.lowThreshold);
        EXPECT_EQ(MeasureBorders(r), c.expected) << c.what;
    }
}

TEST(FrameBorder, ImageLinesMustRunThreeInARow) {
    // Lines 0-4 border, 5-6 picture, 7 border, then picture: the count restarts after line 7.
    PlanarPicture p(300, 200, 120);
    p.paint(0, 5, 0, 200, 0).paint(7, 8, 0, 200, 0);
    EXPECT_EQ(MeasureBorderLines(p.request(kColourPositive), BorderSide::Left), 8 - 2);
    // Side by side with the sensitive criterion the result grows by 2 and is capped by the lines.
    PlanarPicture thin(4, 50, 0);
    EXPECT_EQ(MeasureBorderLines(thin.request(kColourPositive, 1), BorderSide::Left), 4);
    EXPECT_EQ(MeasureBorderLines(thin.request(kColourPositive, 0), BorderSide::Left), 2);
}

TEST(FrameBorder, DetectShrinksTheRectangleByTheLargerMargins) {
    PlanarPicture p(300, 200, 120);
    p.paint(0, 12, 0, 200, 0).paint(0, 300, 190, 200, 0);
    FrameBorderRequest normal = p.request(kColourPositive);
    DetectFrameBorder(normal);
    EXPECT_EQ((Rect{normal.left, normal.top, normal.right, normal.bottom}), (Rect{10, 0, 300, 192}));
    FrameBorderRequest sensitive = p.request(kColourPositive, 1);
    DetectFrameBorder(sensitive);
    EXPECT_EQ((Rect{sensitive.left, sensitive.top, sensitive.right, sensitive.bottom}), (Rect{14, 2, 298, 188}));

    // The same picture interleaved bottom-up (a 24-bit DIB: blue, green, red) gives the same margins.
    std::vector<std::uint8_t> dib(static_cast<std::size_t>(300 * 3 * 200));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            for (int c = 0; c < 3; ++c) dib[static_cast<std::size_t>(((199 - y) * 300 + x) * 3 + (2 - c))] = p.at(c, x, y);
    FrameBorderRequest interleaved = p.request(kColourPositive);
    interleaved.pixels = dib.data();
    for (int c = 0; c < 3; ++c) interleaved.channels[c] = {199 * 900 + (2 - c), 3, -900};
    EXPECT_EQ(MeasureBorders(interleaved), MeasureBorders(p.request(kColourPositive)));
}

} // namespace
} // namespace pexora::core
