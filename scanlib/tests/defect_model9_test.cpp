// Defect correction on the simulated model 9: the scanner library with its job controller over
// the real device layer, built in on a manual clock (the lamp warm-up and settling of a model-9
// session would take half a minute each on the real clock), the transport loaded by name and the
// stand-in defect-correction kit. The same frame is scanned with and without the film's dust
// (same seed), in each direction in which the device delivers the pass: the corrected scan comes
// much closer to the dust-free frame than the plain one, away from the specks it is the dust-free
// frame bit for bit, and the dust-free frame through the kit is the plain scan within 1 %.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "built_in_device_layer.h"
#include "defect_images.h"
#include "final_scan.h"
#include "pass_spy.h"
#include "real_device_layer.h"
#include "scanlib/core/defect/frame_borders.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/session/scanner_library.h"
#include "simulated_scanner.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using fixtures::PassSpy;
using pexora::test::ProgressRecorder;
using namespace fixtures::defect_images;

constexpr const char* kScene = "holder=strip&warmup=0&motion=0&noise=0&seed=7";

// Where the carriage is when a job starts. The library sends it home after every job, so each
// job starts from home; a preview pass that starts from the far end (as every second frame of an
// index scan does) runs backward and delivers its lines bottom first. The test leaves the
// carriage there with one preview pass of its own through the device layer before the job.
enum class Start { Home, FarEnd };

const char* startName(Start s) { return s == Start::Home ? "from home" : "from the far end"; }

class DefectModel9 : public testing::Test {
protected:
    struct Run {
        Image image;
        std::vector<std::int32_t> firstLineOfPass;  // of the job's own passes
    };

    // One session in a home of its own on the scene, with or without dust, that runs the job.
    Run scan(bool dust, ActionCode action, ScanJobParams params, Start start, const std::string& extra = "") {
        Run out;
        fixtures::TestHome home;
        fixtures::configureSimulatedScanner(home, 9, std::string(kScene) + (extra.empty() ? "&pattern=scene" : extra) + "&dust=" + (dust ? "1" : "0"),
                                            fixtures::Bus::Usb);
        platform::Module sim;
        DeviceLayerApi api;
        fixtures::loadRealStack(sim, api);
        std::optional<fixtures::BuiltInDeviceLayer> builtIn;
        builtIn.emplace();
        api = fixtures::BuiltInDeviceLayer::api();
        PassSpy::forward = api.action;
        api.action = PassSpy::action;
        std::unique_ptr<ScannerLibrary> library;
        fixtures::openSession(api, library);
        if (!library) return out;
        EXPECT_EQ(library->getImageAbility(0, FILM_FORMAT_35MM, &sizes_), 0);
        if (start == Start::FarEnd) leaveTheCarriageAtTheFarEnd(api);
        PassSpy::firstLineOfPass.clear();
        ProgressRecorder host;
        ActionRequest request{action, &params, nullptr, 0};
        host.attachTo(request);
        EXPECT_EQ(library->action(0, &request), STATUS_OK)
            << (dust ? "dusty" : "clean") << " job " << action << ", options " << params.options;
        out.image = host.image();
        EXPECT_EQ(out.image.mismatchedRecords, 0u);
        for (const std::uint32_t d : out.image.deliveries) EXPECT_EQ(d, 1u);
        out.firstLineOfPass = PassSpy::firstLineOfPass;
        if (readModelData_) modelData_ = library->session(0)->modelData;
        fixtures::closeSession(library, sim, ledger_);
        builtIn.reset();
        return out;
    }

    // A preview pass of frame 2 straight through the device layer, from home to the far end.
    void leaveTheCarriageAtTheFarEnd(const DeviceLayerApi& api) {
        std::int16_t frame = 2;
        const ActionRequest move{ACTION_MOVE_TO_FRAME, &frame, nullptr, 0};
        ASSERT_EQ(api.action(0, &move), STATUS_OK);
        BaseScanParams pass{};
        pass.scanType = BASE_SCAN_PRESCAN;
        pass.filmFormat = FILM_FORMAT_35MM;
        pass.filmType = FILM_MODE_COLOUR_POSITIVE;
        pass.frameNumber = 2;
        pass.pixelsPerLine = sizes_.prescanSize.width;
        pass.lineCount = sizes_.prescanSize.height;
        pass.resolution = sizes_.prescanSize.resolution;
        pass.bytesPerSample = 2;
        pass.scanKind = SCAN_KIND_COLOUR;
        pass.sampleCount = 1;
        for (double& e : pass.exposure) e = 1.0;
        const ActionRequest request{ACTION_BASE_SCAN, &pass, [](std::int32_t, void*, intptr_t) noexcept { return 0; }, 0};
        ASSERT_EQ(api.action(0, &request), STATUS_OK);
    }

