// The custom wizard's first page: "新規" and the stored settings, where Next starts from, the
// delete button whose entry goes only with its file, and a stored setting that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/models/wizard_select_page_model.h"
#include "tests/support/temp_dir.h"

namespace pexora::mainui {
namespace {

namespace fs = std::filesystem;

// The page as the first of a sheet, with a second page to step to.
class WizardSelectPageTest : public testing::WizardSettingFixture {
protected:
    struct NextPage final : ui::WizardPage {
        int TemplateId() const override { return 3049; }
    };

    void SetUp() override {
        WizardSettingFixture::SetUp();
        MakeWizardSetFolder(context);
        CWizardSetting stored = settingOfModel(10);
        stored.correctionJobName = "保存した設定";
        stored.autoTrim = 1;
        ASSERT_TRUE(SaveWizardSetting(context, "保存", stored));
        working = std::make_unique<CWizardSetting>(settingOfModel(10));
        page = std::make_unique<WizardSelectPageModel>(context, *working);
        sheet.AddPage(*page);
        sheet.AddPage(next);
        sheet.Start(0);
    }

    std::unique_ptr<CWizardSetting> working;
    std::unique_ptr<WizardSelectPageModel> page;
    NextPage next;
    ui::WizardSheetModel sheet;
};

TEST_F(WizardSelectPageTest, ListsNewFirstAndStartsFromTheChosenEntry) {
    EXPECT_EQ(page->Entries(), (std::vector<std::string>{"新規", "保存"}));
    EXPECT_EQ(page->Selection(), 0);
    EXPECT_FALSE(page->DeleteEnabled());
    EXPECT_FALSE(sheet.Button(ui::kWizardBackButton).visible);
    EXPECT_TRUE(sheet.Button(ui::kWizardNextButton).enabled);

    // A stored setting is read from its file.
    page->Select(1, sheet);
    EXPECT_TRUE(page->DeleteEnabled());
    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), 1);
    EXPECT_TRUE(sheet.Button(ui::kWizardBackButton).visible);
    EXPECT_EQ(working->name, "保存");
    EXPECT_EQ(working->correctionJobName, "保存した設定");
    EXPECT_EQ(working->autoTrim, 1);

    // Back on the first page, "新規" is chosen again and takes the setting as the sheet found it.
    sheet.Back();
    EXPECT_EQ(page->Selection(), 0);
    sheet.Next();
    EXPECT_EQ(working->name, "新規");
    EXPECT_EQ(working->correctionJobName, "");
    EXPECT_EQ(working->autoTrim, 0);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(WizardSelectPageTest, DeleteRemovesTheEntryOnlyWithItsFileAndLeavesNothingChosen) {
    page->Select(1, sheet);
    page->Delete(sheet);
    EXPECT_FALSE(WizardSettingExists(context, "保存"));
    EXPECT_EQ(page->Entries(), (std::vector<std::string>{"新規"}));
    EXPECT_EQ(page->Selection(), -1);
    EXPECT_FALSE(page->DeleteEnabled());
    EXPECT_FALSE(sheet.Button(ui::kWizardNextButton).enabled);
    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    page->Select(0, sheet);
    EXPECT_TRUE(sheet.Button(ui::kWizardNextButton).enabled);
    page->Delete(sheet);   // "新規" is no file
    EXPECT_EQ(page->Entries().size(), 1u);

    // What cannot be removed keeps its entry: a listed file that became a folder with content.
    ASSERT_TRUE(SaveWizardSetting(context, "残る", *working));
    sheet.Start(0);
    page->Select(1, sheet);
    ASSERT_EQ(page->Entries()[1], "残る");
    const fs::path kept = MakeWizardSettingPath(context, "残る");
    fs::remove(kept);
    fs::create_directory(kept);
    pexora::testing::writeFile(kept / "inside", "x");
    page->Delete(sheet);
    EXPECT_EQ(page->Entries(), (std::vector<std::string>{"新規", "残る"}));
    EXPECT_EQ(page->Selection(), 1);
    EXPECT_TRUE(sheet.Button(ui::kWizardNextButton).enabled);
}

TEST_F(WizardSelectPageTest, AStoredSettingThatCannotBeReadIsReportedAndTheSheetsCopyTaken) {
    // Edits of an earlier pass through the pages, then a file cut short.
    working->autoTrim = 1;
    working->correctionJobName = "前回";
    const fs::path file = MakeWizardSettingPath(context, "保存");
    fs::resize_file(file, fs::file_size(file) - 1);
    page->Select(1, sheet);
    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), 1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9095);
    EXPECT_EQ(messages.shown()[0].text, "ファイルの読み込みに失敗しました");
    EXPECT_EQ(working->autoTrim, 0);
    EXPECT_EQ(working->correctionJobName, "");
}

} // namespace
} // namespace pexora::mainui
