// bin/pexora-scan as a user runs it, on the embedded default (the simulated model-8 strip of six
// frames): what a person does on its windows, played by the user driver, and the files it writes
// checked with tiffinfo, exiftool, djpeg and ImageMagick's compare.
#include <unistd.h>

#include <cstdio>
#include <numeric>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "tests/e2e/corrected_reference.h"
#include "tests/e2e/program_session.h"
#include "tests/support/programs.h"

namespace pexora::e2e {
namespace {

using testing::runCommand;

// The preference words this suite looks at: colour matching and its output space, the film
// format chosen, the main window's and the preferences dialog's rectangles with their flags.
constexpr int kColourMatchingWord = 11, kOutputSpaceWord = 13, kSelectedFormatWord = 165;
constexpr int kMainWindowRect = 198 + 2 * 4, kMainWindowValid = 254 + 2;
constexpr int kPreferencesRect = 198 + 4 * 4, kPreferencesValid = 254 + 4;
// The tone-curve and HSL palettes: shown or not, and their rectangles with their flags.
constexpr int kToneCurveShownWord = 187, kHslShownWord = 188;
constexpr int kToneCurveRect = 198 + 3 * 4, kToneCurveValid = 254 + 3;
constexpr int kHslRect = 198 + 1 * 4, kHslValid = 254 + 1;

class MainProgram : public ProgramSession {
protected:
    MainProgram() : ProgramSession(PEXORA_SCAN_PROGRAM) {}
    void SetUp() override { SetUpHome(); }
    fs::path preferences = homePath / "PQ_BrindlePRO/Prefs/Standard/preference.dat";