    // Defect correction of the dusty frame against the clean one, and the clean one against the
    // plain scan, with the job started as asked.
    void checkCorrection(ActionCode action, const ScanJobParams& job, Start start) {
        SCOPED_TRACE(startName(start));
        ScanJobParams plainJob = job;
        plainJob.options &= ~static_cast<std::uint32_t>(SCAN_OPTION_ICE);
        const Run dustyPlain = scan(true, action, plainJob, start);
        const Run cleanPlain = scan(false, action, plainJob, start);
        const Run dustyCorrected = scan(true, action, job, start);
        const Run cleanCorrected = scan(false, action, job, start);
        // The job's first preview pass ran the way asked: numbered from the far end when backward.
        ASSERT_FALSE(dustyCorrected.firstLineOfPass.empty());
        EXPECT_EQ(dustyCorrected.firstLineOfPass.front() != 0, start == Start::FarEnd);
        expectDustRemoved({dustyPlain.image, cleanPlain.image, dustyCorrected.image, cleanCorrected.image}, 4,
                          PlainMatch::WithinAPercent);
    }

    fixtures::TestHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    HostImageAbility sizes_{};
    bool readModelData_ = false;
    ModelData modelData_{};
};

ScanJobParams prescanJob(std::uint32_t options) {
    ScanJobParams p = fixtures::finalScan(0, 0, 0, 0, 0);
    p.options = options;
    p.iceLevel = 10;
    return p;
}

class DefectModel9Directions : public DefectModel9, public testing::WithParamInterface<Start> {};

TEST_P(DefectModel9Directions, APrescanWithDefectCorrectionRemovesTheDust) {
    checkCorrection(ACTION_PRESCAN, prescanJob(SCAN_OPTION_ICE), GetParam());
}

TEST_P(DefectModel9Directions, AFinalScanWithDefectCorrectionRemovesTheDust) {
    // A window of frame 2 at a quarter of the full resolution: the pre-pass scans the frame at
    // prescan size first (the preview pass that runs the way the carriage starts), then the
    // window's blocks stream through the kit.
    ScanJobParams p = fixtures::finalScan(200, 300, 400, 320, 705);
    p.options = SCAN_OPTION_ICE;
    p.iceLevel = 10;
    checkCorrection(ACTION_SCAN, p, GetParam());
}

// The frame record kept for frame 2 of the 35 mm format.
BorderRecord frameRecord(const ModelData& data) {
    return readBorderRecord(data.frameBorderTable[static_cast<std::size_t>(*frameKeyIndex(FILM_FORMAT_35MM, 2))]);
}

TEST_P(DefectModel9Directions, ThePrescanMeasuresTheHoldersOpeningAndTheFinalScanKeepsItsSurroundAsItIs) {
    // The opening around the picture is turned by 4 thousandths. Model 9's strip frame holds a
    // picture of 2600 x 3950 full-resolution pixels centred in its 2688 x 4032 window; in prescan
    // pixels it leaves these margins:
    const std::string opening = "&pattern=scene&opening=4";
    readModelData_ = true;
    (void)scan(true, ACTION_PRESCAN, prescanJob(SCAN_OPTION_ICE), GetParam(), opening);
    const double scale = double(sizes_.fullSize.resolution) / sizes_.prescanSize.resolution;
    const double marginX = (sizes_.fullSize.width - 2600) / 2 / scale;
    const double marginY = (sizes_.fullSize.height - 3950) / 2 / scale;
    const BorderRecord r = frameRecord(modelData_);
    // Each side's width reaches 2 pixels into the frame.
    EXPECT_NEAR(r.left.width, marginX + 2, 3);
    EXPECT_NEAR(r.right.width, marginX + 2, 3);
    EXPECT_NEAR(r.top.width, marginY + 2, 3);
    EXPECT_NEAR(r.bottom.width, marginY + 2, 3);
    for (const BorderSide* side : {&r.left, &r.right, &r.top, &r.bottom}) {
        EXPECT_NE(side->direction, 0);
        EXPECT_NEAR(side->slope, 0.004, 0.003);
    }
    // The same opening measured on a pass that ran the other way, here by the final scan's pre-pass.
    ScanJobParams window = fixtures::finalScan(0, 0, sizes_.prescanSize.width, sizes_.prescanSize.height,
                                               sizes_.prescanSize.resolution);
    window.options = SCAN_OPTION_ICE;
    const Start other = GetParam() == Start::Home ? Start::FarEnd : Start::Home;
    const Image image = scan(true, ACTION_SCAN, window, other, opening).image;
    const BorderRecord again = frameRecord(modelData_);
    for (auto [a, b] : {std::pair{r.left, again.left}, {r.right, again.right}, {r.top, again.top}, {r.bottom, again.bottom}}) {
        EXPECT_NEAR(a.width, b.width, 1);
        EXPECT_NEAR(a.edgeStart, b.edgeStart, 1);
        EXPECT_EQ(a.direction, b.direction);
    }

    // The whole frame at the prescan's resolution: the covered film stays dark, never filled in
    // from the picture beside it (its infrared was cleared before the kit saw it).
    ASSERT_EQ(image.lines, sizes_.prescanSize.height);
    const Covered covered = coveredPixels(image, marginX, marginY);
    EXPECT_GT(covered.pixels, 4 * image.lines);
    EXPECT_EQ(covered.bright, 0) << "of " << covered.pixels << " covered pixels";
    EXPECT_GT(sampleAt(image, image.pixelsPerLine / 2, image.lines / 2, 1), 3000u);
}

INSTANTIATE_TEST_SUITE_P(Starts, DefectModel9Directions, testing::Values(Start::Home, Start::FarEnd),
                         [](const auto& info) { return info.param == Start::Home ? "FromHome" : "FromTheFarEnd"; });

} // namespace
} // namespace pexora::scanlib
