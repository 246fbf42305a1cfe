// The correction record and its 10,484-byte image, and the correction-job store.
#include <gtest/gtest.h>

#include <sstream>

#include "app/core/correction/correct_job_store.h"
#include "app/core/correction/correct_param.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/tone_table.h"
#include "app/core/tests/core_fixtures.h"
#include "platform/registry.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

// A record in which every field that the file carries has its own value.
CCorrectParam distinctRecord() {
    // Every value here lies inside the limits that Read enforces, so the record can survive a
    // round trip unchanged. A new value outside them would be clamped or reset on reading and
    // break the equality check in the layout test.
    CCorrectParam p;
    p.balanceRed = -11, p.balanceGreen = 12, p.balanceBlue = -13, p.contrast = 14, p.brightness = -15;
    for (int c = 0; c < 4; ++c) p.levels[c] = {c + 1, 250 - c, c + 3, 240 - c, 100 + c};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i) {
            // The index is shifted by the channel, so a table read from the wrong channel shows
            // up: tone entry 7 is 7 in channel 0 but 10 in channel 3. The modulo keeps the shifted
            // entries within 0..255.
            p.toneTable[c][i] = (i + c) % 256;
            p.curveTable[c][i] = 255 - (i + c) % 256;
        }
    for (int c = 0; c < 4; ++c) {
        p.curves[c].count = 3 + c;
        // The x values must rise from point to point, or Read puts the straight line back; the y
        // values may fall, as they do here. Channel 3 gets six points, from (3, 200) to (203, 50).
        for (int i = 0; i < 3 + c; ++i) p.curves[c].points[i] = CurvePoint(i * 40 + c, 200 - i * 30);
    }
    p.hue = -170, p.saturation = 21, p.lightness = -22, p.reserved = 0;
    p.usmAmount = 150, p.usmRadius = 25, p.usmThreshold = 7, p.usmShadow = 30;
    // Neighbouring inks differ in sign and size, so swapped or unsigned reads are noticed: range 1
    // holds 5, -6, 7, -8. The largest magnitude is 24, well within the ±100 that Read allows.
    for (int r = 0; r < 6; ++r) p.selectiveColor[r] = {r * 4 + 1, -(r * 4 + 2), r * 4 + 3, -(r * 4 + 4)};
    return p;
}

TEST(CorrectParam, FileLayoutMatchesAnIndependentReader) {
    testing::TempDir dir;
    const CCorrectParam p = distinctRecord();
    const auto bytes = p.ToBytes();
    ASSERT_EQ(bytes.size(), kCorrectParamBytes);
    testing::writeBytes(dir / "job.icj", bytes);
    // The offsets are written out as plain numbers so that the check does not lean on the C++
    // layout code. All fields are little-endian 32-bit integers: five at 0, four levels records of
    // 20 bytes at 20, tone tables at 100, curve tables at 4196, four curves of 516 bytes at 8292,
    // eight integers at 10356 and 24 inks at 10388, which ends at 10484.
    const std::string script = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
i = lambda o: struct.unpack_from('<i', d, o)[0]
print(len(d), *[i(o) for o in (0, 4, 8, 12, 16)])
print(*[i(20 + 20 * c + 4 * k) for c in range(4) for k in range(5)])
print(i(100), i(100 + 4 * 255), i(100 + 1024 * 3 + 4 * 7), i(4196), i(4196 + 1024 * 2 + 4 * 9))
print(*[i(8292 + 516 * c) for c in range(4)], i(8292 + 4) & 0xFFFF, i(8292 + 4 + 4) >> 16, i(9840 + 4 + 4 * 5) & 0xFFFF)
print(*[i(o) for o in range(10356, 10388, 4)])
print(*[i(10388 + 4 * k) for k in range(24)])
)";
    testing::writeFile(dir / "read.py", script);
    const auto run = testing::runCommand("/usr/bin/python3 " + (dir / "read.py").string() + " " + (dir / "job.icj").string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ostringstream expected;
    expected << "10484 -11 12 -13 14 -15\n";
    for (int c = 0; c < 4; ++c) expected << (c ? " " : "") << c + 1 << " " << 250 - c << " " << c + 3 << " " << 240 - c << " " << 100 + c;
    // The first row samples the tables: tone [0][0], [0][255] and [3][7] = 7 + 3, then curve
    // [0][0] and [2][9] = 255 - 11 = 244. The second has the four point counts, then x of the
    // first point and y of the second in curve 0 (200 - 30 = 170), and x of the sixth in curve 3
    // (5 * 40 + 3 = 203). A packed point keeps x in the low 16 bits and y in the high 16.
    expected << "\n0 255 10 255 244\n3 4 5 6 0 170 203\n-170 21 -22 0 150 25 7 30\n";
    for (int r = 0; r < 6; ++r) expected << (r ? " " : "") << r * 4 + 1 << " " << -(r * 4 + 2) << " " << r * 4 + 3 << " " << -(r * 4 + 4);
    expected << "\n";
    EXPECT_EQ(run.out, expected.str());

    CCorrectParam back;
    ASSERT_TRUE(back.Read(bytes));
    EXPECT_EQ(back, p);
}

