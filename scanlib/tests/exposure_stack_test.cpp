// Auto exposure end to end: lib/libQFSLib.so loaded by name and driven through its exports, over
// the real device layer and transport, on the simulated models 3, 8 and 9 (a model joins by one
// row of the models table). The slide scene exposed by auto exposure puts its sun at full scale; the negatives
// come out with a black film base and their step wedge in order and neutral; images delivered
// from the exposure pass show the picture as the film holds it; the exposure caches take
// precedence as their table says.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "final_scan.h"
#include "qfs_lib_exports.h"
#include "qfs_stack_test.h"
#include "pexora/scanlib_records.h"
#include "pexora/sim_control.h"
#include "platform/module.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::ProgressRecorder;

struct Model {
    std::int32_t type;
};
const Model kModels[] = {{3}, {8}, {9}};

class ExposureStack : public fixtures::QfsStackTest<testing::TestWithParam<Model>> {
protected:
    void open(const std::string& scenario) { openOn(GetParam().type, scenario); }
    // A job on frame 2 of the strip at the prescan's window and resolution.
    ScanJobParams job(FilmModeCode film, std::uint32_t options) const {
        const std::int32_t res = sizes_.prescanSize.resolution;
        ScanJobParams p = fixtures::finalScan(0, 0, sizes_.fullSize.width * res / sizes_.fullSize.resolution,
                                              sizes_.fullSize.height * res / sizes_.fullSize.resolution, static_cast<std::int16_t>(res));
        p.filmType = film;
        p.options = options;
        return p;
    }
};

std::uint32_t sampleOf(const ProgressRecorder::Image& image, std::int32_t x, std::int32_t y, int c) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.pixelsPerLine + x) * image.channels + c;
    return image.bytesPerSample == 2 ? image.bytes[2 * i] | (image.bytes[2 * i + 1] << 8) : image.bytes[i];
}

struct Block {
    double mean = 0;  // in its largest channel, on a 16-bit scale
    std::int32_t x = 0, y = 0;
};
// The 8 x 8 block (on a 4-pixel grid) with the largest mean in any channel.
Block brightestBlock(const ProgressRecorder::Image& image) {
    Block best;
    const double scale = image.bytesPerSample == 1 ? 257.0 : 1.0;
    for (std::int32_t y = 0; y + 8 <= image.lines; y += 4)
        for (std::int32_t x = 0; x + 8 <= image.pixelsPerLine; x += 4)
            for (int c = 0; c < image.channels; ++c) {
                std::uint32_t sum = 0;
                for (int dy = 0; dy < 8; ++dy)
                    for (int dx = 0; dx < 8; ++dx) sum += sampleOf(image, x + dx, y + dy, c);
                if (sum / 64.0 * scale > best.mean) best = {sum / 64.0 * scale, x, y};
            }
    return best;
}

// The mean of a 5 x 5 patch around (fx, fy) of the image (fractions of its size), per channel.
std::array<double, 3> patch(const ProgressRecorder::Image& image, double fx, double fy) {
    std::array<double, 3> sum{};
    const auto cx = static_cast<std::int32_t>(fx * image.pixelsPerLine), cy = static_cast<std::int32_t>(fy * image.lines);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            for (int c = 0; c < image.channels; ++c) sum[static_cast<std::size_t>(c)] += sampleOf(image, cx + dx, cy + dy, c) / 25.0;
    if (image.channels == 1) sum[1] = sum[2] = sum[0];
    return sum;
}

constexpr double kFullScale = 65535.0;
// A scanner that keeps its calibration, opened in a fresh home: it does not ask to be calibrated,
// and the device layer has no base data from an earlier session.
constexpr const char* kScene = "holder=strip&warmup=0&motion=0&pattern=scene&noise=0&dust=0&calibration=done";

// The scene's pictures lie along the film, so the library's image shows each turned a quarter to
// the right: the sky on the right, the landscape's left edge at the top.

// The slide's sun, the brightest part of the picture, comes out at full scale.
TEST_P(ExposureStack, AutoExposureBringsTheSunOfASlideToFullScale) {
    ASSERT_NO_FATAL_FAILURE(open(kScene));
    ScanJobParams p = job(FILM_MODE_COLOUR_POSITIVE, SCAN_OPTION_AE_AREA);
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_SCAN, &p, host), STATUS_OK);
    const Block sun = brightestBlock(host.image());
    EXPECT_GE(sun.mean, 0.98 * kFullScale);
    EXPECT_GT(sun.x, host.image().pixelsPerLine * 2 / 3) << "the sun stands in the sky";
}

// With the film's curves the negatives are inverted: the unexposed base (the wedge's first step)
// is black, the wedge's steps rise in order and stay neutral. The wedge runs down the image near
// its left edge (across the bottom of the landscape).
TEST_P(ExposureStack, NegativesComeOutWithABlackBaseAndANeutralWedge) {
    for (const auto& [stock, film] : {std::pair{"colourneg", FILM_MODE_COLOUR_NEGATIVE}, std::pair{"mononeg", FILM_MODE_MONO_NEGATIVE}}) {
        SCOPED_TRACE(stock);
        ASSERT_NO_FATAL_FAILURE(open(std::string(kScene) + "&stock=" + stock));
        ScanJobParams p = job(film, SCAN_OPTION_AE_AREA | SCAN_OPTION_TONE_TABLES);
        ProgressRecorder host;
        ASSERT_EQ(act(ACTION_SCAN, &p, host), STATUS_OK);
        const auto image = host.image();
        double previous = -1;
        for (int k = 0; k < 6; ++k) {
            const auto v = patch(image, 0.15, 0.1 + (k + 0.5) * 0.8 / 6);
            const double low = *std::min_element(v.begin(), v.end()), high = *std::max_element(v.begin(), v.end());
            if (k == 0) {
                EXPECT_LE(high, 0.05 * kFullScale) << "the film base is black";
            }
            EXPECT_LE(high - low, 0.06 * kFullScale) << "step " << k << " is neutral: " << v[0] << " " << v[1] << " " << v[2];
            EXPECT_GT(v[1], previous) << "step " << k << " is brighter than the one before";
            previous = v[1];
        }
        close();
    }
}

