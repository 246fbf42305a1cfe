// Grain and colour restoration end to end: lib/libQFSLib.so loaded by name and driven through its
// exports (model 9: the library and its device layer built in), over the real device layer,
// transport and simulated scanners, with the stand-in restoration kits. The first job on a frame
// scans it whole for the statistics pass and stores it; later jobs on the frame and film type read
// it back. These jobs scan a whole frame at full resolution, so they carry the label slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "final_scan.h"
#include "qfs_stack_test.h"
#include "pexora/scanlib_records.h"
#include "pexora/sim_control.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::ProgressRecorder;
using Image = ProgressRecorder::Image;

constexpr const char* kSceneBase = "holder=strip&warmup=0&motion=0&calibration=done&noise=0&dust=0&seed=7";

std::uint16_t sampleAt(const Image& image, std::int32_t x, std::int32_t y, int c) {
    const std::size_t i = ((static_cast<std::size_t>(y) * image.pixelsPerLine + x) * image.channels + c) * 2;
    return static_cast<std::uint16_t>(image.bytes[i] | (image.bytes[i + 1] << 8));
}

ScanJobParams restorationJob(std::uint32_t options, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                             std::int16_t resolution) {
    ScanJobParams p = fixtures::finalScan(x, y, w, h, resolution);
    p.options = options;
    p.rocLevel = 100;
    p.gemLevel = 100;
    return p;
}

constexpr std::uint32_t kRoc = SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES;

// A new session forgets the frames' stored images and the model's caches.
void forgetStoredFrames(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> gone;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        if (entry.path().extension() == ".dat" || entry.path().filename() == "DRAG") gone.push_back(entry.path());
    for (const auto& path : gone) std::filesystem::remove_all(path);
}

// Models 3 (the kit of variant 201) and 8, with a window each of the picture of frame 2, given at
// half the full resolution.
struct Model {
    std::int32_t type;
    std::int16_t full, half;
    std::int32_t x, y;
};
const Model kModels[] = {{3, 2820, 1410, 300, 500}, {8, 4800, 2400, 500, 900}};

class RestorationStack : public fixtures::QfsStackTest<testing::TestWithParam<Model>> {
protected:
    std::int32_t model() const { return GetParam().type; }
    Image run(ScanJobParams p, StatusCode expected = STATUS_OK) {
        ProgressRecorder host;
        EXPECT_EQ(act(ACTION_SCAN, &p, host), expected) << "options " << p.options;
        Image image = host.image();
        EXPECT_EQ(image.mismatchedRecords, 0u);
        for (const std::uint32_t d : image.deliveries) EXPECT_EQ(d, 1u);
        return image;
    }
    void forget() { forgetStoredFrames(home_.root()); }
};

// Percentiles 5 % to 95 % of each channel of an image.
std::array<std::array<double, 5>, 3> percentiles(const Image& image) {
    std::array<std::array<double, 5>, 3> out{};
    for (int c = 0; c < 3; ++c) {
        std::vector<std::uint16_t> v;
        for (std::int32_t y = 0; y < image.lines; ++y)
            for (std::int32_t x = 0; x < image.pixelsPerLine; ++x) v.push_back(sampleAt(image, x, y, c));
        std::sort(v.begin(), v.end());
        const double at[] = {0.05, 0.25, 0.5, 0.75, 0.95};
        for (int k = 0; k < 5; ++k) out[c][k] = v[static_cast<std::size_t>(at[k] * (v.size() - 1))];
    }
    return out;
}

double percentileError(const Image& a, const Image& b) {
    const auto pa = percentiles(a), pb = percentiles(b);
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 5; ++k) sum += std::abs(pa[c][k] - pb[c][k]);
    return sum / 15;
}

TEST_P(RestorationStack, AFadedFramesChannelPercentilesComeBackToTheUnfadedFrames) {
    // The faded and the unfaded frame, each through the same road: plain, and restored. Restoration
    // must take the faded frame at least half of the way back to the unfaded one.
    const Model m = GetParam();
    const ScanJobParams job = restorationJob(kRoc, m.x, m.y, 600, 800, m.half);
    ScanJobParams plain = job;
    plain.options = 0;
    // One session for each film: the plain scan, then the restored one (a plain scan stores nothing
    // for the frame, so the restoration job still runs its statistics pass).
    auto scansOf = [&](int fade) {
        openOn(model(), std::string(kSceneBase) + "&pattern=scene&fade=" + std::to_string(fade));
        std::pair<Image, Image> images{run(plain), run(job)};
        close();
        forget();
        return images;
    };
    const auto [plainFaded, restoredFaded] = scansOf(40);
    const auto [plainClean, restoredClean] = scansOf(0);
    ASSERT_EQ(restoredFaded.lines, 800);
    ASSERT_EQ(restoredClean.pixelsPerLine, 600);
    const double before = percentileError(plainFaded, plainClean), after = percentileError(restoredFaded, restoredClean);
    EXPECT_GT(before, 2000) << "the fade shows";
    EXPECT_LE(after, before / 2) << "mean percentile error " << before << " plain, " << after << " restored";
}

