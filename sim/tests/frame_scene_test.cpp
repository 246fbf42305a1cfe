// The scene as the device layer scans it: every frame of a strip holds one whole picture, centred
// in the frame's scan window and framed by unexposed film base, whichever way the carriage runs.
#include <algorithm>
#include <set>

#include "devicelayer/scsi/tests/scsi_bench.h"

namespace pexora::sim::test {
namespace {

using devicelayer::test::ScsiBench;

// An index image as the device layer delivers it, in image order.
struct Image {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint16_t> rgb;  // height x width x 3
    bool bottomUp = false;           // the lines came bottom-up: the carriage ran backwards
    std::uint16_t at(std::int32_t x, std::int32_t y, int c) const {
        return rgb.at((static_cast<std::size_t>(y) * width + x) * 3 + c);
    }

    static std::int32_t Callback(std::int32_t, void* info, std::intptr_t user) {
        auto& image = *reinterpret_cast<Image*>(user);
        const auto& p = *static_cast<const ProgressInfo*>(info);
        if (!p.hasData) return 0;
        if (p.firstLine == image.height - 1 && image.rgb.empty()) image.bottomUp = true;
        image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        for (std::int32_t i = 0; i < image.width * 3; ++i)
            image.rgb[static_cast<std::size_t>(p.firstLine) * image.width * 3 + i] =
                static_cast<std::uint16_t>(p.data[2 * i] | p.data[2 * i + 1] << 8);
        return 0;
    }
};

struct Sun {
    double x = 0, y = 0;                // centre, in image pixels
    std::int32_t width = 0, height = 0; // extent
    std::size_t pixels = 0;
};

// The sun is the one yellow-white disc: the brightest red, with clearly less blue.
Sun FindSun(const Image& image) {
    std::uint16_t maxRed = 0;
    for (std::int32_t y = 0; y < image.height; ++y)
        for (std::int32_t x = 0; x < image.width; ++x) maxRed = std::max(maxRed, image.at(x, y, 0));
    Sun sun;
    std::int32_t x0 = image.width, x1 = -1, y0 = image.height, y1 = -1;
    for (std::int32_t y = 0; y < image.height; ++y)
        for (std::int32_t x = 0; x < image.width; ++x) {
            const double r = image.at(x, y, 0), b = image.at(x, y, 2);
            if (r < 0.85 * maxRed || b > 0.8 * r) continue;
            ++sun.pixels;
            sun.x += x, sun.y += y;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (sun.pixels == 0) return sun;
    sun.x /= static_cast<double>(sun.pixels);
    sun.y /= static_cast<double>(sun.pixels);
    sun.width = x1 - x0 + 1;
    sun.height = y1 - y0 + 1;
    return sun;
}

struct StripCase {
    const char* name;
    std::int32_t model;
    std::int16_t resolution;        // index resolution
    std::int32_t width, height;     // index image of a whole 35-mm frame
    std::int32_t baseLines, baseColumns;  // unexposed film base at each edge of the image, at least
};

// A colour pass of a whole 35-mm frame of a colour positive at the case's resolution.
BaseScanParams wholeFrame(const StripCase& c, std::int32_t scanType, std::int32_t frame, double exposure) {
    BaseScanParams p{};
    p.scanType = scanType;
    p.filmFormat = 1;
    p.filmType = 5;
    p.frameNumber = frame;
    p.pixelsPerLine = c.width;
    p.lineCount = c.height;
    p.resolution = c.resolution;
    p.bytesPerSample = 2;
    p.scanKind = SCAN_KIND_COLOUR;
    p.sampleCount = 1;
    for (double& e : p.exposure) e = exposure;
    return p;
}

class FrameScene : public ScsiBench, public ::testing::WithParamInterface<StripCase> {};

TEST_P(FrameScene, EveryFrameOfAStripHoldsOneWholeCentredPicture) {
    const StripCase& c = GetParam();
    Open("sim:model" + std::to_string(c.model) + "?holder=strip&frames=6&warmup=0&motion=0&dust=0", c.model);
    BringUp();
    // The picture is a 36 x 24 mm landscape lying along the film, its sky on the right of the
    // image; the sun's disc is 0.16 landscape widths across, its centre 0.72 widths along the
    // film from the landscape's left edge (the picture's first rows) and 0.12 widths below its
    // top edge (the picture's right edge).
    const double pixelsPerMm = c.resolution / 25.4;
    const double sunDiameter = 0.16 * 36 * pixelsPerMm;
    const double sunX = c.width / 2.0 + (12 - 0.12 * 36) * pixelsPerMm;
    const double sunY = c.height / 2.0 + (0.72 - 0.5) * 36 * pixelsPerMm;

    std::set<bool> directions;
    std::vector<Sun> suns;
    for (std::int32_t frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::int16_t number = static_cast<std::int16_t>(frame);
        ASSERT_EQ(Action(ACTION_MOVE_TO_FRAME, &number), STATUS_OK) << Log();
        BaseScanParams p = wholeFrame(c, BASE_SCAN_INDEX, frame, 1.0);
        Image image;
        image.width = c.width;
        image.height = c.height;
        ASSERT_EQ(Action(ACTION_BASE_SCAN, &p, &Image::Callback, reinterpret_cast<std::intptr_t>(&image)), STATUS_OK)
            << Log();
        ASSERT_EQ(image.rgb.size(), static_cast<std::size_t>(c.width) * c.height * 3);
        directions.insert(image.bottomUp);

        const Sun sun = FindSun(image);
        // One sun, whole: a single disc of the picture's sun size where the centred picture puts it.
        EXPECT_NEAR(sun.width, sunDiameter, 3);
        EXPECT_NEAR(sun.height, sunDiameter, 3);
        EXPECT_NEAR(static_cast<double>(sun.pixels), 3.14159 / 4 * sunDiameter * sunDiameter, 0.15 * sunDiameter * sunDiameter);
        EXPECT_NEAR(sun.x, sunX, 2.5);
        EXPECT_NEAR(sun.y, sunY, 2.5);
        suns.push_back(sun);

        // Film base around the picture, dark in every channel; sky on the image's right, fields on
        // its left.
        const std::uint16_t dark = 2000;
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x) {
                const bool edge = y < c.baseLines || y >= c.height - c.baseLines || x < c.baseColumns ||
                                  x >= c.width - c.baseColumns;
                if (!edge) continue;
                for (int ch = 0; ch < 3; ++ch) ASSERT_LT(image.at(x, y, ch), dark) << x << "," << y << " c" << ch;
            }
        const std::int32_t right = c.width - c.baseColumns - 4, left = c.baseColumns + 3, middle = c.height / 2;
        EXPECT_GT(image.at(right, middle, 2), image.at(right, middle, 0)) << "sky on the right";
        EXPECT_GT(image.at(left, middle, 1), image.at(left, middle, 2)) << "fields on the left";
    }
    // The same place in every frame, from passes in both directions.
    EXPECT_EQ(directions.size(), 2u);
    for (const Sun& sun : suns) {
        EXPECT_NEAR(sun.x, suns.front().x, 1.0);
        EXPECT_NEAR(sun.y, suns.front().y, 1.0);
    }
}

// The light a pass gathers follows the exposure the device layer asks for, however the device
// gets there: a preview pass's short exposure time made up by the channels' analogue levels and
// amplifiers, a final scan's long exposure counted in units of four. The sun's red of one frame
// scanned both ways at one resolution agrees, and grows with the exposure until it clips.
TEST_P(FrameScene, EveryPassGathersTheLightItsExposureAsksFor) {
    const StripCase& c = GetParam();
    Open("sim:model" + std::to_string(c.model) + "?holder=strip&frames=6&warmup=0&motion=0&dust=0", c.model);
    BringUp();
    std::int16_t frame = 2;
    auto sunRed = [&](std::int32_t scanType, double exposure) {
        EXPECT_EQ(Action(ACTION_MOVE_TO_FRAME, &frame), STATUS_OK) << Log();
        BaseScanParams p = wholeFrame(c, scanType, frame, exposure);
        Image image;
        image.width = c.width;
        image.height = c.height;
        EXPECT_EQ(Action(ACTION_BASE_SCAN, &p, &Image::Callback, reinterpret_cast<std::intptr_t>(&image)), STATUS_OK) << Log();
        const Sun sun = FindSun(image);
        return static_cast<double>(image.at(static_cast<std::int32_t>(sun.x), static_cast<std::int32_t>(sun.y), 0));
    };
    const double preview = sunRed(BASE_SCAN_INDEX, 1.0), final = sunRed(BASE_SCAN_FINAL, 1.0);
    EXPECT_NEAR(preview, final, 0.03 * final) << "a preview pass gathers what a final scan does";
    EXPECT_NEAR(sunRed(BASE_SCAN_INDEX, 0.5), 0.5 * preview, 0.04 * preview);
    EXPECT_EQ(sunRed(BASE_SCAN_FINAL, 6.0), 65535) << "six times the light clips the sun";
}

INSTANTIATE_TEST_SUITE_P(Strips, FrameScene,
                         ::testing::Values(StripCase{"model3", 3, 352, 336, 504, 1, 1},
                                           StripCase{"model8", 8, 300, 295, 438, 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pexora::sim::test
