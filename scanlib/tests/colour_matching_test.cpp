// The colour-matching stage against a recording stand-in of the colour library: the start record
// it builds for each kind of job, the translation of the library's statuses, the refusals before
// any line is converted, and the line conversion with its pre-tables and its failures.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "final_scan.h"
#include "scanlib/core/colour/colour_matching.h"
#include "scanlib/core/model/model_paths.h"
#include "scanlib_test_home.h"

namespace pexora::scanlib {
namespace {

// Records every call; converts a line by adding 1 to each sample of the input.
struct RecordingColourLibrary {
    ColourStatus initStatus = COLOUR_OK;
    std::uint8_t inChannels = 3, outChannels = 3;
    // The default -1 matches no call, because calls are numbered from 0, so a conversion fails
    // only in a test that sets this.
    int failingExec = -1;            // 0-based call that fails
    ColourStatus execStatus = COLOUR_READ_FAILED;
    // Samples per line are three times this value. The init callback fills it in, but a test that
    // calls convertLines without a start has to set it by hand; left at 0, exec would record empty
    // lines and write nothing.
    std::uint32_t width = 0;

    int inits = 0, ends = 0;
    // Copying the record copies only its path pointers, and the strings they point to may be gone
    // once the start returns. The texts are therefore copied into inPath and outPath during the
    // call, and later checks read those.
    std::optional<ConversionInit> init;
    std::string inPath, outPath;
    // Kept apart from outPath, where a null pointer and an empty string would both end up as "".
    bool outPathNull = true;
    std::vector<std::vector<std::uint16_t>> execInputs;

    // The callbacks capture this object by address, so it must outlive each engine it hands out
    // and must not be moved while one is in use.
    ColourEngine engine() {
        ColourEngine e;
        e.init = [this](const ConversionInit& i) {
            ++inits;
            init = i;
            inPath = i.inPath ? i.inPath : "";
            outPathNull = i.outPath == nullptr;
            outPath = i.outPath ? i.outPath : "";
            width = static_cast<std::uint32_t>(i.width);
            return initStatus;
        };
        e.exec = [this](std::uint16_t* in, std::uint16_t* out) -> ColourStatus {
            // The call number is taken before the input is stored, so a failing call is recorded
            // too: with failingExec 2, execInputs ends up with three entries. The failing call
            // returns before it touches the output.
            const int call = static_cast<int>(execInputs.size());
            execInputs.emplace_back(in, in + 3 * static_cast<std::size_t>(width));
            if (call == failingExec) return execStatus;
            for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(width); ++i) out[i] = static_cast<std::uint16_t>(in[i] + 1);
            return COLOUR_OK;
        };
        e.end = [this] {
            ++ends;
            return COLOUR_OK;
        };
        e.inputChannels = [this] { return inChannels; };
        e.outputChannels = [this] { return outChannels; };
        return e;
    }
};

class ColourMatching : public testing::Test {
protected:
    fixtures::TestHome home_;
    RecordingColourLibrary library_;
    // Declared after library_ because members are initialised in declaration order and the engine
    // is made from the finished library.
    ColourEngine engine_ = library_.engine();
};

const char* const kMonitor = "/profiles/monitor.icc";

struct StartCase {
    const char* name;
    ActionCode action;
    bool monitor;
    std::int32_t colorSpace;
    FilmModeCode film;
    std::int32_t outKind;
    bool toMonitor;        // outPath is the monitor profile, else null
    std::int32_t previewFlag;
    const char* profile;   // scanner profile file name
};

// Previews go to the monitor when there is one; other jobs when colorSpace is 0 or 1.
const StartCase kStartCases[] = {
    {"prescan to the monitor", ACTION_PRESCAN, true, 24, FILM_MODE_COLOUR_POSITIVE, 1, true, 1, "TVNP0008P.icc"},
    {"prescan without monitor", ACTION_PRESCAN, false, 24, FILM_MODE_COLOUR_POSITIVE, 24, false, 1, "TVNP0008P.icc"},
    {"index scan to the monitor", ACTION_INDEX_SCAN, true, 17, FILM_MODE_COLOUR_NEGATIVE, 1, true, 1, "TVNP0008N.icc"},
    {"final scan, colorSpace 0", ACTION_SCAN, true, 0, FILM_MODE_COLOUR_POSITIVE, 1, true, 0, "TVNP0008P.icc"},
    {"final scan, colorSpace 1", ACTION_SCAN, true, 1, FILM_MODE_COLOUR_NEGATIVE_NO_GLASS, 1, true, 0, "TVNP0008N.icc"},
    {"final scan, a built-in space", ACTION_SCAN, true, 17, FILM_MODE_COLOUR_POSITIVE, 17, false, 0, "TVNP0008P.icc"},
    {"final scan, an unknown kind", ACTION_SCAN, false, 40, FILM_MODE_COLOUR_POSITIVE, 40, false, 0, "TVNP0008P.icc"},
};

// The width 300 and height 200 given to finalScan must come back as the record's width and
// lineCount. Both negative film types, with and without glass, must pick the N profile, and the
// positive the P profile.
TEST_F(ColourMatching, TheStartRecordFollowsTheJob) {
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.name);
        ScanJobParams p = fixtures::finalScan(10, 20, 300, 200, 2000);
        p.filmType = c.film;
        p.colorSpace = c.colorSpace;
        p.monitorProfile = c.monitor ? kMonitor : nullptr;
        // A fresh recorder for each row, so that a record left by an earlier row cannot satisfy
        // the checks of this one.
        RecordingColourLibrary lib;
        ASSERT_EQ(startColourConversion(lib.engine(), 8, c.action, p), STATUS_OK);
        ASSERT_TRUE(lib.init);
        const ConversionInit& i = *lib.init;
        EXPECT_EQ(i.inKind, CONVERSION_KIND_ICC);
        EXPECT_EQ(lib.inPath, (home_.home() / "PQ_BrindlePRO" / "Profile" / c.profile).string());
        EXPECT_EQ(i.outKind, c.outKind);
        EXPECT_EQ(lib.outPathNull, !c.toMonitor);
        if (c.toMonitor) {
            EXPECT_EQ(lib.outPath, kMonitor);
        }
        EXPECT_EQ(i.mode, PCS_MODE_XYZ_ADAPTATION);
        EXPECT_EQ(i.bitsPerSample, 16);
        EXPECT_EQ(i.noShift, 0);
        EXPECT_EQ(i.width, 300);
        EXPECT_EQ(i.lineCount, 200);
        EXPECT_EQ(i.previewFlag, c.previewFlag);
        EXPECT_EQ(i.reserved, 0);
        // A successful start leaves the conversion open; ending it is up to the caller.
        EXPECT_EQ(lib.ends, 0);
    }
}

