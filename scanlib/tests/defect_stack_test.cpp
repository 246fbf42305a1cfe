// Defect correction end to end: lib/libQFSLib.so loaded by name and driven through its exports,
// over the real device layer, transport and simulated model 8, with the stand-in defect-correction
// kit. The same frame is scanned with and without the film's dust (same seed): the corrected
// scan comes much closer to the dust-free frame than the plain one, away from the specks it is
// the dust-free frame bit for bit, and the dust-free frame through the kit is the plain scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "defect_images.h"
#include "final_scan.h"
#include "qfs_lib_exports.h"
#include "qfs_stack_test.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/model/model_data.h"
#include "pexora/sim_control.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using pexora::test::ProgressRecorder;
using namespace fixtures::defect_images;

constexpr const char* kScene = "holder=strip&warmup=0&motion=0&calibration=done&pattern=scene&noise=0&seed=7";

class DefectStack : public fixtures::QfsStackTest<testing::Test> {
protected:
    void open(const std::string& scenario, std::int32_t model = 8) { openOn(model, scenario); }

    // One scan of the job in a session of its own on the scene with or without dust.
    Image scan(bool dust, ActionCode action, ScanJobParams params) {
        open(std::string(kScene) + "&dust=" + (dust ? "1" : "0"));
        SCOPED_TRACE(dust ? "dusty" : "clean");
        Image image = scanImage(action, params);
        close();
        return image;
    }

    // Defect correction of the dusty frame against the clean one, and the clean one against the
    // plain scan.
    void checkCorrection(ActionCode action, const ScanJobParams& job, int reach, PlainMatch match = PlainMatch::WithinOne) {
        ScanJobParams plainJob = job;
        plainJob.options &= ~static_cast<std::uint32_t>(SCAN_OPTION_ICE);
        expectDustRemoved({scan(true, action, plainJob), scan(false, action, plainJob), scan(true, action, job),
                           scan(false, action, job)},
                          reach, match);
    }
};

// A prescan's exposure is capped far below a final scan's, and what the device cannot reach the
// driver makes up in software before it shades a pass with infrared, which multiplies the device's
// rounding: the prescans are exposed 1.5 EV down so that the device reaches their exposure.
void withinTheDevicesReach(ScanJobParams& p) { p.exposure[3] = -1.5; }

// The medium level: a prescan pixel spans eight of the film's, so a speck takes a pixel or two, and
// the strong level's rim of two pixels around it would be filled in across the picture's edges.
ScanJobParams prescanJob(std::uint32_t options) {
    ScanJobParams p = fixtures::finalScan(0, 0, 0, 0, 0);
    p.options = options;
    p.iceLevel = 5;
    withinTheDevicesReach(p);
    return p;
}

TEST_F(DefectStack, APrescanWithDefectCorrectionRemovesTheDust) {
    checkCorrection(ACTION_PRESCAN, prescanJob(SCAN_OPTION_ICE), 4);
}

TEST_F(DefectStack, AFinalScanWithDefectCorrectionRemovesTheDust) {
    // A window of frame 2 at a quarter of the full resolution: the pre-pass scans the frame at
    // prescan size first, then the window's blocks stream through the kit.
    ScanJobParams p = fixtures::finalScan(200, 300, 400, 320, 1200);
    p.options = SCAN_OPTION_ICE;
    p.iceLevel = 10;
    checkCorrection(ACTION_SCAN, p, 4);
}

} // namespace
} // namespace pexora::scanlib