// Works on its own copy, so calls can be nested to change several fields of one image. The value
// goes in low byte first, 300 becoming 2C 01 00 00; the cast to unsigned gives negative numbers
// their two's complement bytes. The offset must leave room for four bytes, as nothing checks it.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    return bytes;
}

TEST(CorrectParam, ReadLimitsWhatAFileCarries) {
    const auto good = CCorrectParam().ToBytes();
    std::vector<std::uint8_t> increasing = patched(good, 9840, 300);  // master curve: 128 increasing points
    // All 128 slots get a rising x (0, 2, ... 254), so the points stay valid once the count of 300
    // is cut. With only the two default points under the same count, the curve is reset instead,
    // as a later case shows.
    for (int i = 0; i < 128; ++i) increasing = patched(increasing, 9844 + 4 * i, static_cast<std::int32_t>(CurvePoint(i * 2, i)));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::function<void(const CCorrectParam&)> check;
    };
    // Serves as the content before each read. It differs from the defaults stored in the patched
    // images, so a refused read that had still copied some fields would be seen.
    const CCorrectParam before = distinctRecord();
    // The 20-byte case holds all five leading integers and is still refused as a whole.
    // Out-of-range values are treated differently: the read succeeds and the field is limited.
    const Case cases[] = {
        {"20 bytes: refused, record unchanged", std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
         [&](const CCorrectParam& p) { EXPECT_EQ(p, before); }},
        {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), [&](const CCorrectParam& p) { EXPECT_EQ(p, before); }},
        {"hue 400", patched(good, 10356, 400), [](const CCorrectParam& p) { EXPECT_EQ(p.hue, 180); }},
        {"saturation -300", patched(good, 10360, -300), [](const CCorrectParam& p) { EXPECT_EQ(p.saturation, -100); }},
        {"count 300 of increasing points", increasing, [](const CCorrectParam& p) {
             // The limit is 127 points although the file has room for 128, so the last one kept is
             // index 126 with x = 2 * 126 = 252.
             EXPECT_EQ(p.curves[3].count, 127);
             EXPECT_EQ(p.curves[3].points[126], CurvePoint(252, 126));
         }},
        {"count 300 over two points", patched(good, 8292, 300), [](const CCorrectParam& p) { EXPECT_EQ(p.curves[0], CurveSetting{}); }},
        // A spline needs two points: a channel with fewer gets the straight line back.
        {"negative count", patched(good, 8808, -4), [](const CCorrectParam& p) { EXPECT_EQ(p.curves[1], CurveSetting{}); }},
        {"no points", patched(good, 8808, 0), [](const CCorrectParam& p) { EXPECT_EQ(p.curves[1], CurveSetting{}); }},
        {"one point", patched(patched(good, 9840, 1), 9844, static_cast<std::int32_t>(CurvePoint(40, 90))),
         [](const CCorrectParam& p) { EXPECT_EQ(p.curves[3], CurveSetting{}); }},
        {"falling curve", patched(good, 9324 + 8, static_cast<std::int32_t>(CurvePoint(0, 255))),
         [](const CCorrectParam& p) { EXPECT_EQ(p.curves[2], CurveSetting{}); }},
        {"curve point past 255", patched(good, 9324 + 8, static_cast<std::int32_t>(CurvePoint(300, 255))),
         [](const CCorrectParam& p) { EXPECT_EQ(p.curves[2], CurveSetting{}); }},
        {"gamma 0 kept, mappings defined", patched(good, 20 + 16, 0), [](const CCorrectParam& p) {
             // The stored zero is left alone, and it is the mapping functions that must cope with
             // it: both directions have to give the same result as gamma 1.
             EXPECT_EQ(p.levels[0].gamma, 0);
             LevelsSetting one = p.levels[0];
             one.gamma = 1;
             for (int v : {0, 1, 128, 254, 255}) {
                 EXPECT_EQ(LevelsCurve(v, p.levels[0]), LevelsCurve(v, one));
                 EXPECT_EQ(LevelsCurveInverse(v, p.levels[0]), LevelsCurveInverse(v, one));
             }
         }},
        {"levels outside 0..255", patched(patched(good, 20 + 20, -5), 24 + 20, 999), [](const CCorrectParam& p) {
             // Offsets 40 and 44 are the first two fields of the second levels record, since each
             // record takes 20 bytes.
             EXPECT_EQ(p.levels[1].inputBlack, 0);
             EXPECT_EQ(p.levels[1].inputWhite, 255);
         }},
        {"table entries outside 0..255", patched(patched(good, 100 + 4 * 3, -70000), 4196 + 4 * 9, 1 << 20), [](const CCorrectParam& p) {
             // Entries are clamped, not cut to their low byte, which would have given 144 for
             // -70000 and 0 for 1 << 20.
             EXPECT_EQ(p.toneTable[0][3], 0);
             EXPECT_EQ(p.curveTable[0][9], 255);
         }},
        {"unsharp mask outside the palette", patched(patched(patched(patched(good, 10372, 9000), 10376, -1), 10380, 256), 10384, 1000),
         [](const CCorrectParam& p) {
             EXPECT_EQ(p.usmAmount, 500);
             EXPECT_EQ(p.usmRadius, 0);
             EXPECT_EQ(p.usmThreshold, 255);
             EXPECT_EQ(p.usmShadow, 255);
         }},
    };
    const Case inks[] = {
        {"selective-colour inks outside the palette", patched(patched(good, 10388, 2000000000), 10388 + 28, INT32_MIN),
         [](const CCorrectParam& p) {
             // Each range takes 16 bytes, so offset 28 is the fourth ink of the second range. The
             // extreme inputs also show that limiting INT32_MIN ends at -100.
             EXPECT_EQ(p.selectiveColor[kRangeRed].cyan, 100);
             EXPECT_EQ(p.selectiveColor[kRangeGreen].black, -100);
             // The engine takes them as the palette's extremes: pure red loses all its red.
             std::uint8_t pixels[6] = {255, 0, 0, 0, 255, 0};
             // Two pixels in one row of 6 bytes. The green one stays as it is even though black in
             // its range is at -100.
             ApplySelectiveColor(pixels, true, 2, 1, 8, 6, p);
             EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 6), (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 0}));
         }},
    };
    std::vector<const Case*> all;
    for (const Case& c : cases) all.push_back(&c);
    for (const Case& c : inks) all.push_back(&c);
    for (const Case* each : all) {
        const Case& c = *each;
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so no case sees what an earlier one read.
        CCorrectParam p = before;
        // Only the length decides whether Read reports success; the cases with bad values in a
        // full-length image expect true.
        const bool whole = c.data.size() >= kCorrectParamBytes;
        EXPECT_EQ(p.Read(c.data), whole);
        c.check(p);
    }
}

