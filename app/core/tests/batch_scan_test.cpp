// Batch scan-and-save end to end: lib/libQFSLib.so over the real device layer and transport with
// simulated scanners, the scan dialog's work done without a window, the export through the export
// progress operation and the real plug-ins of the home folder's Exporter folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "app/core/area/frame_setting.h"
#include "app/core/batch/batch_queue.h"
#include "app/core/batch/headless_scan.h"
#include "app/core/core_context.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/model/model_tables.h"
#include "app/core/scan/scan_data_queue.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/tests/connected_scanner.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/exporter_folder.h"
#include "app/core/tests/save_as.h"
#include "app/core/tests/simulated_scanners.h"
#include "app/core/tests/storage_cases.h"
#include "platform/clock.h"
#include "tests/support/host_services.h"
#include "tests/support/programs.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;

// The frames of the strip: the default area of each frame at the lowest resolution.
class StripFrames final : public BatchFrameSource {
public:
    StripFrames(CScanner& scanner, CoreContext& context) : scanner_(scanner), context_(context) {}
    // Tests set this before AddFrame; GetFrame copies it into the entry, so a later change does
    // not reach frames already queued.
    CCorrectParam correction;
    std::int32_t cleared = 0;

    // The index counts from zero and the frame number from one, so index 0 gives frame 1 and index
    // 5 frame 6. Index 6 returns false, which the tests see as a refused AddFrame.
    bool GetFrame(std::int32_t index, CFrameSetting& setting, CCorrectParam& out) override {
        if (index >= 6) return false;
        setting = CFrameSetting(scanner_, context_.GetCurrentFilmFormat(), context_.GetCurrentGlass(),
                                context_.GetCurrentFilmType(), static_cast<std::int16_t>(index + 1));
        setting.area.inputRes = 1;
        setting.SetGeometryRequest(1, false);   // input resolution, raised to the lowest
        out = correction;
        return true;
    }
    // These tests keep no previews, so each frame gets the same mid-grey pivot that the frame
    // store's source gives without one.
    std::int32_t MeanLuminance(std::int32_t) override { return 128; }
    void ClearMeasurements() override { ++cleared; }

private:
    CScanner& scanner_;
    CoreContext& context_;
};

using fixtures::SaveAs;

// The export dialog, keeping what it was handed: the corrected image as raw samples.
class RecordingExport final : public BatchExportDialog {
public:
    // The recorder passes the image on to the real headless export after copying it, so a test can
    // compare the file on disk with the very samples that were handed over.
    explicit RecordingExport(CoreContext& context) : inner_(context) {}
    std::vector<std::string> paths;
    std::vector<std::vector<std::uint8_t>> images;
    bool RunExport(const std::string& path, CImageBuffer& image) override {
        paths.push_back(path);
        std::vector<std::uint8_t> raw;
        // Counts only the pixels of a row, so padding at the end of a row cannot enter the
        // comparison. A row of 252 pixels at 6 bytes each gives 1512 bytes.
        const std::size_t rowBytes = static_cast<std::size_t>(image.GetWidth()) * image.GetBytesPerPixel();
        for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
            const std::uint8_t* row = image.GetRow(y);
            raw.insert(raw.end(), row, row + rowBytes);
        }
        // The copy is stored before the export runs, so path and image stay paired even when the
        // export fails.
        images.push_back(std::move(raw));
        return inner_.RunExport(path, image);
    }

private:
    HeadlessExportDialog inner_;
};

// Presses Cancel at the first callback of one frame's scan.
class CancelInFrame final : public BatchScanDialog {
public:
    // The cancel point is set anew before each scan: 1 for the chosen frame, -1 for the others.
    // With frame number 3, frames 1 and 2 run through and frame 3 stops at its first callback.
    CancelInFrame(HeadlessScanDialog& scan, std::int16_t frameNumber) : scan_(scan), frameNumber_(frameNumber) {}
    int RunScan(CFrameSetting& frame, CImageBuffer& output) override {
        scan_.runner().CancelAtCallback(frame.frameNumber == frameNumber_ ? 1 : -1);
        return scan_.RunScan(frame, output);
    }

private:
    HeadlessScanDialog& scan_;
    std::int16_t frameNumber_;
};