namespace pexora::scanlib {
namespace {

TEST_F(DefectStack, AnAutoExposedPrescanIsCorrectedFromTheExposurePassImage) {
    // The exposure pass reads the frame with its infrared; the kit's one pass corrects it before
    // the whole image is delivered.
    ScanJobParams p = prescanJob(SCAN_OPTION_ICE | SCAN_OPTION_AE_AREA);
    checkCorrection(ACTION_PRESCAN, p, 2, PlainMatch::PsnrOnly);  // auto exposure measures the two films apart
}

std::size_t windowCount(const std::string& log) {
    std::size_t n = 0;
    for (std::size_t at = log.find(" SET_WINDOW ["); at != std::string::npos; at = log.find(" SET_WINDOW [", at + 1)) ++n;
    return n;
}

// Commands of the log that move the carriage or scan.
int movesAndScans(const std::string& log) {
    int n = 0;
    for (const char* command : {" OBJECT_POSITION [", " SET_WINDOW [", " SCAN [", " READ ["})
        for (std::size_t at = log.find(command); at != std::string::npos; at = log.find(command, at + 1)) ++n;
    return n;
}

TEST_F(DefectStack, AnAutoExposedFinalScanCorrectsTheExposurePassImageInsteadOfScanningAgain) {
    ScanJobParams p = fixtures::finalScan(200, 300, 400, 320, 1200);
    p.options = SCAN_OPTION_ICE | SCAN_OPTION_AE_AREA;
    p.iceLevel = 10;
    checkCorrection(ACTION_SCAN, p, 4, PlainMatch::PsnrOnly);

    // As many scan windows as the same job without defect correction: no pre-pass scan of its own.
    // Each run starts without cached files, so that its exposure is measured.
    auto windows = [&](std::uint32_t options) {
        std::vector<std::filesystem::path> cached;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.root()))
            if (entry.path().extension() == ".dat") cached.push_back(entry.path());
        for (const auto& file : cached) std::filesystem::remove(file);
        open(std::string(kScene) + "&dust=1");
        const std::size_t before = windowCount(sim_.log(fixtures::kDevicePath));
        ScanJobParams job = p;
        job.options = options;
        ProgressRecorder host;
        EXPECT_EQ(act(ACTION_SCAN, &job, host), STATUS_OK);
        const std::size_t n = windowCount(sim_.log(fixtures::kDevicePath)) - before;
        close();
        return n;
    };
    EXPECT_EQ(windows(SCAN_OPTION_ICE | SCAN_OPTION_AE_AREA), windows(SCAN_OPTION_AE_AREA));
}

TEST_F(DefectStack, AModelWithoutTheKitRefusesDefectCorrectionBeforeAnythingMoves) {
    open(std::string(kScene) + "&dust=1", 3);
    const int before = movesAndScans(sim_.log(fixtures::kDevicePath));
    for (const ActionCode action : {ACTION_SCAN, ACTION_PRESCAN}) {
        ScanJobParams p = action == ACTION_SCAN ? fixtures::finalScan(0, 0, 100, 100, 300) : prescanJob(0);
        p.options = SCAN_OPTION_ICE;
        ProgressRecorder host;
        EXPECT_EQ(act(action, &p, host), STATUS_BAD_PARAMETER);
        EXPECT_TRUE(host.calls().empty());
    }
    EXPECT_EQ(movesAndScans(sim_.log(fixtures::kDevicePath)), before);
}

TEST_F(DefectStack, TheDiagnosticFilmTypeDumpsEachScanToAFileOfItsOwn) {
    // An existing link of the first name is passed over, never written through.
    const std::filesystem::path target = std::filesystem::current_path() / "elsewhere";
    std::ofstream(target).put('x');
    std::filesystem::create_symlink(target, "Image0000.raw");
    open(std::string(kScene) + "&dust=1");
    ScanJobParams p = fixtures::finalScan(200, 300, 120, 90, 1200);
    p.filmType = FILM_MODE_COLOUR_RAW;
    p.options = SCAN_OPTION_ICE;
    for (int scan = 0; scan < 2; ++scan) {
        ProgressRecorder host;
        ASSERT_EQ(act(ACTION_SCAN, &p, host), STATUS_OK);
        EXPECT_EQ(host.image().lines, 90);
    }
    EXPECT_EQ(std::filesystem::file_size(target), 1u);
    for (const char* name : {"Image0001.raw", "Image0002.raw"}) {
        ASSERT_TRUE(std::filesystem::exists(name)) << name;
        EXPECT_EQ(std::filesystem::file_size(name), 120u * 90u * 4u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists("Image0003.raw"));
}

} // namespace
} // namespace pexora::scanlib

