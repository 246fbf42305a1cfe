// The files a batch writes: the names asked about before the run are the names written, whatever
// preferences each entry was queued with; no file is ever replaced without the question, however
// many slides the feeder holds or whoever runs the batch; the user's preferences come back after
// the run; a correction that cannot reach the image stops the run before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/core/batch/batch_queue.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/tests/frame_store_fixture.h"
#include "app/core/tests/save_as.h"
#include "app/core/tests/storage_cases.h"
#include "tests/support/programs.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;

// The scan: an image in the bit depth the global preferences give at the time of the scan (as the
// scanner builds its job from them); with a slide feeder the feeder runs empty after `slides`.
class FakeScan final : public BatchScanDialog {
public:
    explicit FakeScan(CoreContext& context) : context_(context) {}
    int slides = -1;   // -1: every scan succeeds
    ImageStorage storage = ImageStorage::Heap;
    // Called once the image is filled (a test may fill the disk here).
    std::function<void()> afterScan;
    std::vector<std::int32_t> depths;

    int RunScan(CFrameSetting&, CImageBuffer& output) override {
        if (slides == 0) return kIdCancel;
        if (slides > 0) --slides;
        const std::int32_t bits = context_.GetPreferences().OutputBitDepth();
        depths.push_back(bits);
        if (!output.Create(storage, {4, 3}, bits == 16 ? imagetype::kRgb16 : imagetype::kRgb8, false)) return kIdCancel;
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::uint32_t i = 0; i < output.GetRowBytes(); ++i) output.GetRow(y)[i] = static_cast<std::uint8_t>(40 + y * 50 + i);
        if (afterScan) afterScan();
        return kIdOk;
    }

private:
    CoreContext& context_;
};

// The export: writes "new" to the path.
class FakeExport final : public BatchExportDialog {
public:
    std::vector<std::string> paths;
    bool RunExport(const std::string& path, CImageBuffer&) override {
        paths.push_back(path);
        std::ofstream(path) << "new";
        return true;
    }
};

using fixtures::SaveAs;

class BatchNamesTest : public fixtures::FrameStoreTest {
protected:
    testing::TempDir out;
    FrameStoreBatchFrames frames{context, store};
    FakeScan scan{context};
    FakeExport exporter;
    SaveAs save;
    std::unique_ptr<ScriptedMessages> questions;

    void SetUp() override {
        fixtures::FrameStoreTest::SetUp();
        context.SetCurrentFilm(film::k35mm, film::kWithoutGlass, film::kColourPositive);
        store.RebuildFrameList(film::k35mm, film::kWithoutGlass, film::kColourPositive, 6);
    }
    BatchServices services() { return {&save, &scan, &exporter, &frames, {}}; }
    // A slide feeder in the scanner: the model's tables have the feeder's format.
    void feeder() {
        ASSERT_TRUE(SetupModelTables(context, 4));
        context.SetCurrentFilm(film::kSlideFeeder, film::kWithoutGlass, film::kColourPositive);
        store.RebuildFrameList(film::kSlideFeeder, film::kWithoutGlass, film::kColourPositive, 1);
        ASSERT_EQ(store.GetFrameCount(film::kSlideFeeder), 1);
    }
    void existing(const std::string& name) { std::ofstream(out / name) << "old"; }
    std::string contentOf(const std::string& name) {
        std::ifstream in(out / name);
        std::string text;
        in >> text;
        return text;
    }
    // Answers every question with answer, anew.
    void answering(int answer) {
        questions = std::make_unique<ScriptedMessages>();
        for (int i = 0; i < 200; ++i) questions->answer(answer);
        context.setMessageService(questions.get());
    }
    std::vector<std::string> askedAbout() {
        std::vector<std::string> names;
        for (const Message& m : questions->shown())
            if (m.stringId == 9094) names.push_back(fs::path(m.text.substr(1, m.text.find('"', 1) - 1)).filename());
        return names;
    }
    static CPreferences capture(std::int32_t mode) {
        CPreferences prefs;
        prefs.Word(pref::kCaptureMode) = mode;
        return prefs;
    }
};

