/*
 * Builds the window for a named scene and returns it without showing it. IsJobScene tells whether
 * a name belongs here, and MakeJobScene prepares the stores and picks the window. Every scene
 * first initialises the frame store and the job folders; the size panel needs no more, while the
 * dialogs also need the preferences and correction-job folders. Jobs for the two selection scenes
 * are written before their dialog is constructed.
 */
#include "app/main/tests/job_shots.h"

#include <QDialog>

#include <filesystem>

#include "app/main/correct_job_dialogs.h"
#include "app/main/scan_job_dialogs.h"
#include "app/main/size_panel.h"
#include "app/core/frames/frame_store.h"
#include "app/main/models/tests/job_areas.h"
#include "app/main/tests/scripted_main_window.h"

namespace pexora::app::shots {

namespace {

// Names as long as a name may be, in full-width characters, the widest there are.
const std::string kLongName = "フィルムスキャナー用の長い長いジョブ名です長い名前の例";   // 27 characters
const std::string kLongName2 = "二番目のジョブ名もこれ以上は入らない長さの名前ですよ例";   // 27 characters

// The panel's own window holds it with a margin, as the pages do.
class PanelScene final : public QWidget {
public:
    // The first frame gets its unit, geometry request and job name before the panel is given its
    // address. The frame stays in the store, and the panel belongs to this widget as its Qt child.
    explicit PanelScene(testing::ScriptedMainWindowSetup& setup) {
        core::CFrameStore& store = setup.context.frames();
        store.RebuildFrameList(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive, 2);
        core::CFilmFrame& frame = *(*store.GetFrameList(core::film::k35mm))[0];
        frame.GetScanSetting().area.unit = core::unit::kMillimetre;
        frame.GetScanSetting().SetGeometryRequest(mainui::kUnitChangeKind, false);
        frame.SetJobName(kLongName);
        panel_ = new CSizePanel(setup.context, this);
        panel_->move(4, 4);
        panel_->SetDataSizeBits(8);
        panel_->SetFrame(&frame);
        // Adds 4 pixels on each side to match the move to (4, 4): a panel 200 wide gives a window
        // 208 wide.
        resize(panel_->width() + 8, panel_->height() + 8);
    }

private:
    CSizePanel* panel_ = nullptr;
};

} // namespace

// These names must match the branches of MakeJobScene, which returns null for a name it has no
// branch for.
bool IsJobScene(const std::string& scene) {
    return scene == "size-panel" || scene == "job-register" || scene == "job-select" || scene == "correct-job-name" ||
           scene == "correct-job-select";
}

std::unique_ptr<QWidget> MakeJobScene(const std::string& scene, testing::ScriptedMainWindowSetup& setup) {
    core::CoreContext& context = setup.context;
    context.frames().Init(*setup.scanner, nullptr);
    core::CJobStore& jobs = context.frames().GetJobStore();
    jobs.CreateFolders();
    if (scene == "size-panel") return std::make_unique<PanelScene>(setup);

    std::filesystem::create_directories(setup.PreferencesFile().parent_path());   // made at start-up
    // This store ends with the function while the returned dialog lives on. The dialogs get the
    // context instead.
    core::CCorrectJobStore correctJobs(context);
    correctJobs.CreateCorrectJobFolder();
    // The dialogs write what they are given back into these at OK; a scene never gets there.
    static std::string category = "Custom", name = kLongName;
    // The strings passed by reference are static because the dialog outlives this call.
    if (scene == "job-register") return std::make_unique<CJobRegisterDialog>(context, jobs, category, core::film::k35mm, name);
    if (scene == "job-select") {
        for (const std::string& job : {kLongName, kLongName2})
            jobs.WriteJob(core::film::k35mm, "Custom", job, mainui::testing::MmJobArea(), false);
        // Opens on the first of the two jobs just written.
        return std::make_unique<CJobSelectDialog>(context, jobs, core::film::k35mm, core::film::kWithoutGlass,
                                                  core::film::kColourPositive, 0, kLongName, 8);
    }
    if (scene == "correct-job-name") return std::make_unique<CCorrectJobNameDialog>(context, name);
    if (scene == "correct-job-select") {
        core::CCorrectParam warm;
        warm.balanceRed = 40, warm.contrast = 20, warm.saturation = 30;
        core::CCorrectParam dark;
        dark.brightness = -30, dark.hue = 25;
        correctJobs.WriteCorrectJob(kLongName, warm);
        correctJobs.WriteCorrectJob(kLongName2, dark);
        return std::make_unique<CCorrectJobSelectDialog>(context, nullptr, core::film::kColourPositive);
    }
    return nullptr;
}

} // namespace pexora::app::shots
