// The job dialogs' models over real job files in a model folder of the test's own: naming and
// overwriting, the selection's details of a pixel job and an mm job, the order that keeps the
// selection, deleting, the correction jobs' thumbnails against the correction engine on the same
// scaled picture, a job file that does not read, and the refusals of a rename in place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "app/core/correction/preview_correction.h"
#include "app/core/tests/frame_store_fixture.h"
#include "app/main/models/correct_job_dialog_models.h"
#include "app/main/models/job_names.h"
#include "app/main/models/scan_job_dialog_models.h"
#include "app/main/models/tests/job_areas.h"

namespace pexora::mainui {
namespace {

using core::CScanArea;
namespace fs = std::filesystem;

// Runs the models behind the job dialogs against job files on disk and compares what they report
// with what the files show afterwards. The first fixture prepares folders and writes scan jobs of
// chosen ages, and the second adds two correction jobs and a source picture. The models list,
// rename and delete those files, while the messages they show pile up in a log that the tests read
// by its growth. An answer to a question has to be set before the call that asks it.
const char kInvalidNameText[] = "ジョブ名に次の文字は使えません\n\\ /  : , ; * ? \" < > |";

class JobDialogModelTest : public core::fixtures::FrameStoreTest {
protected:
    // Refers to the store of the base class, which is built first, so the jobs written here are
    // the ones the models list.
    core::CJobStore& jobs = store.GetJobStore();

    // The base class is set up first because the store, the context and the directory used below
    // come from it. The folders are made before a test writes its first job.
    void SetUp() override {
        FrameStoreTest::SetUp();
        jobs.CreateFolders();
        fs::create_directories(dir.path() / "Prefs" / "Standard");   // made at start-up
        core::CCorrectJobStore(context).CreateCorrectJobFolder();
    }
    // A job of the category "Custom" for 35 mm, written at a given age in minutes.
    void writeJob(const std::string& name, const CScanArea& area, int minutesOld = 0) {
        ASSERT_TRUE(jobs.WriteJob(core::film::k35mm, "Custom", name, area, false));
        const fs::path file = jobs.MakeJobPath(core::film::k35mm, "Custom", name);
        // Setting the file time back gives the jobs a known order by date without waiting between
        // writes. With ages of 1, 3 and 2 minutes, the newest is the first and the oldest the
        // second.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(minutesOld));
    }
    CScanArea pixelArea() const { return testing::PixelJobArea(); }
    CScanArea mmArea() const { return testing::MmJobArea(); }
    // Returns a model that is already open, on 35 mm colour negative film. Category 0 is the
    // "Custom" folder that writeJob fills. An empty name leaves nothing selected, and the name of
    // a listed job selects it.
    JobSelectModel select(int category = 0, std::string name = "") {
        JobSelectModel model(context, jobs, core::film::k35mm, core::film::kWithoutGlass, core::film::kColourNegative, category,
                             std::move(name), 8);
        model.Open();
        return model;
    }
    std::string text(const JobSelectModel& model, int id) const { return model.DetailText(id); }
};

// Runs one table through both naming dialogs. "Taken" is written as a scan job and as a correction
// job, so the overwrite question comes up in both.
TEST_F(JobDialogModelTest, NamingDialogsRefuseFileCharactersAndAskBeforeOverwriting) {
    writeJob("Taken", pixelArea());
    ASSERT_TRUE(core::CCorrectJobStore(context).WriteCorrectJob("Taken", {}));
    struct Case {
        const char* name;
        int answer;   // to the overwrite question, when it is asked
        bool closes;
        int message;  // shown, 0 for none
    };
    // The answer in the two rows with a forbidden character is not used, because their message has
    // just an OK button. The name decides there, and the dialog stays open.
    const Case cases[] = {
        {"a?b", core::kAnswerOk, false, kInvalidJobNameMessage},
        {"x,y", core::kAnswerOk, false, kInvalidJobNameMessage},
        {"Taken", core::kAnswerCancel, false, kOverwriteJobQuestion},
        {"Taken", core::kAnswerOk, true, kOverwriteJobQuestion},
        {"New job", core::kAnswerOk, true, 0},
    };
    for (const bool correction : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(correction ? "correction job " : "scan job ") + c.name);
            // The log keeps the messages of earlier rows, so a row is judged by how much the log
            // has grown.
            const std::size_t shown = messages.shown().size();
            // Ok() asks the question during the call, so the answer is set first. It is set for
            // the question rows alone, so that no unused answer waits for a later row.
            if (c.message == kOverwriteJobQuestion) messages.answer(c.answer);
            bool closes = false;
            if (correction) {
                CorrectJobNameModel model(context, c.name);
                closes = model.Ok();
            } else {
                // The category goes in as the label the user sees, and the folder "Custom" comes
                // out once the dialog closes.
                JobRegisterModel model(context, jobs, core::film::k35mm, "カスタム", c.name);
                closes = model.Ok();
                if (closes) {
                    EXPECT_EQ(model.CategoryFolder(), "Custom");
                }
            }
            EXPECT_EQ(closes, c.closes);
            const auto all = messages.shown();
            ASSERT_EQ(all.size(), shown + (c.message ? 1 : 0));
            // Without a new message, back() would be one from an earlier row.
            if (!c.message) continue;
            EXPECT_EQ(all.back().stringId, c.message);
            const bool question = c.message == kOverwriteJobQuestion;
            EXPECT_EQ(all.back().text, question ? "そのジョブは既に存在します　上書きしてよろしいですか？" : kInvalidNameText);
            EXPECT_EQ(all.back().boxType, question ? core::kBoxOkCancel : core::kBoxOk);
        }
    }
}