// Queued as 16-bit while the preferences now say 8-bit: the entry is written as TIFF, and that is
// the file asked about; the user's preferences are the same after the run.
TEST_F(BatchNamesTest, TheNamesAskedAboutAreTheNamesWrittenWhateverEachEntryWasQueuedWith) {
    CBatchQueue batch(context, *scanner, services());
    ASSERT_TRUE(batch.AddFrame(1, capture(1)));   // frame 2, 16 bits
    ASSERT_TRUE(batch.AddFrame(3, capture(0)));   // frame 4, 8 bits
    context.GetPreferences().Word(pref::kCaptureMode) = 0;
    context.GetPreferences().Word(pref::kMultiSample) = 3;
    existing("b02.tif");
    existing("b04.jpg");
    save.path = (out / "b.jpg").string();
    answering(kAnswerCancel);
    EXPECT_FALSE(batch.Run());
    EXPECT_EQ(askedAbout(), std::vector<std::string>{"b02.tif"});
    EXPECT_EQ(contentOf("b02.tif"), "old");
    EXPECT_TRUE(exporter.paths.empty());

    answering(kAnswerOk);
    EXPECT_TRUE(batch.Run());
    EXPECT_EQ(askedAbout(), (std::vector<std::string>{"b02.tif", "b04.jpg"}));
    EXPECT_EQ(scan.depths, (std::vector<std::int32_t>{16, 8}));
    EXPECT_EQ(contentOf("b02.tif"), "new");
    EXPECT_EQ(contentOf("b04.jpg"), "new");
    EXPECT_EQ(context.GetPreferences().Word(pref::kCaptureMode), 0);
    EXPECT_EQ(context.GetPreferences().Word(pref::kMultiSample), 3);
}

// The feeder's counter has no end; the names past the hundred asked about before the run are
// asked about when their turn comes, and Cancel stops the run there with the file kept.
TEST_F(BatchNamesTest, ASlideFeederAsksBeforeReplacingAFilePastTheNamesAskedBefore) {
    feeder();
    CBatchQueue batch(context, *scanner, services());
    ASSERT_TRUE(batch.AddFrame(0, context.GetPreferences()));
    scan.slides = 105;
    existing("f102.bmp");
    save.path = (out / "f.bmp").string();
    answering(kAnswerCancel);
    EXPECT_FALSE(batch.Run());
    EXPECT_EQ(askedAbout(), std::vector<std::string>{"f102.bmp"});
    EXPECT_EQ(exporter.paths.size(), 101u);
    EXPECT_EQ(contentOf("f101.bmp"), "new");
    EXPECT_EQ(contentOf("f102.bmp"), "old");
    EXPECT_EQ(batch.Entries().size(), 1u);
}

// The wizard's run on a slide feeder has asked about its own names only; every slide gets a name
// of its own, and a file it did not ask about is still asked about.
TEST_F(BatchNamesTest, ARunWithoutQuestionsNeverWritesOneNameTwiceNorReplacesUnasked) {
    feeder();
    CBatchQueue batch(context, *scanner, services());
    ASSERT_TRUE(batch.AddFrame(0, context.GetPreferences()));
    scan.slides = 3;
    existing("w02.bmp");
    existing("w03.bmp");
    answering(kAnswerOk);
    EXPECT_FALSE(batch.RunTo((out / "w").string(), "bmp", 92, {(out / "w03.bmp").string()}));   // ends with the feeder
    EXPECT_EQ(exporter.paths, (std::vector<std::string>{(out / "w01.bmp").string(), (out / "w02.bmp").string(),
                                                        (out / "w03.bmp").string()}));
    EXPECT_EQ(askedAbout(), std::vector<std::string>{"w02.bmp"});
}

// A correction the image cannot take (its file no longer takes the window) stops the run with the
// memory message, as a failed unsharp mask does: nothing is written and the entry stays queued.
TEST_F(BatchNamesTest, ACorrectionThatCannotReachTheImageWritesNothing) {
    fixtures::FullDisk disk(false);
    ImageStorageSettings settings = fixtures::onFullDisk(disk);
    settings.fileWindowGranularity = 16;
    ScopedImageStorageSettings scope(settings);
    scan.storage = ImageStorage::TemporaryFile;
    scan.afterScan = [&] { disk.full = true; };
    for (const bool hsl : {true, false}) {
        SCOPED_TRACE(hsl ? "hue/saturation/lightness" : "selective colour");
        answering(kAnswerOk);
        disk.full = false;
        CCorrectParam& correction = *store.GetWorkingCorrection(film::k35mm, 0);
        correction = CCorrectParam(context);
        if (hsl) correction.saturation = 20;
        else correction.selectiveColor[kRangeRed] = {30, 0, 0, 0};
        CBatchQueue batch(context, *scanner, services());
        ASSERT_TRUE(batch.AddFrame(0, context.GetPreferences()));
        save.path = (out / "h.tif").string();
        EXPECT_FALSE(batch.Run());
        EXPECT_TRUE(exporter.paths.empty());
        EXPECT_EQ(batch.Entries().size(), 1u);
        ASSERT_EQ(questions->shown().size(), 1u);
        EXPECT_EQ(questions->shown()[0].stringId, 9075);
    }
}

} // namespace
} // namespace pexora::core