TEST(CorrectParam, ResetsTouchOnlyTheirFields) {
    CCorrectParam p = distinctRecord();
    // ResetTone clears the balance, hue and the single channels' levels, curves and tables. Index
    // 3, the master channel, keeps its settings, as do contrast, brightness, the unsharp mask and
    // the inks.
    p.ResetTone();
    EXPECT_EQ(p.contrast, 14);
    EXPECT_EQ(p.brightness, -15);
    EXPECT_EQ(p.curves[3].count, 6);
    EXPECT_EQ(p.levels[3], distinctRecord().levels[3]);
    EXPECT_EQ(p.toneTable[3], distinctRecord().toneTable[3]);
    EXPECT_EQ(p.usmAmount, 150);
    EXPECT_EQ(p.selectiveColor, distinctRecord().selectiveColor);
    EXPECT_EQ(p.balanceRed, 0);
    EXPECT_EQ(p.hue, 0);
    EXPECT_EQ(p.levels[0], LevelsSetting{});
    EXPECT_EQ(p.curves[0], CurveSetting{});
    // Back to the identity table; the distinct record had 8 here.
    EXPECT_EQ(p.toneTable[1][7], 7);

    p = distinctRecord();
    p.ResetAll();
    CCorrectParam fresh;
    // ResetAll spares the four unsharp mask fields, so a default record equals the result only
    // once these are copied in.
    fresh.usmAmount = 150, fresh.usmRadius = 25, fresh.usmThreshold = 7, fresh.usmShadow = 30;
    EXPECT_EQ(p, fresh);
}