// The bar target's columns as a sharp scan shows them: each column's mean over the rows.
std::vector<double> columnMeans(const Image& image, int c) {
    std::vector<double> means(static_cast<std::size_t>(image.pixelsPerLine));
    for (std::int32_t x = 0; x < image.pixelsPerLine; ++x) {
        double sum = 0;
        for (std::int32_t y = 0; y < image.lines; ++y) sum += sampleAt(image, x, y, c);
        means[static_cast<std::size_t>(x)] = sum / image.lines;
    }
    return means;
}

struct BarMeasure {
    double grain = 0;                // deviation on the bars' flat insides, relative to their level
    std::vector<double> edges;       // where each bar edge crosses half-way between its levels
};

BarMeasure measureBars(const Image& image, int c) {
    const std::vector<double> means = columnMeans(image, c);
    const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
    const double mid = (*lo + *hi) / 2;
    const auto high = [&](std::size_t x) { return means[x] > mid; };
    BarMeasure m;
    double sum = 0, level = 0;
    std::size_t n = 0;
    for (std::size_t x = 2; x + 2 < means.size(); ++x) {
        if (high(x) != high(x - 2) || high(x) != high(x - 1) || high(x) != high(x + 1) || high(x) != high(x + 2)) continue;
        for (std::int32_t y = 0; y < image.lines; ++y) {
            const double d = sampleAt(image, static_cast<std::int32_t>(x), y, c) - means[x];
            sum += d * d;
        }
        level += means[x] * image.lines;
        n += static_cast<std::size_t>(image.lines);
    }
    m.grain = std::sqrt(sum / static_cast<double>(n)) / (level / static_cast<double>(n));
    for (std::size_t x = 0; x + 1 < means.size(); ++x)
        if (high(x) != high(x + 1)) m.edges.push_back(static_cast<double>(x) + (mid - means[x]) / (means[x + 1] - means[x]));
    return m;
}

// The window focus of the device's last scan, as its log notes it.
int lastWindowFocus(const std::string& log) {
    const std::size_t at = log.rfind("(focus ");
    return at == std::string::npos ? 0 : std::stoi(log.substr(at + 7));
}

TEST_P(RestorationStack, GrainOnFlatAreasFallsWhileAStepEdgeKeepsItsPlace) {
    openOn(model(), std::string(kSceneBase) + "&pattern=focus&grain=500");
    const ScanJobParams grain = restorationJob(SCAN_OPTION_GEM, 2 * GetParam().x, 2 * GetParam().y, 256, 40, GetParam().full);
    ScanJobParams plain = grain;
    plain.options = 0;
    run(plain);
    // The bars in focus wherever the carriage stops.
    const int focus = lastWindowFocus(sim_.log(fixtures::kDevicePath));
    for (int position = 0; position <= 8; ++position)
        ASSERT_TRUE(sim_.worldEvent(fixtures::kDevicePath, "best-focus=" + std::to_string(position) + ":" + std::to_string(focus)));
    const Image before = run(plain), after = run(grain);
    ASSERT_EQ(after.pixelsPerLine, 256);
    ASSERT_EQ(after.lines, 40);
    for (int c = 0; c < 3; ++c) {
        const BarMeasure b = measureBars(before, c), a = measureBars(after, c);
        EXPECT_LE(a.grain, 0.6 * b.grain) << "channel " << c;
        ASSERT_EQ(a.edges.size(), b.edges.size()) << "channel " << c;
        ASSERT_GE(b.edges.size(), 20u);
        for (std::size_t e = 0; e < b.edges.size(); ++e) EXPECT_NEAR(a.edges[e], b.edges[e], 0.25) << "edge " << e << " channel " << c;
    }
}

TEST_P(RestorationStack, ASmallCropRunsTheKitOn24x24AndDeliversItsExactWindow) {
    const Model m = GetParam();
    openOn(model(), std::string(kSceneBase) + "&pattern=scene&grain=300");
    // The 24 × 24 window the crop is widened to (moved back by 14 on both sides), then the crop.
    const Image wide = run(restorationJob(kRoc | SCAN_OPTION_GEM, m.x - 14, m.y - 14, 24, 24, m.half));
    const Image small = run(restorationJob(kRoc | SCAN_OPTION_GEM, m.x, m.y, 10, 10, m.half));
    ASSERT_EQ(small.pixelsPerLine, 10);
    ASSERT_EQ(small.lines, 10);
    std::int64_t differing = 0;
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            for (int c = 0; c < 3; ++c) differing += sampleAt(small, x, y, c) != sampleAt(wide, x + 14, y + 14, c);
    EXPECT_EQ(differing, 0);
}