// A file that cannot be opened gives an empty vector and no error, so a missing file shows up only
// as a mismatch in the caller's comparison.
std::vector<std::uint8_t> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failed command the test therefore goes on with whatever output there was.
std::string Tool(const std::string& command) {
    const auto run = testing::runCommand(command);
    EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.err;
    return run.out;
}

// Fixture for whole runs over simulated scanners. The tests open a scanner first, then build the
// dialogs and frame source, and the queue last, because the queue's services point at those
// objects.
class BatchScanTest : public fixtures::ConnectedScannerTest {
protected:
    testing::TempDir out;
    std::vector<int> commands;

    void SetUp() override {
        fixtures::ConnectedScannerTest::SetUp();
        // Links the three plug-ins that the tests' jpg, tif and bmp files need into the home
        // folder of the simulated set-up.
        fixtures::LinkPlugins(scanners.root / "home", PEXORA_EXPORTER_DIR, {"JPEG", "TIFF", "BMP"});
    }
    CLibraryScanner& open(int line, const std::string& model3, const std::string& model8) {
        scanners.configure(model3, model8);
        CLibraryScanner& scanner = fixtures::ConnectedScannerTest::open(line);
        SetRegistryRoot(context, kLocalMachineRoot);
        SetRegistryBaseKey(context, text::kRegistryBaseKey);
        return scanner;
    }
    // Hands out plain pointers to the test's own objects, which must outlive the queue. The last
    // member collects the interface commands, so a test can check their order.
    BatchServices services(OutputFileDialog& save, BatchScanDialog& scan, BatchExportDialog& exporter, BatchFrameSource& frames) {
        return {&save, &scan, &exporter, &frames, [this](int command) { commands.push_back(command); }};
    }
};

