// Base scans of windows on the simulated scanners' ramp film: every channel of a line from one
// film row, the row and column steps of each interpolation mode and of both medium-format
// paths, the same image from both directions, multi-sampling, cancelling and refused parameters.
#include <algorithm>
#include <cmath>
#include <map>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/scsi/tests/scsi_bench.h"

namespace pexora::devicelayer::test {
namespace {

struct Line {
    std::int32_t firstLine = 0;
    bool last = false;
    std::int32_t pixels = 0;
    std::uint8_t channels = 0;
    std::uint8_t bytesPerSample = 0;
    std::vector<std::uint16_t> samples;
    std::uint16_t at(std::int32_t x, int c) const { return samples.at(static_cast<std::size_t>(x) * channels + c); }
};

struct Collector {
    std::vector<Line> lines;
    std::vector<std::int32_t> phases;   // reports without lines
    int calls = 0;
    int cancelAt = 0;                   // nonzero: answer 1 to this call

    static std::int32_t Callback(std::int32_t, void* info, std::intptr_t user) {
        auto& self = *reinterpret_cast<Collector*>(user);
        const auto& p = *static_cast<const ProgressInfo*>(info);
        ++self.calls;
        if (!p.hasData) {
            self.phases.push_back(p.phase);
        } else {
            Line line{p.firstLine, p.lastBlock != 0, p.pixelsPerLine, p.channels, p.bytesPerSample, {}};
            const std::size_t n = static_cast<std::size_t>(p.pixelsPerLine) * p.channels;
            for (std::size_t i = 0; i < n; ++i)
                line.samples.push_back(p.bytesPerSample == 2 ? static_cast<std::uint16_t>(p.data[2 * i] | p.data[2 * i + 1] << 8)
                                                             : p.data[i]);
            self.lines.push_back(std::move(line));
        }
        return self.calls == self.cancelAt ? 1 : 0;
    }
    // Lines in image order (by firstLine).
    std::vector<Line> image() const {
        std::vector<Line> sorted = lines;
        std::sort(sorted.begin(), sorted.end(), [](const Line& a, const Line& b) { return a.firstLine < b.firstLine; });
        return sorted;
    }
};

BaseScanParams Window(std::int32_t scanType, std::int32_t format, std::int16_t resolution, std::int32_t x,
                      std::int32_t y, std::int32_t width, std::int32_t lines, std::int32_t kind = SCAN_KIND_COLOUR) {
    BaseScanParams p{};
    p.scanType = scanType;
    p.filmFormat = format;
    p.filmType = 5;
    p.frameNumber = 1;
    p.windowX = x;
    p.windowY = y;
    p.pixelsPerLine = width;
    p.lineCount = lines;
    p.resolution = resolution;
    p.bytesPerSample = 2;
    p.scanKind = kind;
    p.sampleCount = 1;
    for (double& e : p.exposure) e = 1.0;
    return p;
}

class BaseScan : public ScsiBench {
protected:
    std::int32_t Scan(BaseScanParams& p, Collector& collector) {
        return Action(ACTION_BASE_SCAN, &p, &Collector::Callback, reinterpret_cast<std::intptr_t>(&collector));
    }
    void Ready(const std::string& endpoint, std::int32_t model) {
        Open(endpoint, model);
        BringUp();
    }
};

// Ramp samples differ between channels by the channel offset only when they come from the same
// film pixel and row; the value without that offset is x·1 + row·4 (mod 65536).
std::uint16_t RampBase(const Line& line, std::int32_t x, int c) {
    return static_cast<std::uint16_t>(line.at(x, c) - c * 8192);
}

// Checks the geometry of a ramp image against the film's own coordinates: every channel from
// one film pixel and row, film columns `columnStep` apart and film rows `rowStep` apart (in ramp
// units, 4 per row unless the scenario sets another step), up to the truncation of averaged and
// interpolated samples.
void ExpectRampGeometry(const std::vector<Line>& image, double columnStep, double rowStep, int tolerance) {
    ASSERT_FALSE(image.empty());
    const std::uint16_t origin = RampBase(image[0], 0, 0);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const Line& line = image[i];
        ASSERT_EQ(line.firstLine, static_cast<std::int32_t>(i));
        for (std::int32_t x = 0; x < line.pixels; ++x)
            for (int c = 1; c < line.channels; ++c)
                ASSERT_NEAR(RampBase(line, x, c), RampBase(line, x, 0), tolerance) << "line " << i << " x " << x << " c " << c;
        for (std::int32_t x = 0; x < line.pixels; ++x)
            ASSERT_NEAR(static_cast<std::int16_t>(RampBase(line, x, 0) - origin), columnStep * x + rowStep * static_cast<double>(i),
                        tolerance)
                << "line " << i << " x " << x;
    }
}

struct ModeCase {
    const char* name;
    std::int32_t model;
    std::int16_t resolution;
    double columnStep;   // film pixels per output pixel
    double rowStep;      // ramp units per output line: 4 per film row
    int tolerance;
};

// The reduction ratio as the device is given it: in steps of 1/256, truncated.
constexpr double Coded(int base, int resolution) { return static_cast<int>(256.0 * base / resolution) / 256.0; }

class InterpolationModes : public BaseScan, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(InterpolationModes, FinalScanGeometry) {
    const ModeCase& c = GetParam();
    Ready(std::string("sim:model") + std::to_string(c.model) + "?holder=strip&warmup=0&pattern=ramp&noise=0&dust=0", c.model);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, c.resolution, 100, 200, 64, 24);
    Collector collector;
    ASSERT_EQ(Scan(p, collector), STATUS_OK) << Log();
    ASSERT_EQ(collector.lines.size(), 24u);
    EXPECT_TRUE(collector.lines.back().last);
    EXPECT_EQ(std::count_if(collector.lines.begin(), collector.lines.end(), [](const Line& l) { return l.last; }), 1);
    ExpectRampGeometry(collector.image(), c.columnStep, c.rowStep, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, InterpolationModes,
    ::testing::Values(
        // Both models deliver the film the right way up: its rows run down the image.
        // Mode 0: every device line is an output line.
        ModeCase{"model3_full_mode0", 3, 2820, 1, 4, 0}, ModeCase{"model8_full_mode0", 8, 4800, 1, 4, 0},
        // Mode 1: the mean of two device lines.
        ModeCase{"model3_half_mode1", 3, 1410, 2, 8, 1}, ModeCase{"model8_half_mode1", 8, 2400, 2, 8, 1},
        ModeCase{"model8_quarter_mode1", 8, 1200, 4, 16, 1},
        // Mode 2: two device lines weighted by the fractional position.
        ModeCase{"model3_mode2", 3, 2000, Coded(2820, 2000), 4 * Coded(2820, 2000), 2},
        ModeCase{"model8_mode2", 8, 3000, Coded(4800, 3000), 4 * Coded(4800, 3000), 2},
        // Mode 3: the same with each of the two the mean of two lines.
        ModeCase{"model3_mode3", 3, 1128, 2.5, 10, 2}, ModeCase{"model8_mode3", 8, 1800, Coded(4800, 1800), 4 * Coded(4800, 1800), 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Medium-format windows on both optical paths: the full-resolution path (above the medium-format
// optics' own resolution) steps 2.5 (model 3) or 1.5 (model 8) times finer along the film and
// resamples across it; every channel still comes from one film row.
struct MediumCase {
    const char* name;
    std::int32_t model;
    std::int16_t resolution;
    double columnStep;
    int tolerance;
};

class MediumFormatPaths : public BaseScan, public ::testing::WithParamInterface<MediumCase> {};

TEST_P(MediumFormatPaths, ChannelsComeFromOneFilmRow) {
    const MediumCase& c = GetParam();
    // A ramp of 2 per film row keeps every sample of these windows clear of the wrap at 65536.
    Ready(std::string("sim:model") + std::to_string(c.model) + "?holder=medium&warmup=0&pattern=ramp&rampstep=2&noise=0&dust=0",
          c.model);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 2, c.resolution, 100, 0, 64, 24);
    Collector collector;
    ASSERT_EQ(Scan(p, collector), STATUS_OK) << Log();
    ASSERT_EQ(collector.lines.size(), 24u);
    ExpectRampGeometry(collector.image(), c.columnStep, 2, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MediumFormatPaths,
    ::testing::Values(MediumCase{"model3_full_resolution", 3, 2820, 1 / 2.5, 2}, MediumCase{"model3_medium_optics", 3, 1128, 1, 0},
                      MediumCase{"model8_full_resolution", 8, 4800, 1 / 1.5, 2}, MediumCase{"model8_medium_optics", 8, 3200, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Two passes over one window in opposite directions: model 8's second prescan runs backwards from
// where the first left the holder; model 3's index scan of frame 3 runs backwards over the window
// of frame 1.
struct PassPair {
    const char* name;
    const char* endpoint;
    std::int32_t model;
    std::int32_t scanType;
    std::int16_t resolution;
    std::int32_t firstFrame, secondFrame;
};

class ForwardAndBackward : public BaseScan, public ::testing::WithParamInterface<PassPair> {};

TEST_P(ForwardAndBackward, PassesDeliverTheSameImage) {
    const PassPair& c = GetParam();
    Ready(c.endpoint, c.model);
    BaseScanParams p = Window(c.scanType, 1, c.resolution, 40, 60, 48, 16);
    p.frameNumber = c.firstFrame;
    Collector forward;
    ASSERT_EQ(Scan(p, forward), STATUS_OK) << Log();
    ASSERT_NE(scanner_->positionState(), 0);
    p.frameNumber = c.secondFrame;
    Collector backward;
    ASSERT_EQ(Scan(p, backward), STATUS_OK) << Log();   // the holder is where the first pass left it
    ASSERT_EQ(forward.lines.size(), 16u);
    ASSERT_EQ(backward.lines.size(), 16u);
    // The passes ran in opposite directions: their first records name opposite ends of the image,
    // and each names every line once, the last record carrying lastBlock.
    EXPECT_NE(forward.lines.front().firstLine, backward.lines.front().firstLine);
    for (const Collector* pass : {&forward, &backward}) {
        const auto image = pass->image();
        for (std::size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i].firstLine, static_cast<std::int32_t>(i));
        EXPECT_TRUE(pass->lines.back().last);
    }
    // Line for line the same film rows: the same samples.
    const auto a = forward.image();
    const auto b = backward.image();
    ASSERT_NE(a.front().samples, a.back().samples);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].samples, b[i].samples) << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Directions, ForwardAndBackward,
    ::testing::Values(PassPair{"model8_prescans", "sim:model8?holder=slide&warmup=0&pattern=ramp&noise=0&dust=0", 8,
                               BASE_SCAN_PRESCAN, 600, 1, 1},
                      PassPair{"model3_index_frames_1_and_3", "sim:model3?holder=strip&warmup=0&pattern=ramp&noise=0&dust=0", 3,
                               BASE_SCAN_INDEX, 352, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Model 8's index frame 2 of a strip, as an index scan meets it: first from home (the pass runs
// one way), then after frame 1 (it runs the other way). At the index ratio the colour rows need
// no delay, and the pass still reads a line ahead of its first: both passes show the frame's
// same film rows all the same.
TEST_F(BaseScan, AModel8IndexFrameIsTheSameWhicheverWayItsPassRan) {
    Ready("sim:model8?holder=strip&warmup=0&pattern=ramp&noise=0&dust=0&motion=0", 8);
    auto index = [&](std::int16_t frame, Collector& c) {
        ASSERT_EQ(Action(ACTION_MOVE_TO_FRAME, &frame, nullptr, 0), STATUS_OK);
        BaseScanParams p = Window(BASE_SCAN_INDEX, 1, 300, 0, 0, 295, 438);
        p.frameNumber = frame;
        ASSERT_EQ(Scan(p, c), STATUS_OK) << Log();
    };
    Collector fromHome, first, afterFirst;
    ASSERT_NO_FATAL_FAILURE(index(2, fromHome));
    ASSERT_EQ(Action(ACTION_HOME, nullptr, nullptr, 0), STATUS_OK);
    ASSERT_NO_FATAL_FAILURE(index(1, first));
    ASSERT_NO_FATAL_FAILURE(index(2, afterFirst));
    ASSERT_NE(fromHome.lines.front().firstLine, afterFirst.lines.front().firstLine) << "the passes ran opposite ways";
    const auto a = fromHome.image(), b = afterFirst.image();
    ASSERT_EQ(a.size(), 438u);
    ASSERT_EQ(b.size(), 438u);
    ASSERT_NE(a[200].samples, a[201].samples);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].samples, b[i].samples) << "line " << i;
}

// A window shows the part of the film that the frame's whole width shows at its place: a band
// across the whole 35 mm frame and windows cut from its left, middle and right, at full
// resolution on the scene film, give the same samples pixel for pixel.
struct CropCase {
    std::int32_t model;
    std::int16_t resolution;
    std::int32_t frameWidth;
};

class CropOfTheFrame : public BaseScan, public ::testing::WithParamInterface<CropCase> {};

TEST_P(CropOfTheFrame, ShowsTheSamePlaceAsTheWholeWidth) {
    const CropCase& c = GetParam();
    Ready("sim:model" + std::to_string(c.model) + "?holder=strip&warmup=0&pattern=scene&noise=0&dust=0&seed=7", c.model);
    constexpr std::int32_t y = 1000, lines = 12;
    BaseScanParams band = Window(BASE_SCAN_FINAL, FORMAT_35MM, c.resolution, 0, y, c.frameWidth, lines);
    Collector whole;
    ASSERT_EQ(Scan(band, whole), STATUS_OK) << Log();
    const auto frame = whole.image();
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(lines));
    for (const auto& [x, width] : {std::pair{600, 160}, std::pair{0, 200}, std::pair{c.frameWidth - 300, 300}}) {
        BaseScanParams p = Window(BASE_SCAN_FINAL, FORMAT_35MM, c.resolution, x, y, width, lines);
        Collector crop;
        ASSERT_EQ(Scan(p, crop), STATUS_OK) << Log();
        const auto image = crop.image();
        ASSERT_EQ(image.size(), static_cast<std::size_t>(lines));
        std::int64_t differing = 0;
        for (std::size_t i = 0; i < image.size(); ++i)
            for (std::int32_t j = 0; j < width; ++j)
                for (int ch = 0; ch < 3; ++ch) differing += image[i].at(j, ch) != frame[i].at(x + j, ch);
        EXPECT_EQ(differing, 0) << "window at x " << x << ", " << width << " wide";
    }
}

INSTANTIATE_TEST_SUITE_P(Models, CropOfTheFrame,
                         ::testing::Values(CropCase{3, 2820, 2688}, CropCase{8, 4800, 4728}),
                         [](const auto& info) { return "model" + std::to_string(info.param.model); });

TEST_F(BaseScan, MultiSamplingAveragesEveryLineExactly) {
    Ready("sim:model8?holder=strip&warmup=0&pattern=scene&noise=3000", 8);
    // One channel at full resolution: no channel delays, no interpolation, so output line n is
    // the mirrored mean of the four reads of device line n.
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, 4800, 300, 400, 32, 6, SCAN_KIND_MONO);
    p.sampleCount = 4;
    Collector warm;
    ASSERT_EQ(Scan(p, warm), STATUS_OK) << Log();   // calibrates on the way
    std::vector<std::vector<std::uint8_t>> reads;
    gLink.imageReads = &reads;
    const std::size_t before = LogLines().size();
    Collector collector;
    ASSERT_EQ(Scan(p, collector), STATUS_OK) << Log();
    gLink.imageReads = nullptr;
    ASSERT_EQ(collector.lines.size(), 6u);
    ASSERT_EQ(reads.size(), 24u);

    std::size_t differing = 0;
    for (std::size_t n = 0; n < 6; ++n) {
        const Line& line = collector.lines[n];
        for (std::int32_t x = 0; x < line.pixels; ++x) {
            const std::size_t at = 2 * static_cast<std::size_t>(line.pixels - 1 - x);
            std::uint32_t sum = 0;
            for (std::size_t k = 0; k < 4; ++k) sum += static_cast<std::uint32_t>(reads[4 * n + k][at] | reads[4 * n + k][at + 1] << 8);
            ASSERT_EQ(line.at(x, 0), sum / 4) << "line " << n << " x " << x;
            differing += reads[4 * n][at] != reads[4 * n + 1][at];
        }
    }
    EXPECT_GT(differing, 0u);   // the reads really differed

    // Only the fourth read of a line moves the carriage (model 8 holds back the very last one).
    std::vector<std::string> qualifiers;
    const auto lines = LogLines();
    for (std::size_t i = before; i < lines.size(); ++i)
        if (lines[i].find(" READ [28 00 00") != std::string::npos) qualifiers.push_back(lines[i].substr(lines[i].find('[') + 13, 5));
    ASSERT_EQ(qualifiers.size(), 24u);
    for (std::size_t i = 0; i + 1 < qualifiers.size(); ++i) {
        if (i % 4 == 3) EXPECT_NE(qualifiers[i].substr(3), "00") << i;
        else EXPECT_EQ(qualifiers[i].substr(3), "00") << i;
    }
}

TEST_F(BaseScan, ModelThreeParksTheCarriageAfterTheSecondIndexFrame) {
    Ready("sim:model3?holder=strip&warmup=0&pattern=ramp", 3);
    BaseScanParams p = Window(BASE_SCAN_INDEX, 1, 352, 0, 0, 336, 8);
    p.frameNumber = 2;
    Collector collector;
    ASSERT_EQ(Scan(p, collector), STATUS_OK) << Log();
    EXPECT_EQ(collector.lines.size(), 8u);
    EXPECT_EQ(scanner_->positionState(), 2);
    // The end of the pass: a one-pixel park window, a 3-byte read whose data is dropped, a ready check.
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[lines.size() - 3].find("SET_WINDOW [24 00 00 00 00 00 00 00 56 00] out 86 -> GOOD"), std::string::npos);
    EXPECT_NE(lines[lines.size() - 2].find("READ [28 00 00 00 00 00 00 00 03 00] in 3 -> GOOD"), std::string::npos);
    EXPECT_NE(lines[lines.size() - 1].find("TEST_UNIT_READY"), std::string::npos);
}

TEST_F(BaseScan, InfraredScanCorrectsEachColumnAlike) {
    // A shallow ramp keeps the corrected samples below the clamp at 65535.
    Ready("sim:model8?holder=strip&warmup=0&pattern=ramp&rampstep=1&noise=0&dust=0", 8);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, 2400, 2200, 200, 64, 12);
    Collector plain;
    ASSERT_EQ(Scan(p, plain), STATUS_OK) << Log();
    ExpectRampGeometry(plain.image(), 2, 2, 1);
    p.scanKind = SCAN_KIND_COLOUR_INFRARED;
    Collector infrared;
    ASSERT_EQ(Scan(p, infrared), STATUS_OK) << Log();
    EXPECT_NE(Log().find("READ [28 00 01"), std::string::npos);   // data type 1: with infrared
    const auto a = plain.image();
    const auto b = infrared.image();
    ASSERT_EQ(b.size(), 12u);
    ASSERT_EQ(b[0].channels, 4);
    // The correction multiplies each colour sample by a factor of its column: line for line the
    // two scans keep one ratio per column, which they would not if a line came from another row.
    double largestCorrection = 0;
    for (int c = 0; c < 3; ++c)
        for (std::int32_t x = 0; x < b[0].pixels; ++x) {
            const double first = static_cast<double>(b[0].at(x, c)) / a[0].at(x, c);
            largestCorrection = std::max(largestCorrection, std::fabs(first - 1));
            for (std::size_t i = 1; i < b.size(); ++i)
                ASSERT_NEAR(static_cast<double>(b[i].at(x, c)) / a[i].at(x, c), first, 1.5e-4 * first)
                    << "line " << i << " x " << x << " c " << c;
        }
    EXPECT_GT(largestCorrection, 1e-3);
}

TEST_F(BaseScan, EightBitLinesKnowModesZeroToTwo) {
    Ready("sim:model3?holder=strip&warmup=0&pattern=ramp&noise=0&dust=0", 3);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, 2820, 100, 200, 32, 4);
    p.bytesPerSample = 1;
    Collector collector;
    ASSERT_EQ(Scan(p, collector), STATUS_OK) << Log();
    ASSERT_EQ(collector.lines.size(), 4u);
    EXPECT_EQ(collector.lines[0].bytesPerSample, 1);
    // 1128 dpi of 2820 is a ratio of 2.5: mode 3, which 8-bit lines do not have.
    p.resolution = 1128;
    Collector refused;
    EXPECT_EQ(Scan(p, refused), STATUS_FAILED);
    EXPECT_EQ(refused.calls, 0);
}

TEST_F(BaseScan, CancelAtLineFiveEndsAfterFiveCallbacks) {
    Ready("sim:model3?holder=strip&warmup=0&pattern=ramp&calibration=done", 3);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, 2820, 0, 0, 16, 20);
    Collector collector;
    collector.cancelAt = 5;
    EXPECT_EQ(Scan(p, collector), STATUS_CANCELLED);
    EXPECT_EQ(collector.calls, 5);
    EXPECT_EQ(scanner_->positionState(), 0);   // no end-of-scan step ran
}