// The job store in a model folder of a test's own.
class CorrectJobStoreTest : public ::testing::Test {
protected:
    CorrectJobStoreTest() : store_(context_) {
        // The context needs its program folder before the store makes the job folder, because that
        // folder's path is built below it.
        fixtures::prepareContext(context_, dir_.path(), 8);
        std::filesystem::create_directories(dir_.path() / "Prefs" / "Standard");  // made at start-up
        store_.CreateCorrectJobFolder();
    }
    // Must stay the first member: the registry path below is built from it during construction,
    // and members are destroyed in reverse order, so the folder outlives the store and the
    // context.
    testing::TempDir dir_;
    // No registry of the machine's: the home folder is the program folder.
    testing::ScopedEnv registry_{"PEXORA_REGISTRY", (dir_.path() / "registry.ini").c_str()};
    CoreContext context_;
    CCorrectJobStore store_;
};

TEST_F(CorrectJobStoreTest, JobsAreWrittenReadListedRenamedAndDeletedByName) {
    namespace fs = std::filesystem;
    const fs::path folder = store_.CorrectJobFolder();
    EXPECT_EQ(folder, dir_.path() / "Prefs" / "Standard" / "ImageCorrectJob");
    // The leftover entry proves that listing replaces the vector's content instead of appending to
    // it.
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(store_.ListCorrectJobs(names));
    EXPECT_TRUE(names.empty());

    const CCorrectParam p = distinctRecord();
    for (const char* name : {"b", "A", "a"}) ASSERT_TRUE(store_.WriteCorrectJob(name, p));
    fs::create_directory(folder / "sub");
    testing::writeFile(folder / "a.txt", "other extension");
    testing::writeFile(folder / ".b.icj.Xy12Zq", "what a save cut short by a crash left");
    ASSERT_TRUE(store_.ListCorrectJobs(names));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "a", "b"}));
    EXPECT_EQ(fs::file_size(folder / "b.icj"), kCorrectParamBytes);

    CCorrectParam read;
    ASSERT_TRUE(store_.ReadCorrectJob("b", read));
    EXPECT_EQ(read, p);
    EXPECT_FALSE(store_.ReadCorrectJob("missing", read));

    EXPECT_FALSE(store_.RenameCorrectJob("b", "A"));  // onto an existing job: both stay
    EXPECT_TRUE(store_.CorrectJobExists("b"));
    EXPECT_TRUE(store_.CorrectJobExists("A"));
    EXPECT_FALSE(store_.RenameCorrectJob("missing", "c"));
    EXPECT_TRUE(store_.RenameCorrectJob("b", "c"));
    EXPECT_FALSE(store_.CorrectJobExists("b"));
    EXPECT_TRUE(store_.DeleteCorrectJob("c"));
    // The file is already gone, and deleting a job that does not exist reports failure.
    EXPECT_FALSE(store_.DeleteCorrectJob("c"));
    EXPECT_FALSE(store_.CorrectJobExists("c"));

    // Names that are empty or hold a slash or backslash are refused before they become a path. The
    // directory "sub" exists by now, so "sub/x" could not fail merely for want of a folder.
    for (const char* bad : {"", "../escape", "sub/x", "a\\b"}) {
        EXPECT_FALSE(store_.WriteCorrectJob(bad, p)) << bad;
        EXPECT_FALSE(store_.CorrectJobExists(bad)) << bad;
    }
    // This is where "../escape" would have landed, one level above the job folder.
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.icj"));

    fs::remove_all(folder);
    // A folder that is gone is a failure, whereas the empty folder at the start listed
    // successfully with no names.
    EXPECT_FALSE(store_.ListCorrectJobs(names));
}

TEST_F(CorrectJobStoreTest, AFailedWriteKeepsTheEarlierJob) {
    const CCorrectParam first = distinctRecord();
    ASSERT_TRUE(store_.WriteCorrectJob("keep", first));
    {
        const testing::FileSizeLimit limit(100);
        // Without a working limit the write below would succeed and overwrite the job, so the test
        // stops here. At 100 bytes the 10,484-byte image cannot be written in full.
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(store_.WriteCorrectJob("keep", CCorrectParam()));
    }
    // The limit ended with the block above. Reading back the first record shows that the failed
    // save neither truncated nor partly replaced the existing file.
    CCorrectParam read;
    ASSERT_TRUE(store_.ReadCorrectJob("keep", read));
    EXPECT_EQ(read, first);
}

} // namespace
} // namespace pexora::core