using ExposurePassImages = ExposureStack;

// Index thumbnails and prescans come from the exposure pass's image: as the film holds the picture
// whichever way the pass ran (every second frame of an index scan runs the other way), the sun in
// the lower right.
TEST_P(ExposurePassImages, AreUpright) {
    ASSERT_NO_FATAL_FAILURE(open(kScene));
    auto expectSunDownRight = [](const ProgressRecorder::Image& image, const std::string& what) {
        const Block sun = brightestBlock(image);
        EXPECT_GT(sun.y, image.lines / 2) << what;
        EXPECT_GT(sun.x, image.pixelsPerLine / 2) << what;
    };
    ScanJobParams index = job(FILM_MODE_COLOUR_POSITIVE, SCAN_OPTION_AE_AREA);
    ProgressRecorder indexHost;
    ASSERT_EQ(act(ACTION_INDEX_SCAN, &index, indexHost), STATUS_OK);
    std::map<int, ProgressRecorder::Image> frames;
    for (const auto& call : indexHost.calls())
        if (call.record.hasData) {
            ProgressRecorder::Image image;
            image.pixelsPerLine = call.record.pixelsPerLine;
            image.lines = call.record.lineCount;
            image.channels = call.record.channels;
            image.bytesPerSample = call.record.bytesPerSample;
            image.bytes = call.lines;
            frames[call.record.frameNumber] = image;
            EXPECT_EQ(call.record.lastBlock, 1);
            EXPECT_EQ(call.record.percent, 100);
        }
    EXPECT_EQ(frames.size(), 6u);
    for (const auto& [frame, image] : frames) {
        EXPECT_EQ(image.pixelsPerLine, sizes_.indexSize.width);
        EXPECT_EQ(image.lines, sizes_.indexSize.height);
        expectSunDownRight(image, "index frame " + std::to_string(frame));
    }
    for (std::int16_t frame : {1, 2}) {
        ScanJobParams p = job(FILM_MODE_COLOUR_POSITIVE, SCAN_OPTION_AE_AREA);
        p.frameNumber = frame;
        ProgressRecorder host;
        ASSERT_EQ(act(ACTION_PRESCAN, &p, host), STATUS_OK);
        const auto image = host.image();
        EXPECT_EQ(image.pixelsPerLine, sizes_.prescanSize.width);
        EXPECT_EQ(image.bytesPerSample, 1);
        expectSunDownRight(image, "prescan of frame " + std::to_string(frame));
    }
}

// aeRect names the window in the upright image of the first pass, whichever way that pass ran: a
// rectangle over the sun measures the sun, one over the fields measures the darker fields.
TEST_P(ExposureStack, AnExposureRectangleOverTheSunMeasuresTheSun) {
    ASSERT_NO_FATAL_FAILURE(open(kScene));
    const std::int32_t w = sizes_.prescanSize.width, h = sizes_.prescanSize.height;
    // The scene's sun stands 0.72 of the way along the film and 0.18 of the landscape's height
    // below its top: at about 0.81 of the image's width and 0.71 of its height.
    const Block sun{0, static_cast<std::int32_t>(0.81 * w), static_cast<std::int32_t>(0.71 * h)};
    auto finalWith = [&](std::int32_t x, std::int32_t y) {
        ScanJobParams p = job(FILM_MODE_COLOUR_POSITIVE, SCAN_OPTION_AE_AREA);
        p.aeMode3 = 1;
        p.aeRect[0] = x, p.aeRect[1] = y, p.aeRect[2] = w / 8, p.aeRect[3] = h / 8;
        ProgressRecorder host;
        EXPECT_EQ(act(ACTION_SCAN, &p, host), STATUS_OK);
        return host.image();
    };
    const auto onSun = finalWith(sun.x - w / 16, sun.y - h / 16);
    const auto onFields = finalWith(w / 16, h / 3);
    const double fieldsLitBySun = patch(onSun, 0.12, 0.3)[1], fieldsLitByFields = patch(onFields, 0.12, 0.3)[1];
    EXPECT_GT(fieldsLitByFields, 1.1 * fieldsLitBySun) << "the fields' rectangle exposes longer";
    EXPECT_GE(brightestBlock(onSun).mean, 0.98 * kFullScale) << "the sun at full scale";
}

INSTANTIATE_TEST_SUITE_P(Models, ExposureStack, testing::ValuesIn(kModels),
                         [](const auto& info) { return "model" + std::to_string(info.param.type); });
INSTANTIATE_TEST_SUITE_P(Models, ExposurePassImages, testing::ValuesIn(kModels),
                         [](const auto& info) { return "model" + std::to_string(info.param.type); });

} // namespace
} // namespace pexora::scanlib
