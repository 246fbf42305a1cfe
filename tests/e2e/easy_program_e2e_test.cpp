// bin/pexora-scan-easy as a user runs it, on a simulated model 9 (a 35 mm strip of six frames)
// configured in the registry the set-up command laid out: the six wizard pages played by the user
// driver, frames 2 and 4 scanned for the first purpose (a monitor of 15 inches or less), once to
// TIFF and once to JPEG, and the files checked with tiffinfo, exiftool and djpeg. Each run opens
// a session with the scanner, whose lamp warms up on the real clock: the line takes two runs.
#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/e2e/program_session.h"
#include "tests/support/programs.h"

namespace pexora::e2e {
namespace {

using testing::runCommand;

// The longest the user-interface thread may go without serving events, the lamp's warm-up included.
constexpr int kWorstGapMilliseconds = 250;

class EasyProgram : public ProgramSession {
protected:
    EasyProgram() : ProgramSession(PEXORA_EASY_PROGRAM) {}

    void SetUp() override {
        SetUpHome();
        if (HasFatalFailure()) return;
        // A model 9 on USB next to the set-up command's model 8, as the README tells a user to add it.
        const fs::path file = root / "config/PexoraScan/registry.ini";
        platform::KeyStore registry = platform::KeyStore::load(file);
        registry.set(platform::kDevicesKey, "\\\\.\\UsbScan0",
                     "sim:model9?holder=strip&frames=6&logfile=" + (root / "sim9.log").string());
        ASSERT_TRUE(registry.save(file));
    }

    // The pixel size in what tiffinfo says of a file: {width, height}, or zeros.
    static std::pair<int, int> TiffSize(const std::string& info) {
        std::smatch m;
        if (!std::regex_search(info, m, std::regex(R"(Image Width: (\d+) Image Length: (\d+))"))) return {0, 0};
        return {std::stoi(m[1]), std::stoi(m[2])};
    }
    // The run played to its end, its interface never blocked for long.
    static void ExpectPlayedWhole(const Played& run) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::smatch m;
        const std::regex summary(R"(done: (\d+) of \1 steps, worst gap (\d+) ms)");
        ASSERT_TRUE(std::regex_search(run.log, m, summary)) << run.log;
        EXPECT_LT(std::stoi(m[2]), kWorstGapMilliseconds) << run.log;
    }
};

// The six pages: the film (35 mm), an index scan (run by page 3 after a moment, which enables
// Next when it is done), frames 2 and 4 in its gallery, the first purpose, no image corrections,
// the summary; then the run through the save dialog, its progress dialog caught while it runs.
// The wizard closes after the run and the program ends with it.
constexpr const char* kWizardRun = R"(
timeout 60000
wait-window pexora::qt::CWizardSheet
wait-idle
choose 2114 35mm
shot film
click 12324
click 2425
shot index-scan
click 12324
wait-enabled 12324
wait-idle
FRAMES
shot frames-2-4
click 12324
click 2429
shot purpose
click 12324
shot corrections
click 12324
shot summary
click 12324
file-type FILETYPE
file-name $OUT/FILENAME
wait-window pexora::qt::CProgressDialog
sleep 800
shot scanning
)";

// Frames 2 and 4 picked in the gallery: a click and a Ctrl-click.
constexpr const char* kPickFramesTwoAndFour = "click 2160 at 180 60\nclick 2160 at 60 180 ctrl";

// frames: the steps on the gallery (none: the frames the last run chose, which the wizard keeps).
std::string Script(const std::string& frames, const std::string& type, const std::string& name) {
    std::string script = kWizardRun;
    script.replace(script.find("FRAMES"), 6, frames);
    script.replace(script.find("FILETYPE"), 8, type);
    script.replace(script.find("FILENAME"), 8, name);
    return script;
}

TEST_F(EasyProgram, FramesTwoAndFourForAMonitorToTiffThenJpeg) {
    ExpectPlayedWhole(Play("easy-tiff", Script(kPickFramesTwoAndFour, "TIFF", "scan.tif")));
    // The end in its order: the preferences saved whatever the result, the scanner's session
    // deleted before the library ends.
    const std::string trace = TraceOf("easy-tiff");
    std::size_t at = 0;
    for (const char* step : {"connected 1", "wizard shown", "wizard done", "preferences saved", "frames released",
                             "sessions deleted", "library ended", "exit"}) {
        const std::size_t found = trace.find(step, at);
        ASSERT_NE(found, std::string::npos) << "\"" << step << "\" missing or out of order:\n" << trace;
        at = found;
    }
    ASSERT_EQ(FilesIn(out), (std::vector<std::string>{"scan02.tif", "scan04.tif"}));
    for (const char* name : {"scan02.tif", "scan04.tif"}) {
        const fs::path file = out / name;
        const auto info = runCommand("tiffinfo " + file.string());
        EXPECT_EQ(info.exitCode, 0) << name;
        EXPECT_EQ(info.err, "") << name << ": tiffinfo warns";
        const auto [width, height] = TiffSize(info.out);
        EXPECT_EQ(std::max(width, height), 640) << name << ":\n" << info.out;
        EXPECT_GT(std::min(width, height), 0) << name;
        for (const char* line : {"Bits/Sample: 8", "Samples/Pixel: 3"})
            EXPECT_NE(info.out.find(line), std::string::npos) << name << " lacks \"" << line << "\":\n" << info.out;
        ExpectExifToolValid(file);
        std::printf("[ figure ] %s: %dx%d\n", name, width, height);
    }

    // The second run leaves the gallery as the wizard shows it: frames 2 and 4, kept from the first.
    fs::remove_all(out);
    fs::create_directory(out);
    ExpectPlayedWhole(Play("easy-jpeg", Script("", "JPEG", "scan.jpg")));
    ASSERT_EQ(FilesIn(out), (std::vector<std::string>{"scan02.jpg", "scan04.jpg"}));
    for (const char* name : {"scan02.jpg", "scan04.jpg"}) {
        const fs::path file = out / name;
        const auto decoded = runCommand("djpeg -pnm " + file.string() + " | identify -format '%w %h %z' -");
        EXPECT_EQ(decoded.exitCode, 0) << name << ": " << decoded.err;
        EXPECT_EQ(decoded.err, "") << name << ": djpeg warns";
        int width = 0, height = 0, depth = 0;
        EXPECT_EQ(std::sscanf(decoded.out.c_str(), "%d %d %d", &width, &height, &depth), 3) << decoded.out;
        EXPECT_EQ(std::max(width, height), 640) << name;
        EXPECT_EQ(depth, 8) << name;
        ExpectExifToolValid(file);
    }
}

} // namespace
} // namespace pexora::e2e
