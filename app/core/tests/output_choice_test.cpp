// The output choice: the names a batch writes, the save dialog's types and quality row, and the
// questions before overwriting files of a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/core_context.h"
#include "app/core/export/output_choice.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/exporter_folder.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;

// A number is padded to two digits and -1 means no number, so 0 still gives "s00". At 16 bits the
// extension becomes "tif" whatever was chosen: "jpg" with number 3 gives "/o/s03.tif".
TEST(OutputName, NumbersAndTheSixteenBitTiffRule) {
    struct Case {
        std::int32_t number, bits;
        const char* extension;
        const char* name;
    };
    const Case cases[] = {
        {3, 8, "jpg", "/o/s03.jpg"}, {3, 16, "jpg", "/o/s03.tif"}, {12, 16, "tiff", "/o/s12.tif"},
        {-1, 8, "bmp", "/o/s.bmp"}, {-1, 16, "tiff", "/o/s.tif"}, {0, 8, "tif", "/o/s00.tif"},
    };
    for (const Case& c : cases) EXPECT_EQ(OutputName("/o/s", c.extension, c.number, c.bits), c.name);
}

// A save dialog that records its model, selects types and clicks buttons as told, and answers
// with a path.
class ScriptedSaveDialog final : public OutputFileDialog {
public:
    std::string path;
    std::vector<int> clicks;        // quality buttons, in order
    std::int32_t finalFilter = 1;
    bool cancel = false;
    std::vector<std::pair<std::string, std::string>> filters;
    std::vector<bool> enabledPerFilter;

    // Checks the state the model starts in, then selects each filter once and records whether the
    // quality row is enabled for it. Filters count from 1 in SelectFilter, while the recorded
    // vectors count from 0. The path is handed over even on cancel, so the caller has to go by the
    // return value.
    int DoModal(CJpegOutDialogModel& model, std::string& chosen) override {
        filters = model.Filters();
        EXPECT_EQ(model.Quality(), jpegout::kDefaultQuality);
        EXPECT_EQ(model.SelectedRadio(), 1);
        for (std::size_t i = 1; i <= filters.size(); ++i) {
            model.SelectFilter(static_cast<std::int32_t>(i));
            enabledPerFilter.push_back(model.QualityEnabled());
        }
        // The walk above leaves the last filter selected, so the clicks are made under that one
        // and finalFilter is applied after them.
        for (int id : clicks) model.ClickQuality(id);
        model.SelectFilter(finalFilter);
        chosen = path;
        return cancel ? kIdCancel : kIdOk;
    }
};

// Gives each test a temporary home, a registry file named through the environment and a context
// whose questions go to messages. root is declared first because registryEnv builds its path from
// it.
class OutputChoiceTest : public ::testing::Test {
protected:
    testing::TempDir root;
    testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (root / "registry.ini").c_str()};
    CoreContext context;
    ScriptedMessages messages;

    void SetUp() override {
        fixtures::MakeExporterHome(root / "home", root / "registry.ini");
        fixtures::prepareContext(context, root / "program", 0);
        context.setMessageService(&messages);
    }
    // The temporary stream is closed at the end of the statement, so the file exists when touch
    // returns.
    void touch(const std::string& name) { std::ofstream(root / name) << "x"; }
};

