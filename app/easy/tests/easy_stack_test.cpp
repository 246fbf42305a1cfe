// The easy program's build end to end, headless, on the simulated model 9: what the library sees
// of each action, and an index scan, a prescan and a purpose job's scan saved through the home
// folder's exporters.
#include <gtest/gtest.h>

#include "app/easy/tests/easy_model9_session.h"

namespace pexora::core::easy_testing {
namespace {

// Adds nothing to the session class; it only gives these tests a suite name of their own.
class EasyModel9Stack : public EasyModel9Session {};

TEST_F(EasyModel9Stack, ActionsGoToTheLibraryWithoutAStateQueryAndWithoutExposureValues) {
    CFrameSetting frame = adjustedFrame(2);
    struct Step {
        const char* name;
        std::function<bool()> run;
        ActionCode action;
    };
    // The lambdas capture the frame by reference, so the three actions work on one and the same
    // setting.
    const Step steps[] = {
        {"index scan", [&] { return scanner->IndexScan(frame, &TakeEveryBlock); }, ACTION_INDEX_SCAN},
        {"prescan", [&] { return scanner->PrescanFrame(frame, -1, -1, false, false, &TakeEveryBlock); }, ACTION_PRESCAN},
        {"scan", [&] { return scanner->Scan(frame, -1, -1, false, false, &TakeEveryBlock); }, ACTION_SCAN},
    };
    for (const Step& step : steps) {
        // The mark is taken before the action, so calls made while the session was set up do not
        // count against this step.
        const std::size_t from = recorder->mark();
        ASSERT_TRUE(step.run()) << step.name;
        const auto calls = recorder->since(from);
        ASSERT_FALSE(calls.empty()) << step.name;
        // Every call of the step is checked here, while the checks below look only at the last
        // one: the action has to be the final call, with nothing sent to the library after it.
        for (const auto& call : calls) EXPECT_NE(call.name, "QFSGetState") << step.name;
        const auto& last = calls.back();
        ASSERT_EQ(last.name, "QFSAction") << step.name;
        EXPECT_EQ(last.action, step.action) << step.name;
        ASSERT_TRUE(last.job) << step.name;
        for (double value : last.job->exposure) EXPECT_EQ(value, 0.0) << step.name;
        EXPECT_EQ(last.job->keepCache, 0) << step.name;
        EXPECT_EQ(last.job->isPreview, 0) << step.name;
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(EasyModel9Stack, IndexScanPrescanAndAPurposeJobsScanSavedThroughTheHomeFoldersExporters) {
    CFrameStore& store = context.frames();
    // The index scan builds the strip's frames and caches their thumbnails under Prefs/Velto.
    CIndexScanProgress index(services());
    ASSERT_EQ(runner.RunModal(index), kIdOk) << runner.last()->text();
    ASSERT_EQ(store.GetFrameCount(film::k35mm), 6);
    EXPECT_TRUE(store.HasIndexCache(film::k35mm, 0));
    EXPECT_EQ(store.GetCacheFolder(), modelFolder / "Prefs" / "Velto" / "Cache");

    CFrameScanProgress preview(services(), std::vector<std::int32_t>{0});
    ASSERT_EQ(runner.RunModal(preview), kIdOk) << runner.last()->text();
    EXPECT_TRUE(store.HasPreviewCache(film::k35mm, 0));

    // The purpose's job is found by its file title; the name stored inside differs.
    CFilmFrame& frame = *store.GetFrame(film::k35mm, 0);
    // This setting only serves to write the job file. Its trim rectangle and geometry request give
    // it lengths other than the frame's, which the xLength comparison below relies on to show that
    // the job was really read.
    CFrameSetting job = adjustedFrame(1);
    job.area.SetTrimRect({10, 12, 110, 92});
    job.SetGeometryRequest(10, false);
    ASSERT_TRUE(fs::is_directory(modelFolder / "Job" / "Velto"));
    std::ostringstream text;
    // The name inside the file is deliberately not its title, so the two lookups below can tell
    // which one the store goes by: the stored name must fail and "640x480", the title without its
    // extension, must succeed.
    ASSERT_TRUE(job.area.WriteJob(text, "ほかの名前", true, context));
    pexora::testing::writeFile(modelFolder / "Job" / "Velto" / "640x480.135", text.str());
    CJobStore& jobs = store.GetJobStore();
    CFrameSetting copy = frame.GetScanSetting();
    EXPECT_FALSE(jobs.FindJobByName(film::k35mm, "Velto", "ほかの名前", copy.area));
    ASSERT_TRUE(jobs.FindJobByName(film::k35mm, "Velto", "640x480", copy.area));
    EXPECT_NE(copy.area.xLength, frame.setting.area.xLength);
    // Kept from before the job is applied: the job brings its own lengths and input resolution,
    // but the frame must stay on the film mode it already had.
    const std::int32_t filmMode = frame.setting.area.filmModeCode;
    frame.SetJob(jobs.FindCategory("Velto"), "640x480");
    frame.ApplyJobSettings(copy);
    EXPECT_EQ(frame.setting.area.xLength, copy.area.xLength);
    EXPECT_EQ(frame.setting.area.inputRes, copy.area.inputRes);
    EXPECT_EQ(frame.setting.area.filmModeCode, filmMode);
    EXPECT_EQ(frame.jobCategory, 9);
    // Values other than zero, so that the check for zero exposures in the library's scan job can
    // fail if the frame's exposure were passed on.
    frame.SetExposure({0.5, -0.5, 1.0, 0.25, 1, 1});

    // The final scan and its save, as the batch runs them.
    const std::size_t from = recorder->mark();
    HeadlessScanDialog scan(context, *scanner);
    HeadlessExportDialog exporter(context);
    FrameStoreBatchFrames batchFrames(context, store);
    SaveAs save;
    save.path = (root / "out" / "frame.tif").string();
    fs::create_directories(root / "out");
    std::vector<int> commands;
    // The batch is given pointers to the save settings, dialogs and frames, so these locals must
    // outlive it; being declared earlier, they are destroyed after it.
    CBatchQueue batch(context, *scanner,
                      {&save, &scan, &exporter, &batchFrames, [&](int command) { commands.push_back(command); }});
    ASSERT_TRUE(batch.AddFrame(0, context.GetPreferences()));
    ASSERT_TRUE(batch.Run()) << (messages.shown().empty() ? "" : messages.shown().back().text);
    const fs::path file = root / "out" / "frame01.tif";   // 35 mm frames always carry their number
    ASSERT_TRUE(fs::exists(file));
    // The expected width is yLength and the height xLength, because the saved picture lies across
    // the scan area's axes. The last two fields are the channels and the bit depth.
    EXPECT_EQ(Tool("identify -format '%w %h %[channels] %z' '" + file.string() + "'"),
              std::to_string(copy.area.yLength) + " " + std::to_string(copy.area.xLength) + " srgb 8");
    // Without this flag the loop would also pass if the batch had never sent a scan to the
    // library.
    bool scanned = false;
    for (const auto& call : recorder->since(from)) {
        if (call.name != "QFSAction" || call.action != ACTION_SCAN) continue;
        scanned = true;
        ASSERT_TRUE(call.job);
        for (double value : call.job->exposure) EXPECT_EQ(value, 0.0);
    }
    EXPECT_TRUE(scanned);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::core::easy_testing
