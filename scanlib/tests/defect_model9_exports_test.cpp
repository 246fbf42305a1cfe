// Defect correction on the simulated model 9 through the library's entry points: the library and
// the device layer built in (the device's lamp check and settling pauses on a manual clock), the
// transport loaded by name over the simulator on its IEEE-1394 bus, with the stand-in
// defect-correction kit. One session scans the frame with its dust and, once the dust is blown
// off, again without it (same seed). The corrected scans come much closer to the dust-free frame than
// the plain ones, away from the specks they are the dust-free frame bit for bit, and the dust-free
// frame through the kit is the plain scan within 1 %. Every job starts from home, since the library
// sends the carriage there after each, so every pass here hands its lines over top first: only a
// preview-step pass that starts at the far end comes bottom first, and the one pass of a job that
// starts there (a final scan's, after its pre-pass) is finer. defect_model9_test.cpp starts jobs
// from the far end through the library's core.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "defect_images.h"
#include "final_scan.h"
#include "pexora/scanlib_records.h"
#include "pexora/sim_control.h"
#include "qfs_stack_test.h"
#include "simulated_scanner.h"

namespace pexora::scanlib {
namespace {

using namespace fixtures::defect_images;

constexpr const char* kScene = "holder=strip&warmup=0&motion=0&calibration=done&pattern=scene&noise=0&seed=7&dust=1";

// Where each pass the device ran from `from` on in its log started, and which way its lines came.
std::vector<std::string> passes(const std::string& log, std::size_t from) {
    std::istringstream lines(log.substr(from));
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" SCAN [") == std::string::npos || line.find("-> GOOD") == std::string::npos) continue;
        out.push_back(line.find("lines bottom first") != std::string::npos ? "far end, bottom first"
                      : line.find("from the far end") != std::string::npos ? "far end"
                                                                            : "home");
    }
    return out;
}

class DefectModel9Exports : public fixtures::QfsStackTest<testing::Test> {
protected:
    // The job, and the passes it ran.
    Image scan(ActionCode action, const ScanJobParams& params, std::vector<std::string>& ran) {
        const std::size_t from = sim_.log(fixtures::kDevicePath).size();
        Image image = scanImage(action, params);
        ran = passes(sim_.log(fixtures::kDevicePath), from);
        return image;
    }
};

ScanJobParams withDefectCorrection(ScanJobParams p) {
    p.options = SCAN_OPTION_ICE;
    p.iceLevel = 10;
    return p;
}

// The scans of one film: each job plain and corrected.
struct FilmScans {
    Image prescan, correctedPrescan, window, correctedWindow;
};

TEST_F(DefectModel9Exports, APrescanAndAFinalScanWithDefectCorrectionRemoveTheDust) {
    openOn(9, kScene);
    if (HasFatalFailure()) return;
    const ScanJobParams prescan = fixtures::finalScan(0, 0, 0, 0, 0);
    // A window of frame 2 at a quarter of the full resolution: the pre-pass scans the frame at
    // prescan size and leaves the carriage at the far end, where the window's pass starts and,
    // being finer than a preview, still hands its lines over top first.
    const ScanJobParams window = fixtures::finalScan(200, 300, 400, 320, 705);

    // The plain prescan forgets the frame's defect-correction result, so that the corrected final
    // scan runs its pre-pass.
    auto scansOfTheFilm = [&] {
        FilmScans s;
        std::vector<std::string> ran;
        s.correctedPrescan = scan(ACTION_PRESCAN, withDefectCorrection(prescan), ran);
        EXPECT_EQ(ran, (std::vector<std::string>{"home"}));
        s.prescan = scan(ACTION_PRESCAN, prescan, ran);
        s.correctedWindow = scan(ACTION_SCAN, withDefectCorrection(window), ran);
        EXPECT_EQ(ran, (std::vector<std::string>{"home", "far end"}));
        s.window = scan(ACTION_SCAN, window, ran);
        EXPECT_EQ(ran, (std::vector<std::string>{"home"}));
        return s;
    };
    const FilmScans dusty = scansOfTheFilm();
    ASSERT_TRUE(sim_.worldEvent(fixtures::kDevicePath, "dust=0"));
    const FilmScans clean = scansOfTheFilm();

    {
        SCOPED_TRACE("prescan");
        expectDustRemoved({dusty.prescan, clean.prescan, dusty.correctedPrescan, clean.correctedPrescan}, 4,
                          PlainMatch::WithinAPercent);
    }
    {
        SCOPED_TRACE("final scan");
        expectDustRemoved({dusty.window, clean.window, dusty.correctedWindow, clean.correctedWindow}, 4,
                          PlainMatch::WithinAPercent);
    }
}

} // namespace
} // namespace pexora::scanlib
