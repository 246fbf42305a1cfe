// The restoration kit driven as the scanner library drives it: both passes on their own
// threads, rows through the library's callbacks, memory from the library's pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>

#include "kits/tests/drag_driver.h"
#include "kits/tests/fixtures.h"

namespace pexora::kits::testing {
namespace {

using namespace std::chrono_literals;

// The cast widens the width before the multiplication, so the sample count is not worked out in
// int. The samples start at zero, three for each pixel.
RgbImage blankImage(int width, int height) {
    return RgbImage{width, height, std::vector<std::uint16_t>(static_cast<std::size_t>(width) * height * 3)};
}

// Three channels with the same distribution of values but different patterns, so that a
// restored frame should give every channel the clean percentiles.
RgbImage cleanColourFrame(int size) {
    // Green is the transposed red pattern and blue its mirror image. Both only move pixels about,
    // so the three channels hold exactly the same set of values. The transposition needs a square
    // frame, hence the single size.
    RgbImage image = blankImage(size, size);
    auto base = [size](int x, int y) {
        constexpr double kTwoPi = 6.283185307179586;
        // The product of sine and cosine stays within -1 and 1, so the bracket runs from 0 to 1
        // and the values from 3000 to 61000, clear of both ends of the 16-bit range.
        return 3000.0 + 58000.0 * (0.5 + 0.5 * std::sin(kTwoPi * x / size) * std::cos(kTwoPi * y / size));
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            image.at(x, y, 0) = toSample(base(x, y));
            image.at(x, y, 1) = toSample(base(y, x));
            image.at(x, y, 2) = toSample(base(size - 1 - x, y));
        }
    return image;
}

// Faded dyes: red lifted and compressed most, blue less, green kept.
RgbImage fade(const RgbImage& clean) {
    // The copy carries green over unchanged. A clean red range of 3000 to 61000 becomes 19350 to
    // 45450, and the same range in blue becomes 4600 to 45200. Both formulas rise with their
    // input, so the order of the pixels within a channel is kept and each percentile moves by the
    // same formula.
    RgbImage faded = clean;
    for (std::size_t i = 0; i < faded.samples.size(); i += 3) {
        faded.samples[i] = toSample(18000 + 0.45 * clean.samples[i]);
        faded.samples[i + 2] = toSample(2500 + 0.7 * clean.samples[i + 2]);
    }
    return faded;
}

// Flat grey halves with a vertical step at `edge`, and grain of deviation `grain`.
RgbImage grainyStep(int width, int height, int edge, double grain) {
    // The noise depends on position and seed alone, so two calls with the same arguments give
    // equal frames, and the seeds 11 to 13 give each channel its own grain. The noise stays within
    // about 3.47 deviations: with a grain of 800 the dark half keeps below 17800 and the bright
    // half above 42200, so no pixel crosses the middle at 30000. A grain of 0 gives the bare step.
    RgbImage image = blankImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image.at(x, y, c) = toSample((x < edge ? 15000.0 : 45000.0) + grain * hashNormal(x, y, 11 + c));
    return image;
}

// The rectangle has to lie wholly inside the image, since at() does not check its coordinates.
RgbImage cropOf(const RgbImage& image, int x0, int y0, int width, int height) {
    RgbImage crop = blankImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) crop.at(x, y, c) = image.at(x0 + x, y0 + y, c);
    return crop;
}

// Works on a copy of one channel, so the image keeps its order. The image needs at least one
// pixel, because the rank is taken from the size less one.
double percentile(const RgbImage& image, int channel, double p) {
    std::vector<std::uint16_t> values;
    values.reserve(image.samples.size() / 3);
    for (std::size_t i = static_cast<std::size_t>(channel); i < image.samples.size(); i += 3)
        values.push_back(image.samples[i]);
    // The rank is cut down to a whole number, without interpolation: for 512 x 512 pixels and p =
    // 0.5, 131071.5 becomes 131071. nth_element puts the value of that rank in its place without
    // sorting the rest.
    const auto k = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

// Deviation of a channel over a rectangle of columns [x0, x1) and all rows but the outermost.
double deviation(const RgbImage& image, int channel, int x0, int x1) {
    // Leaves out two rows at the top and two at the bottom, so the image must be more than four
    // rows high and x0 less than x1; otherwise n stays 0 and the result is not a number.
    double sum = 0, squares = 0;
    std::size_t n = 0;
    for (int y = 2; y < image.height - 2; ++y)
        for (int x = x0; x < x1; ++x) {
            const double v = image.at(x, y, channel);
            sum += v;
            squares += v * v;
            ++n;
        }
    const double mean = sum / n;
    // The mean of the squares less the square of the mean, in one pass over the pixels. The sums
    // are doubles because a single square can reach 4.3 thousand million.
    return std::sqrt(squares / n - mean * mean);
}

// Averaging down a column evens out the grain: a deviation of 800 over 150 rows leaves about 65 in
// the mean, little beside a step of 30000.
double columnMean(const RgbImage& image, int channel, int x) {
    double sum = 0;
    for (int y = 0; y < image.height; ++y) sum += image.at(x, y, channel);
    return sum / image.height;
}

// Uses EXPECT throughout, so one broken rule does not hide the others. The pool counts belong to
// the driver's last pass; after two passes they speak for the restoration.
void expectCleanRun(const DragDriver& driver) {
    EXPECT_EQ(driver.violations.load(), 0);
    EXPECT_LE(driver.poolAllocations, 20);
    EXPECT_GE(driver.poolQueries, 1);
    EXPECT_TRUE(driver.poolEmptyAfterEnd) << "the kit gives its pool memory back at the end";
}

// The symbol sets are compared for equality, so an extra export fails the test just as a missing
// one does.
TEST(RestorationKit, EachFileExportsTheEntryPointsAndMakesItsOwnVariants) {
    const std::set<std::string> expected{
        "DRAGLoad", "DRAGUnload", "DRAGVersion", "DRAGNew", "DRAGDelete", "DRAGInit",
        "DRAGSetStatisticsImageInfo", "DRAGBegin", "DRAGEnd", "DRAGAbort", "DRAGProcess",
        "DRAGComplete", "DRAGSetAvailableInputRow"};
    struct Case {
        const char* file;
        std::vector<int> own;
        std::vector<int> foreign;
    };
    // The foreign variants are those of the other file, plus 0. A variant that moves from one file
    // to the other has to change in both rows.
    const Case cases[] = {{"DRAGLib", {201}, {202, 203, 0}}, {"DRAGTVN002", {202, 203}, {201, 0}}};
    for (const auto& c : cases) {
        DragKit kit(c.file, c.own.front());
        EXPECT_EQ(definedSymbols(kit.library().path()), expected) << c.file;
        for (int v : c.own) {
            // This engine exists beside the one DragKit holds, so the loop also asks a kit for two
            // engines at once, the first time of the same variant.
            DragHandle h = kit.api.create(v, 0, 0);
            EXPECT_NE(h, nullptr) << c.file << " " << v;
            kit.api.destroy(h);
        }
        for (int v : c.foreign) EXPECT_EQ(kit.api.create(v, 0, 0), nullptr) << c.file << " " << v;
    }
}

TEST(RestorationKit, StatisticsPassMeasuresPercentilesGreyAndGrain) {
    // With the step at column 700 and every second column seen, 350 of 512 columns are dark, about
    // 68 %. The jump between the levels falls near entry 174 of the percentile row, well away from
    // the entries checked below.
    const RgbImage full = grainyStep(1024, 1024, 700, 800.0);
    DragKit kit("DRAGTVN002", DRAG_VARIANT_MODEL8);
    DragDriver driver(kit, PassOptions{});
    ASSERT_EQ(driver.runStatistics(full), 0);
    expectCleanRun(driver);
    // An assertion, because the checks below index the samples by the reported width.
    ASSERT_EQ(driver.statisticsWidth * driver.statisticsHeight,
              static_cast<int>(driver.statisticsImage.size()));

    // What the pass saw: every second pixel of every second row.
    RgbImage seen = blankImage(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            for (int c = 0; c < 3; ++c) seen.at(x, y, c) = full.at(2 * x, 2 * y, c);
    // Rows 0 to 2 hold the percentiles of the three channels, entry i standing for i / 255. Row 3
    // holds the three grey points and after them the three grain values.
    const auto& s = driver.statisticsImage;
    const int w = driver.statisticsWidth;
    for (int c = 0; c < 3; ++c) {
        for (int i : {1, 64, 128, 200, 254})
            EXPECT_NEAR(s[c * w + i], percentile(seen, c, i / 255.0), 16.0) << "channel " << c << " entry " << i;
        EXPECT_EQ(s[3 * w + c], s[c * w + 128]) << "grey point of channel " << c;
        // Grain is stored in eighths, so a deviation of 800 is expected as 6400, and 5440 to 7360
        // passes. Taking every second pixel does not change the deviation, as the noise of one
        // pixel does not depend on its neighbours.
        EXPECT_NEAR(s[3 * w + 3 + c] / 8.0, 800.0, 120.0) << "grain of channel " << c;
    }
}

class RestorationKitColour : public ::testing::TestWithParam<int> {};

// A faded frame comes back to the clean frame's percentiles within 1 % of full scale; half
// the level goes half the way.
TEST_P(RestorationKitColour, RestoresFadedPercentiles) {
    // The bit depth goes into the options alone. The frames and the tolerance of about 655 stay on
    // the 16-bit scale, so the 12-bit run is held to the same limits.
    const int bits = GetParam();
    const RgbImage clean = cleanColourFrame(512);
    const RgbImage faded = fade(clean);
    constexpr double kTolerance = 0.01 * 65535;

    for (int level : {100, 50}) {
        DragKit kit("DRAGLib", DRAG_VARIANT_MODEL3);
        PassOptions options;
        options.reduction = 1;
        options.bitsPerSample = bits;
        options.colourRestoration = true;
        options.colourLevel = level;
        // One driver runs both passes, so the restoration works from the statistics image that the
        // first pass left in it.
        DragDriver driver(kit, options);
        ASSERT_EQ(driver.runStatistics(faded), 0);
        ASSERT_EQ(driver.runRestoration(faded), 0);
        expectCleanRun(driver);
        for (int c = 0; c < 3; ++c)
            for (double p : {0.01, 0.25, 0.5, 0.75, 0.99}) {
                // At level 50 a red value of 3000 that faded to 19350 should come back as 11175,
                // halfway. Green did not fade, so its target is the same at both levels.
                const double target = level == 100
                    ? percentile(clean, c, p)
                    : (percentile(clean, c, p) + percentile(faded, c, p)) / 2;
                EXPECT_NEAR(percentile(driver.restored, c, p), target, kTolerance)
                    << "level " << level << " channel " << c << " percentile " << p;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(BitsPerSample, RestorationKitColour, ::testing::Values(16, 12));

TEST(RestorationKit, ReducesGrainAndKeepsTheEdge) {
    const RgbImage full = grainyStep(1024, 1024, 512, 800.0);
    // The crop starts at column 412, and 512 - 412 puts the step at 100. Statistics come from the
    // full frame, while the crop alone is restored.
    const RgbImage crop = cropOf(full, 412, 300, 200, 150);  // the step at crop column 100
    const RgbImage clean = cropOf(grainyStep(1024, 1024, 512, 0.0), 412, 300, 200, 150);
    DragKit kit("DRAGTVN002", DRAG_VARIANT_MODEL9);
    PassOptions options;
    options.grainReduction = true;
    options.grainLevel = 50;
    DragDriver driver(kit, options);
    ASSERT_EQ(driver.runStatistics(full), 0);
    ASSERT_EQ(driver.runRestoration(crop), 0);
    expectCleanRun(driver);

    for (int c = 0; c < 3; ++c) {
        // Both ranges keep about ten columns away from the step and four from the sides. A range
        // that took in the step would measure its height instead of the grain.
        for (auto [x0, x1] : {std::pair{4, 90}, std::pair{110, 196}}) {
            const double before = deviation(crop, c, x0, x1);
            const double after = deviation(driver.restored, c, x0, x1);
            EXPECT_LE(after, 0.6 * before) << "channel " << c << " columns " << x0 << "-" << x1;
        }
        // The step stays between the same two columns and keeps its height.
        EXPECT_LT(columnMean(driver.restored, c, 99), 30000.0);
        EXPECT_GT(columnMean(driver.restored, c, 100), 30000.0);
        // Columns 97 and 102 are each the third one from the step on their side. The clean height
        // is 30000, so at least 27000 must remain: smoothing that spreads the step over several
        // columns fails here.
        const double height = columnMean(driver.restored, c, 102) - columnMean(driver.restored, c, 97);
        const double cleanHeight = columnMean(clean, c, 102) - columnMean(clean, c, 97);
        EXPECT_GE(height, 0.9 * cleanHeight) << "channel " << c;
    }
}

TEST(RestorationKit, SmallestCropRunsThroughEveryStage) {
    const RgbImage full = fade(cleanColourFrame(1024));
    DragKit kit("DRAGTVN002", DRAG_VARIANT_MODEL8);
    PassOptions options;
    options.colourRestoration = true;
    options.grainReduction = true;
    DragDriver driver(kit, options);
    ASSERT_EQ(driver.runStatistics(full), 0);
    // A side of 24 is the least the kit takes; RefusesRecordsItCannotRun shows a width of 20 being
    // refused.
    const RgbImage crop = cropOf(full, 500, 500, 24, 24);
    ASSERT_EQ(driver.runRestoration(crop), 0);
    expectCleanRun(driver);
    EXPECT_NE(driver.restored.samples, crop.samples) << "the faded crop was restored";
}

struct FailureCase {
    // Also becomes the test's name, so it has to be unique and made of letters, digits and spaces.
    const char* what;
    bool statisticsPass;
    InjectedFailure failure;
    std::optional<std::uint32_t> poolBytes;
    int expected;
    // Read in the restoration branch alone; a statistics case that sets it changes nothing.
    bool corruptStatistics = false;
};

class RestorationKitFailures : public ::testing::TestWithParam<FailureCase> {};

// A callback's failure comes back from the pass as its detail and becomes the library's status;
// the driver never hangs and the pool is given back.
TEST_P(RestorationKitFailures, SurfaceAsTheDetailCode) {
    const FailureCase& f = GetParam();
    const RgbImage full = fade(cleanColourFrame(1024));
    DragKit kit("DRAGTVN002", DRAG_VARIANT_MODEL8);
    PassOptions clean;
    clean.colourRestoration = true;
    clean.grainReduction = true;
    PassOptions failing = clean;
    // Copied from the clean options, so a failing run differs from a good one only in the injected
    // failure and the pool size.
    failing.failure = f.failure;
    failing.poolBytes = f.poolBytes;

    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    if (f.statisticsPass) {
        DragDriver driver(kit, failing);
        status = driver.runStatistics(full);
        if (!f.poolBytes) {
            EXPECT_TRUE(driver.poolEmptyAfterEnd);
        }
    } else {
        // A driver without the failure makes the statistics, and a second one takes them over
        // through its three public fields. The failure can then strike in the restoration pass
        // alone.
        DragDriver driver(kit, clean);
        ASSERT_EQ(driver.runStatistics(full), 0);
        DragDriver second(kit, failing);
        second.statisticsImage = driver.statisticsImage;
        // Overwrites the content but keeps the size, so the kit has to recognise a foreign
        // statistics image by what is in it.
        if (f.corruptStatistics) std::fill(second.statisticsImage.begin(), second.statisticsImage.end(), 0x1234);
        second.statisticsWidth = driver.statisticsWidth;
        second.statisticsHeight = driver.statisticsHeight;
        status = second.runRestoration(cropOf(full, 0, 0, 300, 260));
        if (!f.poolBytes) {
            EXPECT_TRUE(second.poolEmptyAfterEnd);
        }
    }
    EXPECT_EQ(status, f.expected) << f.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// In these rows a supply answer of 2 ends as status 21, an accept answer of 3 as 20, an answer of
// 5 as 24 and one of 4 as 8. A pool that is too small gives 7. Rows with an empty failure keep
// mode -1, which matches no image.
INSTANTIATE_TEST_SUITE_P(
    Callbacks, RestorationKitFailures,
    ::testing::Values(
        FailureCase{"full image unreadable", true, {0, true, 2}, {}, 21},
        FailureCase{"statistics file unwritable", true, {1, false, 3}, {}, 20},
        FailureCase{"statistics pool too small", true, {}, 1u << 20, 7},
        FailureCase{"statistics file unreadable", false, {1, true, 2}, {}, 21},
        FailureCase{"work file unreadable", false, {3, true, 2}, {}, 21},
        FailureCase{"work file unwritable", false, {3, false, 3}, {}, 20},
        FailureCase{"row no longer held", false, {2, true, 5}, {}, 24},
        FailureCase{"stopped while delivering", false, {4, false, 4}, {}, 8},
        FailureCase{"restoration pool too small", false, {}, 1u << 16, 7},
        FailureCase{"statistics image not ours", false, {}, {}, 24, true}),
    [](const auto& info) {
        // GoogleTest allows no spaces in a parameter name, so "work file unreadable" becomes
        // work_file_unreadable.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(RestorationKitDriver, StopEndsEitherPassPromptly) {
    const RgbImage full = fade(cleanColourFrame(1024));
    DragKit kit("DRAGTVN002", DRAG_VARIANT_MODEL8);
    PassOptions stalled;
    stalled.colourRestoration = true;
    stalled.stallLineSide = true;
    stalled.stopAfter = 100ms;
    // The stalled line side never delivers, so only the stop can end a pass: the bound tells an
    // ended pass from a hung one and leaves a loaded machine its scheduling delays.
    constexpr auto kEndedByTheStop = 10s;

    auto started = std::chrono::steady_clock::now();
    DragDriver statistics(kit, stalled);
    EXPECT_EQ(statistics.runStatistics(full), 8);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kEndedByTheStop);

    // The restoration needs real statistics, so the stall and the timed stop are both turned off
    // for this one pass.
    PassOptions running = stalled;
    running.stallLineSide = false;
    running.stopAfter = std::chrono::milliseconds(-1);
    DragDriver measured(kit, running);
    ASSERT_EQ(measured.runStatistics(full), 0);
    DragDriver restoration(kit, stalled);
    restoration.statisticsImage = measured.statisticsImage;
    restoration.statisticsWidth = measured.statisticsWidth;
    restoration.statisticsHeight = measured.statisticsHeight;
    // The clock starts afresh, so the complete statistics pass above does not count against the
    // limit.
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(restoration.runRestoration(cropOf(full, 0, 0, 400, 300)), 8);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kEndedByTheStop);
    EXPECT_TRUE(restoration.poolEmptyAfterEnd);
}

// A restoration record of a 100 x 80 crop whose rows never come, with the given pool callbacks.
DragMainRecord stalledRestorationRecord(DragPoolAllocProc alloc, DragPoolFreeProc release) {
    // The row callbacks answer with failures, so the record suits tests that call Init and End but
    // process nothing. Its lambdas capture nothing, as the record holds plain function pointers.
    DragMainRecord r{};
    r.recordSize = sizeof(DragMainRecord);
    r.bitsPerSample = 16;
    r.supplyRows = [](const DragRowWindow*, int16_t*, void*) -> int32_t { return 2; };
    r.acceptRows = [](const DragRowWindow*, const int16_t*, void*) -> int32_t { return 3; };
    r.poolAlloc = alloc;
    r.poolFree = release;
    r.poolQuery = [](std::uint32_t, std::uint32_t, std::uint32_t maximum, std::uint32_t* granted) -> int32_t {
        *granted = maximum;
        return 0;
    };
    r.passKind = DRAG_PASS_RESTORATION;
    // The work image is the crop with a margin of 24 on every side: 100 + 48 = 148 and 80 + 48 =
    // 128, with the crop at columns 24 to 124 and rows 24 to 104. The statistics image is 256 x 4
    // with one channel, and the output has the size of the crop.
    r.restorationImages[0] = {nullptr, 100, 80, 3, 100, 0, 0, 80};
    r.restorationImages[1] = {nullptr, 148, 128, 3, 124, 24, 24, 104};
    r.restorationImages[2] = {nullptr, 256, 4, 1, 256, 0, 0, 4};
    r.restorationImages[3] = {nullptr, 100, 80, 3, 100, 0, 0, 80};
    return r;
}

TEST(RestorationKit, RefusesRecordsItCannotRun) {
    DragKit kit("DRAGLib", DRAG_VARIANT_MODEL3);
    // Answers success with a null address, so the records are judged here without real pool memory
    // behind them.
    auto alloc = [](void** out, std::uint32_t) -> int32_t {
        *out = nullptr;
        return 0;
    };
    auto release = [](void*) -> int32_t { return 0; };
    auto restorationRecord = [&] { return stalledRestorationRecord(alloc, release); };
    struct Bad {
        const char* what;
        void (*spoil)(DragMainRecord&);
    };
    const Bad bad[] = {
        {"record size", [](DragMainRecord& r) { r.recordSize = 268; }},
        {"bits", [](DragMainRecord& r) { r.bitsPerSample = 7; }},
        {"pass kind", [](DragMainRecord& r) { r.passKind = 2; }},
        {"no callback", [](DragMainRecord& r) { r.poolQuery = nullptr; }},
        {"work image size", [](DragMainRecord& r) { r.restorationImages[1].width = 140; }},
        {"statistics size", [](DragMainRecord& r) { r.restorationImages[2].height = 3; }},
        {"output size", [](DragMainRecord& r) { r.restorationImages[3].height = 79; }},
        {"window outside", [](DragMainRecord& r) { r.restorationImages[0].x1 = 101; }},
        {"crop below 24", [](DragMainRecord& r) {
             // Input, output and work image shrink together (20 + 48 = 68, window 24 to 44), so
             // the small width is all that is left to refuse.
             r.restorationImages[0] = r.restorationImages[3] = {nullptr, 20, 80, 3, 20, 0, 0, 80};
             r.restorationImages[1] = {nullptr, 68, 128, 3, 44, 24, 24, 104};
         }},
    };
    DragAnswer answer{};
    answer.recordSize = sizeof(DragAnswer);
    // A value Init is not expected to leave behind, so the 0 checked below shows that Init wrote
    // the detail.
    int32_t detail = -5;
    DragMainRecord good = restorationRecord();
    ASSERT_EQ(kit.api.init(kit.handle, &good, &answer, &detail), 0);
    EXPECT_EQ(detail, 0);
    for (const auto& b : bad) {
        // Each round spoils a fresh good record, so a refusal can be put down to that one change.
        DragMainRecord r = restorationRecord();
        b.spoil(r);
        const int32_t result = kit.api.init(kit.handle, &r, &answer, &detail);
        EXPECT_NE(result, 0) << b.what;
        EXPECT_NE(result, -1) << b.what << ": not a memory failure";
    }
    EXPECT_NE(kit.api.begin(kit.handle, &detail), 0) << "a refused Init leaves no run to begin";
}

// The host's ledger of the pool blocks it has handed out and not had back.
std::set<void*> g_ledger;

// Initialising again without an end gives the first Init's blocks back before taking new ones,
// whether the new record is taken or refused: the ledger is empty once the kit is ended.
TEST(RestorationKit, ASecondInitGivesBackThePoolBlocksOfTheFirst) {
    DragKit kit("DRAGLib", DRAG_VARIANT_MODEL3);
    auto alloc = [](void** out, std::uint32_t size) -> int32_t {
        *out = std::malloc(size);
        g_ledger.insert(*out);
        return *out ? 0 : 1;
    };
    auto release = [](void* address) -> int32_t {
        std::free(address);
        return g_ledger.erase(address) ? 0 : 1;
    };
    DragMainRecord record = stalledRestorationRecord(alloc, release);
    DragAnswer answer{};
    answer.recordSize = sizeof(DragAnswer);
    int32_t detail = 0;
    ASSERT_EQ(kit.api.init(kit.handle, &record, &answer, &detail), 0);
    // The number of blocks one Init takes. Had the second Init kept the first one's blocks, the
    // ledger would hold twice as many.
    const std::size_t oneRun = g_ledger.size();
    ASSERT_GT(oneRun, 0u);
    ASSERT_EQ(kit.api.init(kit.handle, &record, &answer, &detail), 0);
    EXPECT_EQ(g_ledger.size(), oneRun) << "the first Init's blocks are back";
    DragMainRecord refused = record;
    refused.bitsPerSample = 7;
    EXPECT_NE(kit.api.init(kit.handle, &refused, &answer, &detail), 0);
    EXPECT_TRUE(g_ledger.empty()) << "a refused Init keeps none either";
    // A refusal must not spoil the engine for later use. End follows without a Begin here, and
    // still has to give the blocks back.
    ASSERT_EQ(kit.api.init(kit.handle, &record, &answer, &detail), 0);
    EXPECT_EQ(kit.api.end(kit.handle, &detail), 0);
    EXPECT_TRUE(g_ledger.empty());
}

}  // namespace
}  // namespace pexora::kits::testing