TEST_F(BatchScanTest, SixteenBitFramesOfTheStripGoToNumberedTiffsEqualToTheCorrectedScan) {
    CLibraryScanner& scanner = open(1, "holder=strip&warmup=0", "holder=strip&frames=6&warmup=0");
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    CPreferences prefs = context.GetPreferences();
    prefs.Word(pref::kCaptureMode) = 1;
    HeadlessScanDialog scan(context, scanner);
    StripFrames frames(scanner, context);
    frames.correction.saturation = 30;   // applied after the scan
    SaveAs save;
    save.path = (out / "s.jpg").string();   // 16-bit images are written as TIFF whatever the type
    RecordingExport exporter(context);
    CBatchQueue batch(context, scanner, services(save, scan, exporter, frames));
    // The current preferences get the same mode as the queued ones, so the 16-bit result here does
    // not hinge on which of the two is used.
    context.GetPreferences().Word(pref::kCaptureMode) = 1;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(batch.AddFrame(i, prefs));
    // The strip has indices 0 to 5, so 6 is the first one past the end; neither refused call may
    // leave an entry behind.
    EXPECT_FALSE(batch.AddFrame(6, prefs));
    EXPECT_FALSE(batch.AddFrame(-1, prefs));
    ASSERT_TRUE(batch.Run());
    EXPECT_FALSE(batch.Failed());
    EXPECT_TRUE(batch.Entries().empty());
    // The interface is disabled once and enabled once for the whole run, not once for each of the
    // three frames.
    EXPECT_EQ(commands, (std::vector<int>{kCommandUiDisable, kCommandUiEnable}));
    ASSERT_EQ(exporter.paths.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        // The typed s.jpg becomes s01.tif, s02.tif and s03.tif: the frame number goes in with two
        // digits and the type gives way to TIFF.
        const fs::path file = out / ("s0" + std::to_string(n) + ".tif");
        EXPECT_EQ(exporter.paths[static_cast<std::size_t>(n - 1)], file.string());
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(Tool("identify -format '%z %[channels]' " + file.string()), "16 srgb");
        // Unpacks the TIFF to headerless RGB with the low byte first, the layout of the recorded
        // samples on a little-endian machine. Another depth or byte order would make equal
        // pictures differ.
        Tool("convert " + file.string() + " -depth 16 -endian LSB rgb:" + (out / "raw").string());
        // Comparing inside EXPECT_TRUE names the file on a mismatch without printing the two large
        // byte vectors.
        EXPECT_TRUE(ReadAll(out / "raw") == exporter.images[static_cast<std::size_t>(n - 1)]) << file;
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(BatchScanTest, JpegAtTheChosenQualityAndTheQueuingTimePreferencesReachTheDevice) {
    CLibraryScanner& scanner = open(1, "holder=strip&warmup=0", "holder=strip&frames=6&warmup=0");
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    CPreferences prefs = context.GetPreferences();
    prefs.Word(pref::kMultiSample) = 2;
    HeadlessScanDialog scan(context, scanner);
    StripFrames frames(scanner, context);
    SaveAs save;
    save.path = (out / "q.jpg").string();
    save.qualityButton = jpegout::kHighQuality;
    HeadlessExportDialog exporter(context);
    CBatchQueue batch(context, scanner, services(save, scan, exporter, frames));
    ASSERT_TRUE(batch.AddFrame(1, prefs));
    // The current value now differs from the queued one, so the averaged passes found in the
    // device log below can only come from the entry's own preferences.
    context.GetPreferences().Word(pref::kMultiSample) = 0;   // changed after queuing
    ASSERT_TRUE(batch.Run());
    // Index 1 is frame 2, hence q02.jpg. The file must report quality 98, the value behind the
    // chosen button.
    EXPECT_EQ(Tool("identify -format '%Q %[channels] %z' " + (out / "q02.jpg").string()), "98 srgb 8");
    // The final scan's window asks for the averaged passes of the queued preferences (2 -> 4).
    EXPECT_NE(scanners.sim.log(fixtures::kModel8Path).find("samples 4"), std::string::npos);
    // The user's own preferences are back after the run.
    EXPECT_EQ(context.GetPreferences().Word(pref::kMultiSample), 0);
}

TEST_F(BatchScanTest, CancellingTheThirdOfFiveLeavesThreeQueuedAndTheRunFailed) {
    CLibraryScanner& scanner = open(1, "holder=strip&warmup=0", "holder=strip&frames=6&warmup=0");
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    HeadlessScanDialog headless(context, scanner);
    // The wrapper cancels by frame number, so 3 means the third entry, which was queued with index
    // 2.
    CancelInFrame scan(headless, 3);
    StripFrames frames(scanner, context);
    SaveAs save;
    save.path = (out / "c.bmp").string();
    HeadlessExportDialog exporter(context);
    CBatchQueue batch(context, scanner, services(save, scan, exporter, frames));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(batch.AddFrame(i, context.GetPreferences()));
    EXPECT_FALSE(batch.Run());
    EXPECT_TRUE(batch.Failed());
    // A cancelled run must also leave the busy state, or the queue would look as if it were still
    // scanning.
    EXPECT_FALSE(batch.Busy());
    EXPECT_EQ(batch.ScannedCount(), 2);
    ASSERT_EQ(batch.Entries().size(), 3u);
    // Only entries already written leave the queue: frames 1 and 2 are gone, the cancelled frame 3
    // is now first, and frames 4 and 5 follow it.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(batch.Entries()[i].setting.frameNumber, static_cast<std::int16_t>(i + 3));
    EXPECT_TRUE(fs::exists(out / "c01.bmp"));
    EXPECT_TRUE(fs::exists(out / "c02.bmp"));
    EXPECT_FALSE(fs::exists(out / "c03.bmp"));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(BatchScanTest, AFailedUnsharpMaskStopsWithTheEntryQueuedAndNothingWritten) {
    CLibraryScanner& scanner = open(1, "holder=strip&warmup=0", "holder=strip&frames=6&warmup=0");
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    HeadlessScanDialog scan(context, scanner);
    StripFrames frames(scanner, context);
    // A non-zero amount makes the run sharpen the image, the step that is to fail for want of
    // memory.
    frames.correction.usmAmount = 50;
    SaveAs save;
    save.path = (out / "u.tif").string();
    HeadlessExportDialog exporter(context);
    CBatchQueue batch(context, scanner, services(save, scan, exporter, frames));
    ASSERT_TRUE(batch.AddFrame(0, context.GetPreferences()));
    // The sharpening's work planes cannot be had (the scan goes to a temporary file).
    ScopedImageStorageSettings scope(fixtures::withoutMemory());
    EXPECT_FALSE(batch.Run());
    EXPECT_TRUE(batch.Failed());
    EXPECT_EQ(batch.Entries().size(), 1u);
    EXPECT_FALSE(fs::exists(out / "u01.tif"));
    // Exactly one message may appear: 9075, the string the status table also uses for out of
    // memory.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9075);
}

TEST_F(BatchScanTest, SeveralFramesWithoutNumbersOnTheHolderGetTheirNumbers) {
    CLibraryScanner& scanner = open(1, "holder=strip&warmup=0", "holder=strip&frames=6&warmup=0");
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    context.modelConfig.stripFormat35 = 0;   // 35 mm taken as mounted slides: no frame numbers
    // Checks the premise: on a holder with numbered frames even a single entry gets a number in
    // its name, and the next run would not write plain m.bmp.
    ASSERT_FALSE(scanner.HasNumberedFrames());
    HeadlessScanDialog scan(context, scanner);
    StripFrames frames(scanner, context);
    SaveAs save;
    save.path = (out / "m.bmp").string();
    HeadlessExportDialog exporter(context);
    // A single entry without a frame number on the holder keeps the name as typed. The second
    // queue holds two entries, which need numbers to keep their names apart.
    CBatchQueue one(context, scanner, services(save, scan, exporter, frames));
    ASSERT_TRUE(one.AddFrame(1, context.GetPreferences()));
    ASSERT_TRUE(one.Run());
    EXPECT_TRUE(fs::exists(out / "m.bmp"));
    CBatchQueue two(context, scanner, services(save, scan, exporter, frames));
    ASSERT_TRUE(two.AddFrame(0, context.GetPreferences()));
    ASSERT_TRUE(two.AddFrame(1, context.GetPreferences()));
    messages.answer(kAnswerOk);
    ASSERT_TRUE(two.Run());
    EXPECT_TRUE(fs::exists(out / "m01.bmp"));
    EXPECT_TRUE(fs::exists(out / "m02.bmp"));
    // Frame 2's file was asked about before it was overwritten; m.bmp was not touched.
    EXPECT_TRUE(messages.shown().empty());
}

// The scan dialog, keeping whether each slide's setting came to it already measured.
class MeasuredFlags final : public BatchScanDialog {
public:
    explicit MeasuredFlags(HeadlessScanDialog& scan) : scan_(scan) {}
    std::vector<std::uint8_t> flags;
    int RunScan(CFrameSetting& frame, CImageBuffer& output) override {
        // The flag is read before the scan is passed on, since afterwards it could show what this
        // scan measured and not what the slide arrived with.
        flags.push_back(frame.exposureMeasured);
        return scan_.RunScan(frame, output);
    }

private:
    HeadlessScanDialog& scan_;
};

TEST_F(BatchScanTest, ASlideFeederNumbersItsSlidesUntilItRunsEmpty) {
    CLibraryScanner& scanner = open(0, "holder=feeder&frames=3&warmup=0", "holder=strip&warmup=0");
    ASSERT_EQ(scanner.GetHolderKind(), HOLDER_SLIDE_FEEDER);
    context.SetCurrentFilm(film::kSlideFeeder, film::kWithoutGlass, film::kColourPositive);
    StripFrames frames(scanner, context);
    HeadlessScanDialog headless(context, scanner);
    MeasuredFlags scan(headless);
    SaveAs save;
    save.path = (out / "f.bmp").string();
    HeadlessExportDialog exporter(context);
    CBatchQueue batch(context, scanner, services(save, scan, exporter, frames));
    // One entry serves the whole feeder: it is scanned again for each slide and only the number in
    // the file name moves on.
    ASSERT_TRUE(batch.AddFrame(0, context.GetPreferences()));
    // The number of slides is not known beforehand, so names are asked about in advance even if
    // the run never reaches them, as with f42.bmp and three slides.
    std::ofstream(out / "f42.bmp") << "x";   // one of the 100 numbered names is asked about
    EXPECT_FALSE(batch.Run());   // ends when no slide is left
    for (const char* name : {"f01.bmp", "f02.bmp", "f03.bmp"}) {
        EXPECT_TRUE(fs::exists(out / name)) << name;
        EXPECT_EQ(Tool("identify -format '%w %h' " + (out / name).string()), "252 168") << name;
    }
    EXPECT_FALSE(fs::exists(out / "f04.bmp"));
    EXPECT_EQ(batch.ScannedCount(), 3);
    // Measurements are cleared once for each slide written; the fourth attempt, which finds the
    // feeder empty, adds no clearing.
    EXPECT_EQ(frames.cleared, 3);
    // Four flags for three slides: the last belongs to the attempt that finds no slide. A 1 here
    // would mean that a slide was scanned with the exposure of the one before it.
    EXPECT_EQ(scan.flags, (std::vector<std::uint8_t>{0, 0, 0, 0}));   // each slide measured afresh
    // The entry stays queued and the run counts as failed although three files were written,
    // because a feeder run has no other end than a scan that does not succeed.
    EXPECT_EQ(batch.Entries().size(), 1u);
    EXPECT_TRUE(batch.Failed());
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_NE(messages.shown()[0].text.find("f42.bmp"), std::string::npos);
    EXPECT_EQ(messages.shown()[1].stringId, 9230);   // the empty feeder ends the scans
}

// An 8-bit RGB image read back from a written file.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // Rows follow one another without padding, three bytes to a pixel: in a picture 10 wide, x 2
    // and y 1 start at byte 36. There is no range check, so callers must stay inside the picture.
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// Takes the size from one tool call and the pixels from another, reduced to 8 bits whatever the
// file's depth. The scratch file is overwritten by each call.
Picture ReadPicture(const fs::path& file, const fs::path& scratch) {
    Picture p;
    std::istringstream size(Tool("identify -format '%w %h' " + file.string()));
    size >> p.width >> p.height;
    Tool("convert " + file.string() + " -depth 8 rgb:" + scratch.string());
    p.rgb = ReadAll(scratch);
    // Ties the two calls together: with fewer bytes than the size promises, reading a pixel could
    // run past the data.
    EXPECT_EQ(p.rgb.size(), static_cast<std::size_t>(p.width) * p.height * 3) << file;
    return p;
}

// How an orientation moves a point of the upright picture (coordinates in 0..1 of the width and
// height): the flips first, then the turn clockwise, as the frame's orientation is applied.
struct Orientation {
    // Degrees clockwise; a value other than 90, 180 or 270 counts as no turn.
    int rotation;
    bool flipH, flipV;
};
// The order matters. The point 0.2, 0.3 flipped across becomes 0.8, 0.3 and then, turned by 90,
// 0.7, 0.8; turning first and flipping afterwards would give 0.3, 0.2.
std::pair<double, double> Oriented(const Orientation& o, double u, double v) {
    if (o.flipH) u = 1 - u;
    if (o.flipV) v = 1 - v;
    switch (o.rotation) {
    case 90: return {1 - v, u};
    case 180: return {1 - u, 1 - v};
    case 270: return {v, 1 - u};
    default: return {u, v};
    }
}

// The scene's mark: the letter F, painted in magenta, read off a picture: where it stands, and
// whether each cell of its glyph, placed as the orientation places it, is painted or bare.
constexpr const char* kMarkGlyph[] = {"####", "#...", "###.", "#...", "#..."};
// Must match the rows and the row length of the glyph above, which ReadMark indexes with these
// bounds.
constexpr int kGlyphColumns = 4, kGlyphRows = 5;

// With no mark found, the centre stays at 0 and the list of wrong cells stays empty, which looks
// like a perfect reading. Check the pixel count first.
struct MarkReading {
    std::size_t pixels = 0;
    double u = 0, v = 0;             // centre of its box, in 0..1 of the picture
    std::vector<std::string> wrong;  // glyph cells that do not read as the letter oriented so
};

// Red and blue must both exceed 80 and green must lie below three fifths of the weaker one. For
// red 200 and blue 180, green 100 passes (500 < 540) and green 110 does not (550).
bool Magenta(const std::uint8_t* px) {
    const int low = std::min(px[0], px[2]);
    return low > 80 && px[1] * 5 < low * 3;
}

// Finds the box around the magenta pixels, then samples each glyph cell where the orientation puts
// it. The box covers the whole picture's magenta, so a stray pixel far from the letter would
// stretch it and shift the cells.
MarkReading ReadMark(const Picture& p, const Orientation& o) {
    MarkReading m;
    // The limits start inside out, so the first painted pixel sets all four.
    int x0 = p.width, x1 = -1, y0 = p.height, y1 = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (Magenta(p.at(x, y))) {
                ++m.pixels;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    // Without a painted pixel the limits are still inside out and would give a box of negative
    // size.
    if (m.pixels == 0) return m;
    // Both limits belong to the box, so pixels 10 to 19 make a width of 10.
    const double w = x1 - x0 + 1, h = y1 - y0 + 1;
    m.u = (x0 + w / 2) / p.width;
    m.v = (y0 + h / 2) / p.height;
    for (int r = 0; r < kGlyphRows; ++r)
        for (int c = 0; c < kGlyphColumns; ++c) {
            // The cell's middle half, where it lies in the box once oriented.
            const auto [cu, cv] = Oriented(o, (c + 0.5) / kGlyphColumns, (r + 0.5) / kGlyphRows);
            const bool turned = o.rotation == 90 || o.rotation == 270;
            // A quarter of a cell to each side of its centre keeps the sample off the blurred
            // edges. A box 40 wide has cells of 10 upright and of 8 after a quarter turn, when the
            // five rows lie across; the reach is then 2.5 or 2. The samples stay inside the box.
            const double cw = w / (turned ? kGlyphRows : kGlyphColumns) / 4, ch = h / (turned ? kGlyphColumns : kGlyphRows) / 4;
            int painted = 0, all = 0;
            for (int y = static_cast<int>(y0 + cv * h - ch); y <= static_cast<int>(y0 + cv * h + ch); ++y)
                for (int x = static_cast<int>(x0 + cu * w - cw); x <= static_cast<int>(x0 + cu * w + cw); ++x) {
                    ++all;
                    painted += Magenta(p.at(x, y));
                }
            const bool expected = kMarkGlyph[r][c] == '#';
            // A painted cell needs at least three quarters of its pixels magenta, a bare one at
            // most one quarter. Of 25 pixels, 19 are enough for painted and 18 are not; 6 still
            // pass as bare and 7 do not.
            if (expected ? painted * 4 < all * 3 : painted * 4 > all)
                m.wrong.push_back("cell " + std::to_string(r) + "," + std::to_string(c) + (expected ? " bare" : " painted"));
        }
    return m;
}

// The embedded default as pexora-core-host runs it: a batch of the strip's frames through the
// scan dialog and the TIFF plug-in. The picture comes out upright, with the mark reading F at the
// upper left; each of the eight orientations of the frame turns and mirrors it accordingly.
TEST_F(BatchScanTest, TheDefaultStripScansUprightAndEveryOrientationPlacesTheMarkWhereItTurnsIt) {
    CLibraryScanner& scanner = open(1, "holder=strip&warmup=0", "holder=strip&frames=6&warmup=0&motion=0");
    context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    // The store is filled because the orientation is set on its frame 1; the other tests here work
    // without it.
    context.frames().Init(scanner, nullptr);
    context.frames().RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    // The loop uses the found index without a check of its own, so a missing frame must end the
    // test here.
    ASSERT_GE(context.frames().FindFrameByNumber(film::k35mm, 1), 0);
    HeadlessScanDialog scan(context, scanner);
    StripFrames frames(scanner, context);
    HeadlessExportDialog exporter(context);
    SaveAs unused;

    // The four turns and their four mirrored forms. Flipping upside down equals flipping across
    // plus a half turn, so no entry repeats another. The upright one must stay first, because the
    // others are measured against its readings.
    const Orientation orientations[] = {{0, false, false}, {90, false, false}, {180, false, false}, {270, false, false},
                                        {0, true, false},  {90, true, false},  {0, false, true},   {270, true, false}};
    double uprightU = 0, uprightV = 0;
    int uprightWidth = 0, uprightHeight = 0;
    for (const Orientation& o : orientations) {
        SCOPED_TRACE("rotation " + std::to_string(o.rotation) + (o.flipH ? ", flipped across" : "") +
                     (o.flipV ? ", flipped upside down" : ""));
        const std::int32_t index = context.frames().FindFrameByNumber(film::k35mm, 1);
        context.frames().GetFrame(film::k35mm, index)->SetOrientation(o.rotation, o.flipH, o.flipV);
        // A file left by the previous orientation would bring up the question about replacing it,
        // and after a failed export it could be taken for the new picture.
        fs::remove(out / "scan01.tif");
        CBatchQueue batch(context, scanner, services(unused, scan, exporter, frames));
        ASSERT_TRUE(batch.AddFrame(0, context.GetPreferences()));
        ASSERT_TRUE(batch.RunTo((out / "scan").string(), "tif", 92));
        const Picture picture = ReadPicture(out / "scan01.tif", out / "raw");
        const MarkReading mark = ReadMark(picture, o);
        // Stops here without a mark, because an empty reading lists no wrong cells and the next
        // check would pass.
        ASSERT_GT(mark.pixels, 50u) << "no mark in the picture";
        EXPECT_TRUE(mark.wrong.empty()) << "the mark does not read as F so oriented: " << ::testing::PrintToString(mark.wrong);
        if (o.rotation == 0 && !o.flipH && !o.flipV) {
            // Upright: a landscape with the mark at the upper left, sky above and fields below.
            EXPECT_GT(picture.width, picture.height);
            EXPECT_LT(mark.u, 0.3);
            EXPECT_LT(mark.v, 0.35);
            // Sums one row an eighth from the top and one an eighth from the bottom, over the
            // middle half of the width (columns 63 to 188 of 252). Both sums of a pair cover the
            // same pixels, so they compare without averaging.
            double skyBlue = 0, skyRed = 0, fieldGreen = 0, fieldBlue = 0;
            for (int x = picture.width / 4; x < picture.width * 3 / 4; ++x) {
                skyBlue += picture.at(x, picture.height / 8)[2], skyRed += picture.at(x, picture.height / 8)[0];
                fieldGreen += picture.at(x, picture.height * 7 / 8)[1], fieldBlue += picture.at(x, picture.height * 7 / 8)[2];
            }
            EXPECT_GT(skyBlue, skyRed) << "sky at the top";
            EXPECT_GT(fieldGreen, fieldBlue) << "fields at the bottom";
            uprightU = mark.u, uprightV = mark.v;
            uprightWidth = picture.width, uprightHeight = picture.height;
            continue;
        }
        const bool turned = o.rotation == 90 || o.rotation == 270;
        EXPECT_EQ(picture.width, turned ? uprightHeight : uprightWidth);
        EXPECT_EQ(picture.height, turned ? uprightWidth : uprightHeight);
        // The expected place is the upright reading moved by the orientation: a mark at 0.2, 0.25
        // belongs at 0.8, 0.75 after a half turn. The tolerance is two hundredths of the picture's
        // width or height.
        const auto [u, v] = Oriented(o, uprightU, uprightV);
        EXPECT_NEAR(mark.u, u, 0.02);
        EXPECT_NEAR(mark.v, v, 0.02);
    }
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::core
