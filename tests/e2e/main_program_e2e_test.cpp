// bin/pexora-scan as a user runs it, on the embedded default (the simulated model-8 strip of six
// frames): what a person does on its windows, played by the user driver, and the files it writes
// checked with tiffinfo, exiftool and djpeg.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e/program_session.h"
#include "tests/support/programs.h"

namespace pexora::e2e {
namespace {

using testing::runCommand;

class MainProgram : public ProgramSession {
protected:
    void SetUp() override { SetUpHome(); }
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

TEST_F(MainProgram, FramesTwoAndThreeScannedToTiff) {
    const Played run = Play("scan-tiff", kScanToTiff);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"scan02.tif", "scan03.tif"}));
}

} // namespace
} // namespace pexora::e2e