namespace pexora::scanlib {
namespace {

// One side of a frame record as the model data file keeps it: int32 width, int32 edge start,
// double slope, uint8 direction, padding to 24 bytes.
struct Side {
    std::int32_t width = 0, edgeStart = 0;
    double slope = 0;
    std::uint8_t direction = 0;
};
struct Record {
    Side right, left, bottom, top;
};

Side readSide(const std::uint8_t* p) {
    Side s;
    std::memcpy(&s.width, p, 4);
    std::memcpy(&s.edgeStart, p + 4, 4);
    std::memcpy(&s.slope, p + 8, 8);
    s.direction = p[16];
    return s;
}

// The frame record kept for frame 2 of the 35 mm format in the session's model data file.
Record storedBorderRecord(const std::filesystem::path& home) {
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        if (entry.path().extension() == ".dat" && entry.file_size() >= kModelDataFileSize) file = entry.path();
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(kModelDataFileSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::size_t key = 0 * 41 + 2;  // the 35 mm format, frame 2
    const std::uint8_t* p = bytes.data() + ModelDataLayout::frameBorderTable + key * 96;
    return {readSide(p), readSide(p + 24), readSide(p + 48), readSide(p + 72)};
}

TEST_F(DefectStack, ThePrescanMeasuresTheHoldersOpeningAndTheFinalScanKeepsItsSurroundAsItIs) {
    // Model 8's 35 mm picture is 24 x 36 mm, centred in the 4728 x 7008 window of the frame at
    // 4800 dpi; the opening around it is turned by 4 thousandths. In prescan pixels (600 dpi):
    const double marginX = (4728 - 24 / 25.4 * 4800) / 2 / 8, marginY = (7008 - 36 / 25.4 * 4800) / 2 / 8;
    const double tilt = 0.004;
    const std::string scene = std::string(kScene) + "&dust=1&opening=4";
    open(scene);
    ScanJobParams pre = prescanJob(SCAN_OPTION_ICE);
    ProgressRecorder prescanHost;
    ASSERT_EQ(act(ACTION_PRESCAN, &pre, prescanHost), STATUS_OK);
    close();
    const Record r = storedBorderRecord(home_.root());
    // Each side's width reaches 2 pixels into the frame.
    EXPECT_NEAR(r.left.width, marginX + 2, 3);
    EXPECT_NEAR(r.right.width, marginX + 2, 3);
    EXPECT_NEAR(r.top.width, marginY + 2, 3);
    EXPECT_NEAR(r.bottom.width, marginY + 2, 3);
    for (const Side* side : {&r.left, &r.right, &r.top, &r.bottom}) {
        EXPECT_NE(side->direction, 0);
        EXPECT_NEAR(side->slope, tilt, 0.003);
    }

    // The whole frame at the prescan's resolution: the covered film stays dark, never filled in
    // from the picture beside it (its infrared was cleared before the kit saw it).
    ScanJobParams window = fixtures::finalScan(0, 0, 591, 876, 600);
    window.options = SCAN_OPTION_ICE;
    open(scene);
    ProgressRecorder host;
    ASSERT_EQ(act(ACTION_SCAN, &window, host), STATUS_OK);
    const Image image = host.image();
    ASSERT_EQ(image.lines, 876);
    // The band keeps 4 pixels off the margins: the opening's turn moves its edges by up to 1.75
    // pixels at the corners, and the picture lies up to 1.75 pixels off its margins, since the
    // device starts a window of this ratio a group of pixels before the frame's origin.
    const Covered covered = coveredPixels(image, marginX, marginY, 4);
    EXPECT_GT(covered.pixels, 4 * 876);
    EXPECT_EQ(covered.bright, 0) << "of " << covered.pixels << " covered pixels";
    // and the picture begins beyond the opening's edge.
    EXPECT_GT(sampleAt(image, 295, 438, 1), 3000u);
}

} // namespace
} // namespace pexora::scanlib