TEST_F(BaseScan, BadParametersAreRefusedBeforeAnythingIsSent) {
    Ready("sim:model8?holder=strip&warmup=0&calibration=done", 8);
    struct Bad {
        const char* name;
        BaseScanParams p;
    };
    BaseScanParams zeroResolution = Window(BASE_SCAN_FINAL, 1, 0, 0, 0, 16, 4);
    BaseScanParams negativeResolution = Window(BASE_SCAN_FINAL, 1, -300, 0, 0, 16, 4);
    BaseScanParams noLines = Window(BASE_SCAN_FINAL, 1, 4800, 0, 0, 16, 0);
    BaseScanParams wideSamples = Window(BASE_SCAN_FINAL, 1, 4800, 0, 0, 16, 4);
    wideSamples.bytesPerSample = 3;
    BaseScanParams badTable = Window(BASE_SCAN_FINAL, 1, 4800, 0, 0, 16, 4);
    std::vector<std::uint16_t> table(256);
    badTable.channelLut[0] = {table.data(), 9, 1};
    for (Bad bad : {Bad{"zero resolution", zeroResolution}, Bad{"negative resolution", negativeResolution},
                    Bad{"no lines", noLines}, Bad{"3-byte samples", wideSamples}, Bad{"table size code", badTable}}) {
        const int sent = gLink.commands;
        Collector collector;
        EXPECT_EQ(Scan(bad.p, collector), STATUS_BAD_PARAMETER) << bad.name;
        EXPECT_EQ(gLink.commands, sent) << bad.name;
        EXPECT_EQ(collector.calls, 0) << bad.name;
    }
    // A prescan at another resolution than the prescan's is refused before anything moves.
    // So is a window the film format does not hold, and a prescan at another resolution.
    BaseScanParams prescan = Window(BASE_SCAN_PRESCAN, 1, 300, 0, 0, 16, 4);
    BaseScanParams outside = Window(BASE_SCAN_FINAL, 1, 4800, 4720, 0, 16, 4);
    for (BaseScanParams* p : {&prescan, &outside}) {
        const int sent = gLink.commands;
        Collector collector;
        EXPECT_EQ(Scan(*p, collector), STATUS_BAD_PARAMETER);
        EXPECT_EQ(gLink.commands, sent);
    }
}