// Correlation of channel c of two images of one size, b read upside down when asked.
double correlation(const Image& a, const Image& b, int c, bool turnB) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    const double n = double(a.pixelsPerLine) * a.lines;
    for (std::int32_t y = 0; y < a.lines; ++y)
        for (std::int32_t x = 0; x < a.pixelsPerLine; ++x) {
            const double u = sampleAt(a, x, y, c), v = sampleAt(b, x, turnB ? a.lines - 1 - y : y, c);
            sa += u, sb += v, saa += u * u, sbb += v * v, sab += u * v;
        }
    const double cov = sab / n - sa / n * sb / n;
    return cov / std::sqrt((saa / n - sa / n * sa / n) * (sbb / n - sb / n * sb / n));
}

// Commands of the device log that move the carriage or the lens, set up or start a scan, or read
// image data (data types 0 and 1). A state query is none of these: on model 9 it reads the holder
// page (READ of data type 0x87) on every action.
int movesAndScans(const std::string& log) {
    int n = 0;
    for (const char* command : {" OBJECT_POSITION [", " SEND [2A 00 87 ", " SEND [2A 00 88 ", " SET_WINDOW [", " SCAN [",
                                " READ [28 00 00 ", " READ [28 00 01 "})
        for (std::size_t at = log.find(command); at != std::string::npos; at = log.find(command, at + 1)) ++n;
    return n;
}

std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;   // in bulk: a whole frame is some 200 MB
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

std::filesystem::path workFile(const std::filesystem::path& root, const std::string& name) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().filename() == name) return entry.path();
    return {};
}

TEST_P(RestorationStack, ASecondJobOnTheFrameReadsTheStoredFrameBackWithoutScanning) {
    const Model m = GetParam();
    openOn(model(), std::string(kSceneBase) + "&pattern=scene&grain=300");
    const ScanJobParams job = restorationJob(kRoc | SCAN_OPTION_GEM, m.x, m.y, 200, 150, m.half);
    const Image first = run(job);
    const std::filesystem::path full = workFile(home_.root(), "FullMaxImage"),
                                statistics = workFile(home_.root(), "StatisticsImage0_2");
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(statistics.empty());
    const std::string fullBefore = contentOf(full), statisticsBefore = contentOf(statistics);
    const auto fullTime = std::filesystem::last_write_time(full), statisticsTime = std::filesystem::last_write_time(statistics);
    const int before = movesAndScans(sim_.log(fixtures::kDevicePath));

    const Image second = run(job);
    EXPECT_EQ(movesAndScans(sim_.log(fixtures::kDevicePath)), before) << "the device was not asked for the frame";
    EXPECT_EQ(second.bytes, first.bytes);
    EXPECT_EQ(std::filesystem::last_write_time(full), fullTime);
    EXPECT_EQ(std::filesystem::last_write_time(statistics), statisticsTime);
    EXPECT_TRUE(contentOf(full) == fullBefore) << "FullMaxImage unchanged";
    EXPECT_TRUE(contentOf(statistics) == statisticsBefore);
    EXPECT_FALSE(std::filesystem::exists(full.parent_path() / "RestoreWorkImage")) << "the work image is dropped";
}

