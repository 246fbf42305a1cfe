// The easy wizard's run on the simulated model 9, headless: the purpose's job from the installed
// job files, one output name, the overwrite question by frame number, a preview with automatic
// crop and a scan per frame, the files written by the real plug-ins and read back by
// ImageMagick and libtiff's tools; what the library was asked, and the scan options the run leaves
// in the preferences.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/easy/models/wizard_scan_run.h"
#include "app/easy/tests/installed_home.h"

namespace pexora::core::easy_testing {
namespace {

using easy::EasyWizardSettings;

class EasyWizardRun : public EasyInstalledSession {
protected:
    std::optional<HeadlessScanDialog> scan;
    HeadlessExportDialog exporter{context};
    FrameStoreBatchFrames batchFrames{context, context.frames()};
    std::vector<int> sheetCommands;
    std::optional<CBatchQueue> batch;

    void SetUp() override {
        EasyInstalledSession::SetUp();
        if (HasFatalFailure()) return;
        // The scan dialog and the batch need the scanner from the base SetUp, so they are
        // optionals filled in here. The batch keeps the address of the scan dialog, which
        // therefore has to be made first.
        scan.emplace(context, *scanner);
        batch.emplace(context, *scanner,
                      BatchServices{&save, &*scan, &exporter, &batchFrames, [this](int c) { sheetCommands.push_back(c); }});
    }
    // Each call makes a new WizardScanRun, while the batch queue is shared by all runs of one
    // test.
    bool run(const EasyWizardSettings& settings) {
        easy::WizardScanRun wizardRun({services(), save, *batch});
        return wizardRun.RunWizardScan(settings);
    }
    // Positions count from 0 but the files are numbered from 1: {1, 3} leads to scan02.tif and
    // scan04.tif.
    static EasyWizardSettings chosen(FilmFormatCode format, std::initializer_list<int> positions) {
        EasyWizardSettings settings;
        settings.filmFormat = format;
        settings.filmType = format == film::kAps ? film::kAuto : film::kColourPositive;
        settings.frameFlags.fill(0);
        for (int k : positions) settings.frameFlags[static_cast<std::size_t>(k)] = 1;
        return settings;
    }
    std::string lastMessage() const {
        const auto shown = messages.shown();
        return shown.empty() ? std::string() : shown.back().text;
    }
    // Keeps only previews and scans made after the mark, in call order; other QFSAction calls are
    // dropped so that the expected counts are simply two per frame.
    std::vector<RecordingLibrary::Call> jobActions(std::size_t from) const {
        std::vector<RecordingLibrary::Call> jobs;
        for (const auto& call : recorder->since(from))
            if (call.name == "QFSAction" && (call.action == ACTION_PRESCAN || call.action == ACTION_SCAN)) jobs.push_back(call);
        return jobs;
    }
};

TEST_F(EasyWizardRun, TwoStripFramesForTheScreenGiveTwoFilesNumberedByFrame640PixelsLong) {
    EasyWizardSettings settings = chosen(film::k35mm, {1, 3});
    settings.ice = 1;
    const std::size_t from = recorder->mark();
    ASSERT_TRUE(run(settings)) << lastMessage();
    for (const char* name : {"scan02.tif", "scan04.tif"}) {
        const fs::path file = out / name;
        ASSERT_TRUE(fs::exists(file)) << name;
        const std::string size = Tool("identify -format '%w %h' '" + file.string() + "'");
        // For an answer such as "640 427" the first stoi stops at the space; the second gets "
        // 427" and skips the leading space.
        const int w = std::stoi(size), h = std::stoi(size.substr(size.find(' ')));
        // Only the longer side is fixed at 640, so the check holds for upright and lying pictures
        // alike.
        EXPECT_EQ(std::max(w, h), 640) << name << ": " << size;
        const std::string info = Tool("tiffinfo '" + file.string() + "'");
        EXPECT_NE(info.find("Image Width: " + std::to_string(w) + " Image Length: " + std::to_string(h)), std::string::npos)
            << info;
    }
    // Counts every entry of the folder, so a stray third file would fail the test too.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
    const auto jobs = jobActions(from);
    ASSERT_EQ(jobs.size(), 4u);   // a preview and a scan each
    for (const auto& job : jobs) EXPECT_TRUE(job.job && (job.job->options & SCAN_OPTION_FOCUS_POINT)) << "35 mm always focuses";
    EXPECT_EQ(context.frames().GetFrame(film::k35mm, 1)->GetJobName(), "640x480");
    // One disable and one enable for each of the two frames; an unequal count would leave the
    // wizard's window locked, or unlocked too early.
    EXPECT_EQ(std::count(sheetCommands.begin(), sheetCommands.end(), kCommandUiDisable), 2);
    EXPECT_EQ(std::count(sheetCommands.begin(), sheetCommands.end(), kCommandUiEnable), 2);

    // The scan options the run fixes stay in the preferences.
    const CPreferences& prefs = context.GetPreferences();
    // Each pair is a preference word's number and the value the run must leave in it.
    const std::pair<int, std::int32_t> words[] = {{1, 1}, {5, 1}, {79, 0}, {7, 0}, {9, 0}, {2, 1},
                                                  {10, 1}, {12, 0}, {8, 1}, {4, 0}, {3, 0}};
    for (const auto& [word, value] : words) EXPECT_EQ(prefs.Word(word), value) << "word " << word;
}

TEST_F(EasyWizardRun, RefusedOverwriteMissingJobOrFramesBeyondTheHolderSendNothingToTheScanner) {
    // Frame 4 would be written to this name, so choosing positions {1, 3} brings up the overwrite
    // question.
    pexora::testing::writeFile(out / "scan04.tif", "kept");
    struct Case {
        const char* what;
        std::initializer_list<int> frames;
        std::function<void()> arrange;
        int message;
    };
    // The cases share one fixture and run in this order. The job file removed by the second is
    // still gone in the third, which nevertheless expects the message about frames as its last
    // one.
    const Case cases[] = {
        {"Cancel on the overwrite question", {1, 3}, [this] { messages.answer(kAnswerCancel); }, 9094},
        {"the purpose's job file is gone", {1}, [this] { fs::remove(modelFolder / "Job" / "Velto" / "640x480.135"); },
         easy::kPurposeJobMissing},
        {"only frames the strip does not have", {7, 8}, [] {}, easy::kNoSuchFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const std::size_t shown = messages.shown().size();
        const std::size_t from = recorder->mark();
        EXPECT_FALSE(run(chosen(film::k35mm, c.frames)));
        // Makes sure this case showed a message of its own; otherwise back() could read one left
        // by the case before, or an empty list.
        ASSERT_GT(messages.shown().size(), shown);
        EXPECT_EQ(messages.shown().back().stringId, c.message);
        for (const auto& call : recorder->since(from)) EXPECT_NE(call.name, "QFSAction");
    }
    const std::vector<Message> shown = messages.shown();
    // The third case has added its message since, so the job file's message is looked up by its
    // number and not taken from the end.
    const auto missing = std::find_if(shown.begin(), shown.end(),
                                      [](const Message& m) { return m.stringId == easy::kPurposeJobMissing; });
    ASSERT_NE(missing, shown.end());
    EXPECT_NE(missing->text.find("640x480.135"), std::string::npos) << missing->text;
    EXPECT_EQ(pexora::testing::readFile(out / "scan04.tif"), "kept");
}

// The same fixture with a cartridge in the holder in place of the strip.
class EasyWizardApsRun : public EasyWizardRun {
protected:
    std::string scenario() const override { return "holder=aps&aps=15&warmup=0"; }
};

TEST_F(EasyWizardApsRun, ThreeCartridgeFramesFocusOnlyForTheFirstPreviewAndScan) {
    const std::size_t from = recorder->mark();
    ASSERT_TRUE(run(chosen(film::kAps, {0, 2, 4}))) << lastMessage();
    const auto jobs = jobActions(from);
    ASSERT_EQ(jobs.size(), 6u);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ASSERT_TRUE(jobs[i].job);
        // Jobs come as preview then scan for each frame, so 0 and 1 belong to the first frame and
        // must focus, while 2 to 5 belong to the other two and must not.
        EXPECT_EQ((jobs[i].job->options & SCAN_OPTION_FOCUS_POINT) != 0, i < 2) << "job " << i;
    }
    for (const char* name : {"scan01.tif", "scan03.tif", "scan05.tif"}) EXPECT_TRUE(fs::exists(out / name)) << name;
    EXPECT_EQ(context.GetPreferences().Word(PrefKey::kAutoFocus), 0);
}

} // namespace
} // namespace pexora::core::easy_testing