TEST_F(BaseScan, NoHolderGivesFive) {
    Ready("sim:model3?holder=none&warmup=0&calibration=done", 3);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, 2820, 0, 0, 16, 4);
    Collector collector;
    EXPECT_EQ(Scan(p, collector), STATUS_NO_HOLDER);
}

// A holder attention answering the scan's own holder read: the change is kept for the state query
// that asks, and the scan reads the page again and scans the holder in place.
TEST_F(BaseScan, AHolderAttentionOnTheScansHolderReadIsKeptAndTheScanGoesOn) {
    Ready("sim:model3?holder=strip&warmup=0&pattern=ramp&noise=0&dust=0&calibration=done", 3);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, 2820, 100, 200, 16, 3);
    Collector plain;
    ASSERT_EQ(Scan(p, plain), STATUS_OK);
    bool injected = false;
    BeforeNextHolderRead([this] { return Inject("MODE_SENSE -> sense=holder-changed"); }, injected);
    Collector attended;
    EXPECT_EQ(Scan(p, attended), STATUS_OK);
    ASSERT_TRUE(injected);
    gLink.beforeCommand = nullptr;
    const auto a = plain.image(), b = attended.image();
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i].samples, a[i].samples) << "line " << i;
    ExpectOneHolderChangeReported(HOLDER_STRIP);
}