// At 8 bits three filters are offered, at 16 bits only TIFF. The folder "a.b" has a dot in its
// name to show that the extension is taken from the file name alone: "a.b/scan" must give an empty
// extension and keep its whole path as the base.
TEST_F(OutputChoiceTest, TheDialogOffersThePluginsOfTheBitDepthAndEnablesQualityForJpegOnly) {
    ScriptedSaveDialog dialog;
    dialog.path = (root / "a.b" / "scan.JPG").string();
    dialog.clicks = {jpegout::kHighQuality};
    dialog.finalFilter = 3;   // TIFF chosen after the click: the quality stays
    std::string base, extension;
    std::int32_t quality = 0;
    ASSERT_TRUE(ChooseOutputFile(context, dialog, 8, base, extension, quality));
    ASSERT_EQ(dialog.filters.size(), 3u);
    EXPECT_EQ(dialog.filters[1], (std::pair<std::string, std::string>{"JPEG (*.JPG;*.JPE;*.JPEG)", "*.JPG;*.JPE;*.JPEG"}));
    EXPECT_EQ(dialog.enabledPerFilter, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(quality, 98);
    EXPECT_EQ(base, (root / "a.b" / "scan").string());
    EXPECT_EQ(extension, "JPG");

    ScriptedSaveDialog deep;
    deep.path = (root / "a.b" / "scan").string();
    // base, extension and quality still hold the first call's results, so the 92 and the empty
    // extension show that each call sets them anew.
    ASSERT_TRUE(ChooseOutputFile(context, deep, 16, base, extension, quality));
    EXPECT_EQ(quality, 92);
    ASSERT_EQ(deep.filters.size(), 1u);
    EXPECT_EQ(deep.filters[0].first, "TIFF (*.TIF;*.TIFF)");
    EXPECT_EQ(base, (root / "a.b" / "scan").string());
    EXPECT_EQ(extension, "");

    ScriptedSaveDialog cancelled;
    cancelled.cancel = true;
    EXPECT_FALSE(ChooseOutputFile(context, cancelled, 8, base, extension, quality));
}

// Frame 4 has no file, so three frames lead to two questions, in frame order. Unscripted answers
// let the batch go on.
TEST_F(OutputChoiceTest, EachExistingFileIsAskedOnceAndCancelStops) {
    touch("s03.jpg");
    touch("s05.jpg");
    const std::string base = (root / "s").string();
    EXPECT_TRUE(ConfirmOverwriteFrames(context, base, "jpg", 8, {3, 4, 5}));
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[0].text, "\"" + base + "03.jpg\"\n同じ名前のファイルがあります\n上書きしますか？");
    EXPECT_EQ(messages.shown()[0].boxType, kBoxOkCancel);
    // The 8 extra characters are the two quotes and "05.jpg".
    EXPECT_EQ(messages.shown()[1].text.substr(0, base.size() + 8), "\"" + base + "05.jpg\"");

    // A second recorder starts with an empty list. Its first answer is Cancel, so the question for
    // frame 3 is the only one and frame 5 is never reached.
    ScriptedMessages refusing;
    refusing.answer(kAnswerCancel);
    context.setMessageService(&refusing);
    EXPECT_FALSE(ConfirmOverwriteFrames(context, base, "jpg", 8, {3, 4, 5}));
    EXPECT_EQ(refusing.shown().size(), 1u);
}

// The checks must use the same name rule as the writer. If they looked for "s03.tiff", they would
// find nothing and the existing s03.tif would be overwritten without a question.
TEST_F(OutputChoiceTest, ChecksLookAtTheNamesTheWriterWrites) {
    const std::string base = (root / "s").string();
    touch("s03.tif");   // a 16-bit scan of frame 3 chosen as ".tiff" is written as s03.tif
    touch("s.tif");
    touch("s00.png");
    touch("s99.png");
    EXPECT_TRUE(ConfirmOverwriteFrames(context, base, "tiff", 16, {3}));
    EXPECT_TRUE(ConfirmOverwrite(context, base, "tiff", 16));
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[1].text, "\"" + base + ".tif\" 同じ名前のファイルがあります\n上書きしますか？");
    // The files 00 and 99 stand at the two ends of the two-digit numbers, and both must be asked
    // about, which brings the total from 2 to 4.
    EXPECT_TRUE(ConfirmOverwriteNumbered(context, base, "png", 8));
    ASSERT_EQ(messages.shown().size(), 4u);
    EXPECT_NE(messages.shown()[3].text.find(base + "99.png"), std::string::npos);
    // Only "s.jpg" would count here, and it does not exist, so the answer is yes without a
    // question and the total stays at 4.
    EXPECT_TRUE(ConfirmOverwrite(context, base, "jpg", 8));   // nothing there
    EXPECT_EQ(messages.shown().size(), 4u);
}

} // namespace
} // namespace pexora::core
