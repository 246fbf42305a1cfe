// bin/pexora-scan as a user runs it, on the embedded default (the simulated model-8 strip of six
// frames): what a person does on its windows, played by the user driver, and the files it writes
// checked with tiffinfo, exiftool and djpeg.
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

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
// a preview of frame 2; back on the index tab, frames 2 and 3 selected in the gallery (a click and
// a shift-click) and scanned through the save dialog.
constexpr const char* kScanToTiff = R"(
wait-window pexora::qt::CSplashDialog
shot splash
wait-window Pexora Scan
wait-idle
click 2245
wait-window 環境設定
click 2047
choose 2053 sRGB
shot preferences
click 2247
wait-idle
click 2165
wait-idle
click 2160 at 180 60
click 2249
wait-idle
shot preview-frame-2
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
// JPEG with the quality row's best quality.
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
quit
)";

TEST_F(MainProgram, FramesTwoAndThreeToTiffThenJpegAndTheSettingsSurviveARestart) {
    const Played run = Play("scan-tiff", kScanToTiff);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(FilesIn(out), (std::vector<std::string>{"scan02.tif", "scan03.tif"}));
    for (const char* name : {"scan02.tif", "scan03.tif"}) {
        const fs::path file = out / name;
        // The whole frame at the output resolution the size panel shows (300 dpi: 1752 x 1182),
        // 8 bits a sample. The batch hands the plug-in no profile: the pixels are in sRGB, the
        // file says nothing of it.
        const auto info = runCommand("tiffinfo " + file.string());
        EXPECT_EQ(info.exitCode, 0) << name;
        EXPECT_EQ(info.err, "") << name << ": tiffinfo warns";
        for (const char* line : {"Image Width: 1752 Image Length: 1182", "Bits/Sample: 8", "Samples/Pixel: 3",
                                 "Resolution: 300, 300 pixels/inch"})
            EXPECT_NE(info.out.find(line), std::string::npos) << name << " lacks \"" << line << "\":\n" << info.out;
        ExpectExifToolValid(file);
    }

    // Closing wrote the record: colour matching to sRGB, 35 mm, the two windows' places.
    ASSERT_TRUE(fs::exists(preferences));
    EXPECT_EQ(Words({kColourMatchingWord, kOutputSpaceWord, kSelectedFormatWord, kMainWindowValid, kPreferencesValid}),
              (std::vector<long>{1, 0, 0, 1, 1}));
    const std::vector<long> dialogPlace = Words({kPreferencesRect, kPreferencesRect + 1, kPreferencesRect + 2, kPreferencesRect + 3});
    // The restart puts the main window where the record says (moved and made larger here).
    SetWords({{kMainWindowRect, 40}, {kMainWindowRect + 1, 30}, {kMainWindowRect + 2, 740}, {kMainWindowRect + 3, 560}});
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