TEST_F(BaseScan, OutputTablesHonourTheirSize) {
    Ready("sim:model3?holder=strip&warmup=0&pattern=ramp&noise=0&dust=0&calibration=done", 3);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, 2820, 100, 200, 16, 3);
    // A 256-entry table for 16-bit samples: every sample above 255 reads the last entry.
    std::vector<std::uint16_t> small(256);
    for (std::size_t i = 0; i < small.size(); ++i) small[i] = static_cast<std::uint16_t>(i);
    small[255] = 4242;
    p.channelLut[1] = {small.data(), TABLE_SIZE_256, 1};
    Collector collector;
    ASSERT_EQ(Scan(p, collector), STATUS_OK);
    for (const Line& line : collector.lines)
        for (std::int32_t x = 0; x < line.pixels; ++x) EXPECT_EQ(line.at(x, 1), 4242);
}

TEST_F(BaseScan, ReferenceReadoutsDeliverOneLine) {
    Ready("sim:model8?holder=strip&warmup=0", 8);
    BaseScanParams levels = Window(BASE_SCAN_FINAL, 1, 4800, 0, 0, 5, 1, SCAN_KIND_REFERENCE_LEVELS);
    levels.bytesPerSample = 1;   // the readouts are 16-bit whatever the window asks, and say so
    Collector before;
    ASSERT_EQ(Scan(levels, before), STATUS_OK);
    ASSERT_EQ(before.lines.size(), 1u);
    EXPECT_EQ(before.lines[0].channels, 4);
    EXPECT_EQ(before.lines[0].bytesPerSample, 2);
    EXPECT_TRUE(before.lines[0].last);
    EXPECT_EQ(before.lines[0].at(4, 2), 0);   // no exposure set-up has run yet

    ASSERT_EQ(scanner_->ReadChannelReference(), STATUS_OK);
    Collector after;
    ASSERT_EQ(Scan(levels, after), STATUS_OK);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(after.lines[0].at(4, c), scanner_->channelReference()[c]);

    // The reference line runs the due calibration first and hands over the stored row.
    BaseScanParams row = Window(BASE_SCAN_FINAL, 1, 4800, 0, 0, 4728, 1, SCAN_KIND_REFERENCE_LINE);
    Collector reference;
    ASSERT_EQ(Scan(row, reference), STATUS_OK);
    ASSERT_EQ(reference.lines.size(), 1u);
    EXPECT_TRUE(reference.lines[0].last);
    EXPECT_NE(reference.lines[0].at(100, 0), 0);
    // Wider than the stored row: refused rather than read past it.
    row.pixelsPerLine = 9000;
    Collector wide;
    EXPECT_EQ(Scan(row, wide), STATUS_BAD_PARAMETER);
}