// The category is looked up by its label. "ホームページ" is found at index 5, while "WebPage" is the
// folder name of that same category and not its label, so the second model falls back to index 0.
// OK depends on whether a name is present.
TEST_F(JobDialogModelTest, RegistrationStartsOnTheFramesCategoryOrTheFirst) {
    JobRegisterModel known(context, jobs, core::film::k35mm, "ホームページ", "");
    EXPECT_EQ(known.CategoryIndex(), 5);
    EXPECT_FALSE(known.OkEnabled());
    JobRegisterModel unknown(context, jobs, core::film::k35mm, "WebPage", "Name");
    EXPECT_EQ(unknown.CategoryIndex(), 0);
    EXPECT_TRUE(unknown.OkEnabled());
    unknown.SetCategoryIndex(5);
    ASSERT_TRUE(unknown.Ok());
    EXPECT_EQ(unknown.CategoryFolder(), "WebPage");
}

// Sizes of a pixel job appear without decimals and padded to three places, so 8.001 reads "  8".
// Those of an mm job are rounded to two decimals, so 84.666 reads "84.67" and 36.004 reads
// "36.00". The 47KB agrees with 2016 x 8 pixels of three bytes: 48384 / 1024 = 47.25.
TEST_F(JobDialogModelTest, DetailsShowAPixelJobWithoutAndAnMmJobWithDecimals) {
    writeJob("Pixels", pixelArea());
    writeJob("Millimetres", mmArea());
    JobSelectModel model = select();
    ASSERT_EQ(model.Entries().size(), 2u);
    // select() passed no name, so both jobs are listed but none is chosen, which leaves the
    // details blank and OK disabled.
    EXPECT_EQ(model.Selection(), -1);
    for (int id : JobSelectModel::DetailControls()) EXPECT_EQ(text(model, id), "") << id;
    EXPECT_FALSE(model.OkEnabled());

    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> texts;
    };
    const Case cases[] = {
        {"Pixels",
         {{kSelectInputResText, "1410"}, {kSelectOutputResText, "300"}, {kSelectMagnificationText, "470"},
          {kSelectInputWidthText, "2016"}, {kSelectInputHeightText, "  8"}, {kSelectOutputWidthText, "2016"},
          {kSelectOutputHeightText, "  8"}, {kSelectUnitText, "pixel"}, {kSelectDataSizeText, "47KB"}}},
        {"Millimetres",
         {{kSelectInputWidthText, "36.00"}, {kSelectInputHeightText, "24.00"}, {kSelectOutputWidthText, "127.50"},
          {kSelectOutputHeightText, "84.67"}, {kSelectUnitText, "mm"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& entries = model.Entries();
        // The job is looked up by name because both files were written with the same age, so their
        // places in the list are not a fixed fact to build on.
        model.Select(static_cast<int>(std::find(entries.begin(), entries.end(), c.name) - entries.begin()));
        EXPECT_EQ(model.JobName(), c.name);
        EXPECT_TRUE(model.OkEnabled());
        for (const auto& [id, expected] : c.texts) EXPECT_EQ(text(model, id), expected) << id;
        // The values depend on when the test runs, so just the form is compared. The hour may
        // start with a blank, as in " 9:05:07".
        EXPECT_TRUE(std::regex_match(text(model, kSelectDateText), std::regex(R"(\d{4}/\d\d/\d\d)"))) << text(model, kSelectDateText);
        EXPECT_TRUE(std::regex_match(text(model, kSelectTimeText), std::regex(R"([ \d]\d:\d\d:\d\d)"))) << text(model, kSelectTimeText);
    }
}

// Order 1 lists the newest job first and order 0 lists by name. A model opened later starts with
// the order chosen last.
TEST_F(JobDialogModelTest, ChangingTheOrderKeepsTheSelectedJobAndStaysForTheProgram) {
    writeJob("B", pixelArea(), 1);
    writeJob("C", pixelArea(), 3);
    writeJob("A", pixelArea(), 2);
    JobSelectModel model = select();
    EXPECT_EQ(model.Order(), 1);
    // B is one minute old, A two and C three.
    EXPECT_EQ(model.Entries(), (std::vector<std::string>{"B", "A", "C"}));
    // Both entries change places when sorted by name: B goes from 0 to 1 and A from 1 to 0. A
    // model that kept the index instead of the job would fail in either round.
    for (const int first : {0, 1}) {
        SCOPED_TRACE(first ? "a middle entry" : "the first entry");
        // The round before left the list sorted by name, so the order by date is restored before
        // an index is used.
        model.Resort(1);
        model.Select(first);
        const std::string chosen = model.JobName();
        model.Resort(0);
        EXPECT_EQ(model.Entries(), (std::vector<std::string>{"A", "B", "C"}));
        // Stops here if nothing is selected, since -1 turned into std::size_t would index far
        // outside the list.
        ASSERT_GE(model.Selection(), 0);
        EXPECT_EQ(model.Entries()[static_cast<std::size_t>(model.Selection())], chosen);
        EXPECT_EQ(model.JobName(), chosen);
    }
    // The next opening lists by name, with the frame's job selected.
    JobSelectModel next = select(0, "C");
    EXPECT_EQ(next.Order(), 0);
    EXPECT_EQ(next.Entries(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(next.Selection(), 2);
    EXPECT_EQ(text(next, kSelectUnitText), "pixel");
    // In another category the frame's job is not selected.
    next.ChangeCategory(1);
    // No job was written in this category, so the list is empty as well.
    EXPECT_TRUE(next.Entries().empty());
    EXPECT_EQ(next.Selection(), -1);
}

// Cancel may not close the dialog while nothing has changed on disk, and it may after a deletion.
// Deleting moves the selection to no neighbour: it becomes -1, the details go blank and a second
// delete is refused.
TEST_F(JobDialogModelTest, DeleteRemovesTheSelectedJobsFileAndCancelCloses) {
    writeJob("Keep", pixelArea(), 1);
    writeJob("Gone", mmArea(), 0);
    JobSelectModel model = select(0, "Gone");
    ASSERT_EQ(model.JobName(), "Gone");
    const fs::path file = jobs.MakeJobPath(core::film::k35mm, "Custom", "Gone");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(model.CancelCloses());
    ASSERT_TRUE(model.DeleteSelected());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(model.Entries(), std::vector<std::string>{"Keep"});
    EXPECT_EQ(model.Selection(), -1);
    EXPECT_EQ(text(model, kSelectUnitText), "");
    EXPECT_TRUE(model.CancelCloses());
    EXPECT_FALSE(model.DeleteSelected());
}

// ---- correction jobs ----

class CorrectJobModelTest : public JobDialogModelTest {
protected:
    // Works on the same context as the models, so it reads and writes the files they list.
    core::CCorrectJobStore correctJobs{context};
    core::CDibBitmap source;

    // The base SetUp runs first because it makes the folder for correction jobs, into which two
    // jobs are written below.
    void SetUp() override {
        JobDialogModelTest::SetUp();
        // A 400 x 300 picture with colour in both directions.
        ASSERT_TRUE(source.Create({400, 300}, 24));
        for (int y = 0; y < 300; ++y) {
            // y counts from the top of the picture while the rows lie in memory from the bottom,
            // so y = 0 is written to row 299.
            std::uint8_t* row = source.GetBits() + static_cast<std::size_t>(299 - y) * source.GetRowBytes();   // bottom-up
            for (int x = 0; x < 400; ++x) {
                // A pixel is stored as blue, green, red. Blue stays at 128, green grows downwards
                // and red to the right, both from 0 to 255: x = 200 gives 200 * 255 / 399 = 127.
                row[3 * x] = 128;
                row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / 299);
                row[3 * x + 2] = static_cast<std::uint8_t>(x * 255 / 399);
            }
        }
        core::CCorrectParam warm;
        // Balance and saturation are colour settings, so this job can come out differently on
        // colour and on monochrome film. The thumbnail test relies on that.
        warm.balanceRed = 40, warm.contrast = 20, warm.saturation = 30;
        core::CCorrectParam dark;
        dark.brightness = -30, dark.hue = 25;
        ASSERT_TRUE(correctJobs.WriteCorrectJob("Warm", warm));
        ASSERT_TRUE(correctJobs.WriteCorrectJob("Dark", dark));
    }
};

// Reads each listed job back from its file, applies it with the correction engine to the model's
// own scaled picture and expects the same bytes as in the thumbnail. The two jobs come back sorted
// by name, although "Warm" was written first.
TEST_F(CorrectJobModelTest, ThumbnailsAreTheEnginesOutputOnTheScaledPicture) {
    std::vector<std::vector<std::uint8_t>> warm;   // the warm job's thumbnail per film
    for (const core::FilmTypeCode type : {core::film::kColourNegative, core::film::kMonoNegative}) {
        SCOPED_TRACE(type == core::film::kColourNegative ? "colour" : "monochrome");
        CorrectJobSelectModel model(context, &source, type);
        model.MakeScaled({300, 262});
        // The picture keeps its shape inside the 300 x 262 box. The width is the tighter limit,
        // 300 / 400 = 0.75, so the height becomes 300 * 0.75 = 225.
        ASSERT_EQ(model.Scaled().GetSize(), (core::BitmapSize{300, 225}));
        const auto thumbnails = model.MakeThumbnails();
        ASSERT_EQ(thumbnails.size(), 2u);
        EXPECT_EQ(thumbnails[0].name, "Dark");
        EXPECT_EQ(thumbnails[1].name, "Warm");
        for (const auto& thumbnail : thumbnails) {
            core::CCorrectParam job;
            ASSERT_TRUE(correctJobs.ReadCorrectJob(thumbnail.name, job));
            core::CDibBitmap expected(&model.Scaled());
            // The first argument tells the engine whether the film is colour, and the mean
            // luminance is taken from the scaled picture rather than from the full source.
            ASSERT_TRUE(core::ApplyCorrectionToDib(type == core::film::kColourNegative, 8, &model.Scaled(), &expected,
                                                   core::MeanLuminance(&model.Scaled()), job));
            // Equal sizes are required before the bytes are compared, because std::equal reads as
            // many bytes from the thumbnail as the expected picture has.
            ASSERT_EQ(thumbnail.bitmap.GetSize(), expected.GetSize());
            EXPECT_TRUE(std::equal(expected.GetBits(), expected.GetBits() + expected.GetRowBytes() * 225,
                                   thumbnail.bitmap.GetBits()))
                << thumbnail.name;
        }
        const core::CDibBitmap& warmThumbnail = thumbnails[1].bitmap;
        // The bytes are copied out because the thumbnails are gone when this round ends, and the
        // comparison between films comes after the loop.
        warm.emplace_back(warmThumbnail.GetBits(), warmThumbnail.GetBits() + warmThumbnail.GetRowBytes() * 225);
    }
    // The film decides whether the colour parts of a job apply.
    EXPECT_NE(warm[0], warm[1]);
}

TEST_F(CorrectJobModelTest, WithoutAPictureTheJobsAreShownOnTheSamplePictureAndUnreadableJobsAreLeftOut) {
    // The temporary stream is closed at the end of this statement, so the five bytes are in the
    // file before the model looks at the folder.
    std::ofstream(correctJobs.MakeCorrectJobPath("Broken"), std::ios::binary) << "short";
    CorrectJobSelectModel model(context, nullptr, core::film::kColourPositive);
    model.MakeScaled({300, 262});
    // With a null source the sample picture takes its place and comes out at 240 x 180 in the same
    // box.
    EXPECT_EQ(model.Scaled().GetSize(), (core::BitmapSize{240, 180}));
    const auto thumbnails = model.MakeThumbnails();
    ASSERT_EQ(thumbnails.size(), 2u);
    EXPECT_EQ(thumbnails[0].name, "Dark");
    EXPECT_EQ(thumbnails[1].name, "Warm");
    EXPECT_EQ(thumbnails[1].bitmap.GetSize(), (core::BitmapSize{240, 180}));
}

// Goes through the outcomes of editing a label in the list. An unchanged name and an edit without
// a selection are refused silently, three other refusals show a message, and a free name renames
// the file.
TEST_F(CorrectJobModelTest, ARenameInPlaceIsRefusedWithItsMessageOrRenamesTheFile) {
    struct Case {
        const char* what;
        bool selected;
        const char* label;
        bool sourceGone;   // the file vanished behind the dialog's back
        bool accepted;
        int message;
    };
    const Case cases[] = {
        {"unchanged", true, "Warm", false, false, 0},
        {"nothing selected", false, "Hot", false, false, 0},
        {"a character a file cannot carry", true, "Hot?", false, false, kInvalidJobNameMessage},
        {"the name of another job", true, "Dark", false, false, kRenameTakenMessage},
        {"a file that went away", true, "Hot", true, false, kRenameFailedMessage},
        {"a free name", true, "Hot", false, true, 0},
    };
    const std::map<int, std::string> texts{{kInvalidJobNameMessage, kInvalidNameText},
                                           {kRenameTakenMessage, "その名前のジョブは既に存在します　ジョブ名を変更できません"},
                                           {kRenameFailedMessage, "ジョブ名を変更できません"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The job is written anew for every row, because a row may have removed its file or
        // renamed it.
        ASSERT_TRUE(correctJobs.WriteCorrectJob("Warm", {}));
        CorrectJobSelectModel model(context, nullptr, core::film::kColourPositive);
        const std::size_t shown = messages.shown().size();
        model.LabelEditBegun("Warm");
        // The file goes away after the edit has begun, so the model already holds the old name and
        // the failure shows up in the rename itself.
        if (c.sourceGone) fs::remove(correctJobs.MakeCorrectJobPath("Warm"));
        EXPECT_EQ(model.LabelEdited(c.selected, c.label), c.accepted);
        model.LabelEditEnded();
        const auto all = messages.shown();
        ASSERT_EQ(all.size(), shown + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_EQ(all.back().stringId, c.message);
            EXPECT_EQ(all.back().text, texts.at(c.message));
            EXPECT_EQ(all.back().boxType, core::kBoxOk);
        }
        // A rename changes the job files, so afterwards Cancel may close the dialog, just as after
        // a deletion. A refused one leaves that as it was.
        EXPECT_EQ(model.CancelCloses(), c.accepted);
        // "Dark" exists from SetUp and "Warm" from this row, so those labels are found although
        // the rename was refused. "Hot" may exist only after an accepted one.
        EXPECT_EQ(correctJobs.CorrectJobExists(c.label), c.accepted || std::string(c.label) == "Warm" || std::string(c.label) == "Dark");
        EXPECT_EQ(correctJobs.CorrectJobExists("Warm"), !c.accepted && !c.sourceGone);
        if (c.accepted) {
            // Removes the renamed job, so that "Hot" is free again for a row added after this one.
            ASSERT_TRUE(correctJobs.DeleteCorrectJob(c.label));
        }
    }
}

// Deleting an unknown name fails and leaves Cancel unable to close the dialog. Deleting "Warm"
// succeeds and leaves "Dark" as the one thumbnail.
TEST_F(CorrectJobModelTest, DeleteRemovesTheJobsFile) {
    CorrectJobSelectModel model(context, nullptr, core::film::kColourPositive);
    EXPECT_FALSE(model.Delete("Missing"));
    EXPECT_FALSE(model.CancelCloses());
    ASSERT_TRUE(model.Delete("Warm"));
    EXPECT_FALSE(correctJobs.CorrectJobExists("Warm"));
    EXPECT_TRUE(model.CancelCloses());
    EXPECT_EQ(model.MakeThumbnails().size(), 1u);
}

} // namespace
} // namespace pexora::mainui