    // Words of preference.dat as Python's struct reads them: 267 little-endian int32, numbered from 1.
    std::vector<long> Words(const std::vector<int>& numbers) const {
        std::string command = "python3 -c \"import struct,sys; w=struct.unpack('<267i', open(sys.argv[1],'rb').read()); "
                              "print(' '.join(str(w[int(i)-1]) for i in sys.argv[2:]))\" " + preferences.string();
        for (int n : numbers) command += " " + std::to_string(n);
        const auto run = runCommand(command);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<long> words;
        std::istringstream in(run.out);
        for (long word; in >> word;) words.push_back(word);
        return words;
    }
    // Sets words of preference.dat with Python's struct.
    void SetWords(const std::vector<std::pair<int, long>>& words) const {
        std::string command = "python3 -c \"import struct,sys; f=sys.argv[1]; w=list(struct.unpack('<267i', open(f,'rb').read())); "
                              "a=sys.argv[2:]; [w.__setitem__(int(a[i])-1, int(a[i+1])) for i in range(0, len(a), 2)]; "
                              "open(f,'wb').write(struct.pack('<267i', *w))\" " + preferences.string();
        for (const auto& [n, value] : words) command += " " + std::to_string(n) + " " + std::to_string(value);
        const auto run = runCommand(command);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
};

// Splash and main window; colour matching to sRGB in the preferences; an index scan of the strip;
// a preview of frame 2 and its crop dragged smaller by the lower right corner; on the correction
// tab a point on the tone curve and a hue and saturation in the HSL palette, kept as a correction
// job for the check; back on the index tab, frames 2 and 3 selected in the gallery (a click and a
// shift-click) and scanned through the save dialog. Before the corrections the same two frames
// were scanned without them at 16 bits a sample (the preferences' capture mode), as the
// reference.
constexpr const char* kScanToTiff = R"(
wait-window pexora::qt::CSplashDialog
shot splash
wait-window Pexora Scan
wait-idle
click 2245
wait-window 環境設定
click 2047
choose 2053 sRGB
choose 2286 16bit
shot preferences
click 2247
wait-idle
click 2165
wait-idle
click 2160 at 180 60
click 2249
wait-idle
shot preview-frame-2
drag 2356 3 3 120 90
wait-idle
read 2224
read 2226
shot crop
tab 2350 0
wait-idle
click 2160 at 180 60
click 2160 at 300 60 shift
click 2282
file-type TIFF
file-name $OUT/plain.tif
wait-idle
click 2245
wait-window 環境設定
choose 2286 8bit
click 2247
wait-idle
tab 2350 3
wait-idle
click 2308
wait-window pexora::app::CLUTPalette
drag 9113 89 89 89 80
wait-idle
shot-of 9113 tone-curve-palette
click 2309
wait-window pexora::app::CHSLPalette
type 2147 20
key Tab
type 2274 15
key Tab
wait-idle
shot-of 2147 hsl-palette
shot corrections
click 2279
wait-window 画像補正ジョブ登録
click 1
wait-idle
tab 2350 0
wait-idle
click 2160 at 180 60
click 2160 at 300 60 shift
shot frames-2-3
click 2282
file-type TIFF
file-name $OUT/scan.tif
wait-idle
shot after-scan
quit
)";

// The restart: the main window where the record puts it, another index scan, frames 2 and 3 to
// JPEG with the quality row's best quality; the correction tab shows the palettes left open.
constexpr const char* kScanToJpeg = R"(
wait-window Pexora Scan
wait-idle
shot main-window
click 2165
wait-idle
click 2160 at 180 60
click 2160 at 300 60 shift
click 2282
file-type JPEG
click 2187
shot save-dialog-jpeg
file-name $OUT/scan.jpg
wait-idle
tab 2350 3
wait-window pexora::app::CLUTPalette
wait-window pexora::app::CHSLPalette
wait-idle
shot palettes-restored
shot-of 9113 tone-curve-palette-restored
quit
)";

// The text a "read" step of the log found, by the control's id; empty when none.
std::string ReadOut(const std::string& log, int id) {
    const std::string step = ": read " + std::to_string(id) + " [";
    const auto at = log.find(step);
    if (at == std::string::npos) return {};
    const auto from = at + step.size();
    return log.substr(from, log.find(']', from) - from);
}

TEST_F(MainProgram, FramesTwoAndThreeToTiffThenJpegAndTheSettingsSurviveARestart) {
    const Played run = Play("scan-tiff", kScanToTiff);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(FilesIn(out), (std::vector<std::string>{"plain02.tif", "plain03.tif", "scan02.tif", "scan03.tif"}));
    // Frame 2 at the size of its crop as the size panel showed it in pixels at the output
    // resolution (300 dpi), frame 3 whole (1752 x 1182); the scans 8 bits a sample, the plain
    // references 16. The batch hands the plug-in no profile: the pixels are in sRGB, the file says
    // nothing of it.
    const std::string cropped = ReadOut(run.log, 2224) + "x" + ReadOut(run.log, 2226);
    ASSERT_NE(cropped, "x") << run.log;
    EXPECT_NE(cropped, "1752x1182") << "the crop was not dragged";
    const std::string whole = "1752x1182";
    for (const auto& [name, size, bits] : {std::tuple{"scan02.tif", cropped, 8}, {"plain02.tif", cropped, 16},
                                           {"scan03.tif", whole, 8}, {"plain03.tif", whole, 16}}) {
        const fs::path file = out / name;
        const auto info = runCommand("tiffinfo " + file.string());
        EXPECT_EQ(info.exitCode, 0) << name;
        EXPECT_EQ(info.err, "") << name << ": tiffinfo warns";
        const std::string width = size.substr(0, size.find('x')), length = size.substr(size.find('x') + 1);
        for (const std::string line : {"Image Width: " + width + " Image Length: " + length, "Bits/Sample: " + std::to_string(bits),
                                       std::string("Samples/Pixel: 3"), std::string("Resolution: 300, 300 pixels/inch")})
            EXPECT_NE(info.out.find(line), std::string::npos) << name << " lacks \"" << line << "\":\n" << info.out;
        ExpectExifToolValid(file);
    }

    // The saved pixels are the core's corrections (the palettes' edits, as the job kept them)
    // applied to the 16-bit scan of the frame without them: the tone tables as the scanner
    // library applies them to its 16-bit samples, the rest as the batch applies it to the 8-bit
    // picture. Frame 3 was not corrected: it is the plain scan through the same steps with none.
    const fs::path jobs = homePath / "PQ_BrindlePRO/Prefs/Standard/ImageCorrectJob";
    ASSERT_TRUE(fs::is_directory(jobs));
    const std::vector<std::string> jobFiles = FilesIn(jobs);
    ASSERT_EQ(jobFiles.size(), 1u);
    core::CCorrectParam correction;
    ASSERT_TRUE(ReadCorrectionJob(jobs / jobFiles.front(), correction));
    const auto peak = [](const fs::path& a, const fs::path& b) {
        const auto compare = runCommand("compare -metric PAE " + a.string() + " " + b.string() + " null: 2>&1");
        double levels = -1, normalised = -1;
        EXPECT_EQ(std::sscanf(compare.out.c_str(), "%lf (%lf)", &levels, &normalised), 2) << compare.out;
        return normalised * 255;
    };
    for (const auto& [frame, applied] : {std::pair{"02", correction}, {"03", core::CCorrectParam{}}}) {
        const fs::path scan = out / ("scan" + std::string(frame) + ".tif"), expected = root / ("expected" + std::string(frame) + ".ppm");
        ASSERT_EQ(WriteCorrectedReference(applied, out / ("plain" + std::string(frame) + ".tif"), expected), "");
        const double difference = peak(scan, expected);
        const std::vector<long> differences = SampleDifferences(scan, expected);
        ASSERT_EQ(differences.size(), 256u);
        const double samples = std::accumulate(differences.begin(), differences.end(), 0.0);
        std::printf("[ figure ] frame %s against its reference: peak difference %.0f levels, %.2f %% of samples exact\n",
                    frame, difference, 100 * differences[0] / samples);
        EXPECT_LE(difference, 1.0 + 1e-3) << "frame " << frame;
    }
    EXPECT_GT(peak(out / "scan02.tif", out / "plain02.tif"), 10.0) << "the corrections changed nothing";

    // Closing wrote the record: colour matching to sRGB, 35 mm, the two windows' places, the
    // tone-curve and HSL palettes shown with their places.
    ASSERT_TRUE(fs::exists(preferences));
    EXPECT_EQ(Words({kColourMatchingWord, kOutputSpaceWord, kSelectedFormatWord, kMainWindowValid, kPreferencesValid}),
              (std::vector<long>{1, 0, 0, 1, 1}));
    EXPECT_EQ(Words({kToneCurveShownWord, kHslShownWord, kToneCurveValid, kHslValid}), (std::vector<long>{1, 1, 1, 1}));
    const std::vector<long> dialogPlace = Words({kPreferencesRect, kPreferencesRect + 1, kPreferencesRect + 2, kPreferencesRect + 3});
    const std::vector<long> hslPlace = Words({kHslRect, kHslRect + 1, kHslRect + 2, kHslRect + 3});
    const std::vector<long> tone = Words({kToneCurveRect, kToneCurveRect + 1, kToneCurveRect + 2, kToneCurveRect + 3});
    ASSERT_EQ(tone.size(), 4u);
    // The restart puts the main window where the record says (moved and made larger here), and
    // the tone-curve palette too (moved, its size kept).
    const std::vector<long> tonePlace{24, 36, 24 + tone[2] - tone[0], 36 + tone[3] - tone[1]};
    SetWords({{kMainWindowRect, 40}, {kMainWindowRect + 1, 30}, {kMainWindowRect + 2, 740}, {kMainWindowRect + 3, 560},
              {kToneCurveRect, tonePlace[0]}, {kToneCurveRect + 1, tonePlace[1]}, {kToneCurveRect + 2, tonePlace[2]},
              {kToneCurveRect + 3, tonePlace[3]}});
    // Frame 3 as the TIFF run saved it, for the JPEG of the same frame.
    const fs::path tiffFrame3 = root / "tiff03.tif";
    fs::copy_file(out / "scan03.tif", tiffFrame3);
    fs::remove_all(out);
    fs::create_directory(out);

    const Played again = Play("scan-jpeg", kScanToJpeg);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    const auto size = runCommand("identify -format %wx%h " + ShotsOf("scan-jpeg") + "/main-window.png");
    EXPECT_EQ(size.out, "700x530");
    EXPECT_EQ(Words({kMainWindowRect, kMainWindowRect + 1, kMainWindowRect + 2, kMainWindowRect + 3}),
              (std::vector<long>{40, 30, 740, 560}));
    EXPECT_EQ(Words({kPreferencesRect, kPreferencesRect + 1, kPreferencesRect + 2, kPreferencesRect + 3}), dialogPlace);
    EXPECT_EQ(Words({kColourMatchingWord, kOutputSpaceWord}), (std::vector<long>{1, 0}));
    EXPECT_EQ(Words({kToneCurveShownWord, kHslShownWord}), (std::vector<long>{1, 1}));
    EXPECT_EQ(Words({kToneCurveRect, kToneCurveRect + 1, kToneCurveRect + 2, kToneCurveRect + 3}), tonePlace);
    EXPECT_EQ(Words({kHslRect, kHslRect + 1, kHslRect + 2, kHslRect + 3}), hslPlace);
    ASSERT_EQ(FilesIn(out), (std::vector<std::string>{"scan02.jpg", "scan03.jpg"}));
    for (const char* name : {"scan02.jpg", "scan03.jpg"}) {
        const fs::path file = out / name;
        const auto decoded = runCommand("djpeg -pnm " + file.string() + " | identify -format '%wx%h %z' -");
        EXPECT_EQ(decoded.exitCode, 0) << name << ": " << decoded.err;
        EXPECT_EQ(decoded.out, "1752x1182 8") << name;
        EXPECT_EQ(decoded.err, "") << name << ": djpeg warns";
        ExpectExifToolValid(file);
        // The best quality of the row: identify's estimate of the quantisation tables.
        const auto quality = runCommand("identify -format %Q " + file.string());
        std::printf("[ figure ] %s: JPEG quality %s\n", name, quality.out.c_str());
    }
    // JPEG loses detail, so no level-for-level reference holds: frame 3, uncorrected in both runs,
    // is the TIFF run's picture up to what the compression lost.
    const auto psnr = runCommand("compare -metric PSNR " + (out / "scan03.jpg").string() + " " + tiffFrame3.string() + " null: 2>&1");
    double decibels = 0;
    EXPECT_EQ(std::sscanf(psnr.out.c_str(), "%lf", &decibels), 1) << psnr.out;
    std::printf("[ figure ] scan03.jpg against the TIFF run's frame 3: PSNR %s dB\n", psnr.out.c_str());
    EXPECT_GT(decibels, 35.0);
}

// The session that the run command plays when there is no display.
TEST_F(MainProgram, TheRunCommandsSessionWithoutADisplayWritesFramesOneAndTwo) {
    const Played run = Play("no-display", testing::readFile(PEXORA_SOURCE_DIR "/scripts/sessions/no-display.txt"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find("done: 14 of 14 steps"), std::string::npos) << run.log;
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"scan01.tif", "scan02.tif"}));
}

} // namespace
} // namespace pexora::e2e