struct FocusCase {
    const char* name;
    std::int32_t kind;
    int offset;                 // the requested focus minus the device's
    bool recalibrates;
};

class FocusCheck : public BaseScan, public ::testing::WithParamInterface<FocusCase> {};

// A focus far enough from the device's is set, the optics recalibrated and the reference data
// measured again, between a set-up report and a scanning report.
TEST_P(FocusCheck, RecalibratesBeyondItsThreshold) {
    const FocusCase& c = GetParam();
    Ready("sim:model8?holder=strip&warmup=0&pattern=ramp", 8);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, 4800, 0, 0, 16, 2, c.kind);
    Collector first;   // calibrates, and brings the device to a known focus below zero
    constexpr std::int16_t kStart = -100;
    p.focusPosition = kStart;
    ASSERT_EQ(Scan(p, first), STATUS_OK) << Log();
    ASSERT_EQ(static_cast<std::int16_t>(ModeData16(DevicePage(scsi::PAGE_RESOLUTION_FOCUS), 2)), kStart);

    p.focusPosition = static_cast<std::int16_t>(kStart + c.offset);
    const std::size_t before = LogLines().size();
    Collector collector;
    ASSERT_EQ(Scan(p, collector), STATUS_OK) << Log();
    std::size_t calibrationReads = 0;
    const auto lines = LogLines();
    for (std::size_t i = before; i < lines.size(); ++i) calibrationReads += lines[i].find("READ [28 00 83") != std::string::npos;
    if (c.recalibrates) {
        EXPECT_EQ(collector.phases, (std::vector<std::int32_t>{PHASE_SETUP, PHASE_SCANNING}));
        EXPECT_EQ(calibrationReads, 2u);
        EXPECT_EQ(static_cast<std::int16_t>(ModeData16(DevicePage(scsi::PAGE_RESOLUTION_FOCUS), 2)), kStart + c.offset);
    } else {
        EXPECT_TRUE(collector.phases.empty());
        EXPECT_EQ(calibrationReads, 0u);
    }
    EXPECT_EQ(collector.lines.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, FocusCheck,
                         ::testing::Values(FocusCase{"colour_200", SCAN_KIND_COLOUR, 200, false},
                                           FocusCase{"colour_201", SCAN_KIND_COLOUR, 201, true},
                                           FocusCase{"colour_minus_201", SCAN_KIND_COLOUR, -201, true},
                                           FocusCase{"colour_31", SCAN_KIND_COLOUR, 31, false},
                                           FocusCase{"infrared_30", SCAN_KIND_COLOUR_INFRARED, 30, false},
                                           FocusCase{"infrared_31", SCAN_KIND_COLOUR_INFRARED, 31, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BaseScan, ACancelDuringTheFocusSetUpEndsTheScan) {
    Ready("sim:model8?holder=strip&warmup=0&pattern=ramp", 8);
    BaseScanParams p = Window(BASE_SCAN_FINAL, 1, 4800, 0, 0, 16, 2);
    p.focusPosition = static_cast<std::int16_t>(ModeData16(DevicePage(scsi::PAGE_RESOLUTION_FOCUS), 2) + 400);
    Collector cancel;
    cancel.cancelAt = 1;
    EXPECT_EQ(Scan(p, cancel), STATUS_CANCELLED);
    EXPECT_EQ(cancel.phases, (std::vector<std::int32_t>{PHASE_SETUP}));
    EXPECT_TRUE(cancel.lines.empty());
}

} // namespace
} // namespace pexora::devicelayer::test