TEST_P(RestorationStack, TheRestoredFrameIsUprightWhetherReadBackOrScannedLive) {
    // The film's ramps (a row step four times a column step) at full resolution: the crop read back
    // from the stored frame, and, with FullMaxImage gone, scanned live and restored with the stored
    // statistics (model 8's passes come bottom first). Both lie the plain scan's way up.
    const Model m = GetParam();
    openOn(model(), std::string(kSceneBase) + "&pattern=ramp");
    const ScanJobParams job = restorationJob(SCAN_OPTION_GEM, 2 * m.x, 2 * m.y, 160, 120, m.full);
    ScanJobParams plainJob = job;
    plainJob.options = 0;
    const Image plain = run(plainJob);
    const Image stored = run(job);
    std::filesystem::remove(workFile(home_.root(), "FullMaxImage"));
    const int before = movesAndScans(sim_.log(fixtures::kDevicePath));
    const Image live = run(job);
    EXPECT_GT(movesAndScans(sim_.log(fixtures::kDevicePath)), before) << "scanned live";
    EXPECT_TRUE(stored.bytes == live.bytes) << "the crop read back from the stored frame is the live crop";
    for (const Image* restored : {&stored, &live}) {
        ASSERT_EQ(restored->lines, 120);
        ASSERT_EQ(restored->pixelsPerLine, 160);
        for (int c = 0; c < 3; ++c) {
            const double sameWay = correlation(*restored, plain, c, false), turned = correlation(*restored, plain, c, true);
            EXPECT_GT(sameWay, 0.99) << (restored == &live ? "live" : "stored") << ", channel " << c;
            EXPECT_LT(turned, sameWay - 0.5) << (restored == &live ? "live" : "stored") << ", channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, RestorationStack, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<Model>& info) { return "model" + std::to_string(info.param.type); });
// Model 9 through its driver, built in on a manual clock. The device places a window's origin in
// whole 1/1200 inch, 2.35 pixels at 2820 dpi, so a window asked off that grid starts up to two
// pixels from where it was asked (600 starts at 599), while a window read back from the stored
// frame starts where it is asked. These windows start on the grid (47 pixels = 1/60 inch), so that
// a live window and a stored one show the same columns.
INSTANTIATE_TEST_SUITE_P(Model9, RestorationStack, testing::Values(Model{9, 2820, 1410, 282, 470}),
                         [](const testing::TestParamInfo<Model>& info) { return "model" + std::to_string(info.param.type); });

// Defect correction ahead of the restoration stage on model 8: with the frame's statistics not
// valid yet the kit corrects the whole frame at full resolution, which is stored corrected, and
// only the job's window reaches the host.
class RestorationWithDefectCorrection : public fixtures::QfsStackTest<testing::Test> {
protected:
    // The job on a film with or without dust, in a session and home of its own: what the host
    // received and the stored frame.
    std::pair<Image, std::string> scan(bool dust, const ScanJobParams& job) {
        openOn(8, "holder=strip&warmup=0&motion=0&calibration=done&noise=0&seed=7&pattern=scene&dust=" +
                      std::string(dust ? "1" : "0"));
        ScanJobParams p = job;
        ProgressRecorder host;
        EXPECT_EQ(act(ACTION_SCAN, &p, host), STATUS_OK) << "options " << p.options << (dust ? ", dust" : "");
        Image image = host.image();
        for (const std::uint32_t d : image.deliveries) EXPECT_EQ(d, 1u);
        std::string stored = contentOf(workFile(home_.root(), "FullMaxImage"));
        close();
        forgetStoredFrames(home_.root());
        return {std::move(image), std::move(stored)};
    }
};

// Against the reference's mean level, over 16-bit samples held as bytes. One pass over plain
// pointers: the test's code is built unoptimised, and each frame holds some 100 million samples.
double psnr(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size()) / 2;
    const auto* pa = reinterpret_cast<const std::uint8_t*>(a.data());
    const auto* pb = reinterpret_cast<const std::uint8_t*>(b.data());
    const std::uint8_t* const end = pb + 2 * n;
    double mean = 0, sum = 0;
    for (; pb != end; pa += 2, pb += 2) {
        const double va = pa[0] | pa[1] << 8, vb = pb[0] | pb[1] << 8;
        mean += vb;
        sum += (va - vb) * (va - vb);
    }
    mean /= static_cast<double>(n);
    return sum == 0 ? 200.0 : 10.0 * std::log10(mean * mean / (sum / static_cast<double>(n)));
}

TEST_F(RestorationWithDefectCorrection, TheWholeFrameIsStoredCorrectedAndOnlyTheWindowDelivered) {
    ScanJobParams job = restorationJob(SCAN_OPTION_ICE | SCAN_OPTION_GEM, 500, 900, 300, 200, 2400);
    job.iceLevel = 10;
    ScanJobParams grainOnly = job;
    grainOnly.options = SCAN_OPTION_GEM;
    const auto [corrected, correctedFrame] = scan(true, job);
    const auto [clean, cleanFrame] = scan(false, job);
    const auto [dusty, dustyFrame] = scan(true, grainOnly);
    const auto [plain, plainFrame] = scan(false, grainOnly);
    EXPECT_EQ(corrected.pixelsPerLine, 300);
    EXPECT_EQ(corrected.lines, 200);
    const std::size_t frameBytes = 4728ull * 7008 * 6;
    ASSERT_EQ(correctedFrame.size(), frameBytes);
    ASSERT_EQ(cleanFrame.size(), frameBytes);
    ASSERT_EQ(dustyFrame.size(), frameBytes);
    const double before = psnr(dustyFrame, plainFrame), after = psnr(correctedFrame, cleanFrame);
    EXPECT_GE(after - before, 10.0) << "stored frame PSNR " << before << " dB without defect correction, " << after << " dB with it";
}

} // namespace
} // namespace pexora::scanlib