// The values 4, 22 and -1 lie just outside the two runs 0-3 and 16-21 and must fall back to the
// general failure instead of a neighbouring status.
TEST_F(ColourMatching, StatusesOfTheColourLibraryMapToTheJobsStatuses) {
    const std::pair<ColourStatus, StatusCode> table[] = {
        {0, STATUS_OK}, {1, STATUS_FAILED}, {2, STATUS_NO_MEMORY}, {3, STATUS_COLOR_MATCHING_FAILED},
        {16, STATUS_PROFILE_ERROR}, {17, STATUS_PROFILE_NOT_FOUND}, {18, STATUS_PROFILE_OPEN_FAILED},
        {19, STATUS_PROFILE_BROKEN}, {20, STATUS_PROFILE_INCOMPLETE}, {21, STATUS_PROFILE_WRONG_DEVICE},
        {4, STATUS_FAILED}, {22, STATUS_FAILED}, {-1, STATUS_FAILED},
    };
    for (const auto& [colour, status] : table) EXPECT_EQ(mapColourStatus(colour), status) << colour;
}

// A failed start is ended before its mapped status is returned; a model without a profile code
// never reaches the library; a conversion that does not take and give three channels a pixel is
// ended before any line could be written past the buffers.
TEST_F(ColourMatching, AFailedStartEndsTheConversion) {
    const ScanJobParams p = fixtures::finalScan(0, 0, 16, 4, 1000);
    struct Case {
        const char* name;
        std::int32_t modelType;
        ColourStatus initStatus;
        std::uint8_t in, out;
        StatusCode expected;
        int inits, ends;
    };
    // The last two numbers are the expected init and end calls. The model types are refused before
    // init, so nothing needs ending. The wrong channel counts show up only after an init that
    // succeeded, so that conversion still has to be ended once.
    const Case cases[] = {
        {"model type 4", 4, COLOUR_OK, 3, 3, STATUS_COLOR_MATCHING_FAILED, 0, 0},
        {"model type 7", 7, COLOUR_OK, 3, 3, STATUS_COLOR_MATCHING_FAILED, 0, 0},
        {"out of memory", 8, COLOUR_NO_MEMORY, 3, 3, STATUS_NO_MEMORY, 1, 1},
        {"profile cannot be opened", 8, COLOUR_OPEN_FAILED, 3, 3, STATUS_PROFILE_OPEN_FAILED, 1, 1},
        {"four output channels", 8, COLOUR_OK, 3, 4, STATUS_COLOR_MATCHING_FAILED, 1, 1},
        {"one output channel", 8, COLOUR_OK, 3, 1, STATUS_COLOR_MATCHING_FAILED, 1, 1},
        {"four input channels", 8, COLOUR_OK, 4, 3, STATUS_COLOR_MATCHING_FAILED, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingColourLibrary lib;
        lib.initStatus = c.initStatus;
        lib.inChannels = c.in;
        lib.outChannels = c.out;
        EXPECT_EQ(startColourConversion(lib.engine(), c.modelType, ACTION_SCAN, p), c.expected);
        EXPECT_EQ(lib.inits, c.inits);
        EXPECT_EQ(lib.ends, c.ends);
        EXPECT_TRUE(lib.execInputs.empty());
    }
}

TEST(ColourMatchingWithoutHome, AModelFolderThatCannotBeMadeGives26WithoutACall) {
    fixtures::TestHome home;
    // The model folder would lie below a path whose parent is a regular file, so creating it must
    // fail whatever rights the test runs with.
    home.setRegistryValue(platform::kProductKey, "HomePath", (home.root() / "not-a-folder" / "x").string());
    std::filesystem::create_directories(home.root());
    { std::ofstream(home.root() / "not-a-folder") << "a file"; }
    RecordingColourLibrary lib;
    EXPECT_EQ(startColourConversion(lib.engine(), 8, ACTION_SCAN, fixtures::finalScan(0, 0, 4, 4, 1000)),
              STATUS_COLOR_MATCHING_FAILED);
    EXPECT_EQ(lib.inits, 0);
}

// A falling table with wrap-around: table(0) maps 100 to 65435, and table(7) maps 0 to 65542 -
// 65536 = 6. The different offsets make a mix-up of channels visible.
std::vector<std::uint16_t> table(std::uint16_t offset) {
    std::vector<std::uint16_t> t(65536);
    for (std::size_t j = 0; j < t.size(); ++j) t[j] = static_cast<std::uint16_t>(65535 - j + offset);
    return t;
}

// A block of interleaved three-channel lines with a scratch buffer of exactly one line. Samples
// count up from 100 and wrap after 65535, so neighbouring samples always differ.
struct Lines {
    std::uint32_t width, count;
    std::vector<std::uint16_t> samples, scratch;
    Lines(std::uint32_t w, std::uint32_t n) : width(w), count(n), samples(3ull * w * n), scratch(3ull * w, 0xABCD) {
        std::iota(samples.begin(), samples.end(), std::uint16_t{100});
    }
};

// Each sample passes its channel's pre-table on the way into the library, the result lands on
// the line it came from, and the stored lines are untouched where a line failed.
TEST_F(ColourMatching, LinesPassTheirPreTablesAndAFailingLineStopsTheBlock) {
    const auto red = table(0), green = table(7), blue = table(300);
    for (const bool preTablesOn : {false, true}) {
        SCOPED_TRACE(preTablesOn ? "pre-tables" : "no pre-tables");
        Lines block(5, 6);
        const std::vector<std::uint16_t> original = block.samples;
        RecordingColourLibrary lib;
        // No start runs here, so the recorder has to be told the line width directly.
        lib.width = block.width;
        lib.failingExec = 2;  // the third line
        lib.execStatus = COLOUR_TAG_ABSENT;
        ColourLineContext ctx{block.scratch.data(), {red.data(), green.data(), blue.data()}, preTablesOn};
        EXPECT_EQ(convertLines(lib.engine(), block.samples.data(), ctx, block.width, block.count), STATUS_PROFILE_INCOMPLETE);
        ASSERT_EQ(lib.execInputs.size(), 3u);
        const std::size_t line = 3 * block.width;
        // Covers the three lines that reached the library, the failing one included. With
        // pre-tables, sample 0 is 100, goes in as 65435 and is stored as 65436; sample 2 is 102,
        // goes in through the blue table as 65733 - 65536 = 197 and is stored as 198.
        for (std::size_t i = 0; i < 3 * line; ++i) {
            const std::uint16_t s = original[i];
            const std::uint16_t in = !preTablesOn ? s : i % 3 == 0 ? red[s] : i % 3 == 1 ? green[s] : blue[s];
            ASSERT_EQ(lib.execInputs[i / line][i % line], in) << "sample " << i;
            // Only the two lines before the failure have a stored result to compare.
            if (i < 2 * line) {
                ASSERT_EQ(block.samples[i], static_cast<std::uint16_t>(in + 1)) << "sample " << i;
            }
        }
        // Starts at the failing line itself: its samples had already passed the pre-tables on the
        // way in, yet the block must still hold the original values.
        for (std::size_t i = 2 * line; i < original.size(); ++i) ASSERT_EQ(block.samples[i], original[i]) << "sample " << i;
    }
}

// Blocks beyond 65535 lines, and lines beyond 65535 pixels, are converted whole.
TEST_F(ColourMatching, BlocksAndLinesBeyondSixteenBitCountsAreConvertedWhole) {
    const auto t = table(0);
    // A count cut to 16 bits would turn 70000 into 4464, leaving most of the lines, or most of
    // each line, unconverted.
    for (const auto& [width, lines] : {std::pair<std::uint32_t, std::uint32_t>{1, 70000}, {70000, 2}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(lines));
        Lines block(width, lines);
        const std::vector<std::uint16_t> original = block.samples;
        RecordingColourLibrary lib;
        lib.width = width;
        ColourLineContext ctx{block.scratch.data(), {t.data(), t.data(), t.data()}, true};
        ASSERT_EQ(convertLines(lib.engine(), block.samples.data(), ctx, width, lines), STATUS_OK);
        EXPECT_EQ(lib.execInputs.size(), lines);
        // A sample left unconverted shows up, since s must become 65536 - s; only 0 and 32768 map
        // to themselves.
        for (std::size_t i = 0; i < original.size(); ++i)
            ASSERT_EQ(block.samples[i], static_cast<std::uint16_t>(t[original[i]] + 1)) << "sample " << i;
    }
}

} // namespace
} // namespace pexora::scanlib
