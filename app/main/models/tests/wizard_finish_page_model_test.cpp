// The custom wizard's last page: texts and captions in the normal and in the done mode, Back out
// of the done mode with Next's caption and help text put back, "実行" ending the sheet, and the
// save button's write.
#include <gtest/gtest.h>

#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/models/wizard_finish_page_model.h"
#include "app/qt/controls/help_text_table.h"

namespace pexora::mainui {
namespace {

// The page last on a sheet, after a page to go back to.
class WizardFinishPageTest : public testing::WizardSettingFixture {
protected:
    struct EarlierPage final : ui::WizardPage {
        int TemplateId() const override { return 3053; }
    };

    void SetUp() override {
        WizardSettingFixture::SetUp();
        setting = std::make_unique<CWizardSetting>(settingOfModel(10));
        helpTexts = std::make_unique<qt::HelpTextTable>(context.strings());
        helpTexts->AddText(ui::kWizardNextButton, "次の画面に進みます");
        page = std::make_unique<WizardFinishPageModel>(context, *setting, helpTexts.get());
        sheet.AddPage(earlier);
        sheet.AddPage(*page);
        sheet.SetButtonCaption(ui::kWizardNextButton, "次へ(&N) >");
        sheet.SetButtonCaption(ui::kWizardCancelButton, "キャンセル");
    }
    std::string nextHelp() const { return helpTexts->TextFor(qt::HoveredControl{ui::kWizardNextButton, {}}); }

    std::unique_ptr<CWizardSetting> setting;
    std::unique_ptr<qt::HelpTextTable> helpTexts;
    std::unique_ptr<WizardFinishPageModel> page;
    EarlierPage earlier;
    ui::WizardSheetModel sheet;
};

TEST_F(WizardFinishPageTest, TextsAndCaptionsOfBothModes) {
    struct Case {
        bool done;
        const char* group;
        const char* text;
        bool saveShown;
        const char* cancel;
    };
    const Case cases[] = {
        {false, "設定完了",
         "全ての設定が完了しました\n「実行」ボタンをクリックするとスキャンを開始します\n"
         "設定を保存する場合は「保存」ボタンをクリックしてください",
         true, "キャンセル"},
        {true, "スキャン完了",
         "スキャン終了しました\n同じ設定で続けてスキャンする場合はフィルムをセットして「実行」ボタンをクリックしてください\n"
         "終了する場合は「終了」ボタンをクリックしてください",
         false, "終了"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        page->SetDone(c.done);
        sheet.Start(1);
        EXPECT_EQ(page->GroupCaption(), c.group);
        EXPECT_EQ(page->Text(), c.text);
        EXPECT_EQ(page->SaveShown(), c.saveShown);
        EXPECT_EQ(sheet.Button(ui::kWizardCancelButton).caption, c.cancel);
        EXPECT_EQ(sheet.Button(ui::kWizardNextButton).caption, "実行");
        // Next reads "実行" here, so the help line says nothing of its own for it.
        EXPECT_EQ(nextHelp(), "");
    }
}

TEST_F(WizardFinishPageTest, BackLeavesTheDoneModeAndPutsNextBack) {
    page->SetDone(true);
    sheet.Start(0);
    sheet.Next();
    ASSERT_EQ(sheet.ActiveIndex(), 1);
    sheet.Back();
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    EXPECT_FALSE(page->Done());
    EXPECT_EQ(sheet.Button(ui::kWizardNextButton).caption, "次へ(&N) >");
    EXPECT_EQ(sheet.Button(ui::kWizardCancelButton).caption, "キャンセル");
    EXPECT_EQ(nextHelp(), "次の画面に進みます");

    // The caption kept is the one Next had the first time, not "実行".
    sheet.Next();
    sheet.Back();
    EXPECT_EQ(sheet.Button(ui::kWizardNextButton).caption, "次へ(&N) >");

    sheet.Next();
    sheet.Next();   // "実行"
    EXPECT_TRUE(sheet.Ended());
    EXPECT_EQ(sheet.Result(), ui::kWizardOk);
}

TEST_F(WizardFinishPageTest, SaveStoresTheSettingUnderItsName) {
    MakeWizardSetFolder(context);
    setting->name = "夜景";
    setting->autoTrim = 1;
    ASSERT_TRUE(page->Save());
    CWizardSetting loaded = settingOfModel(500);
    ASSERT_TRUE(LoadWizardSetting(context, "夜景", loaded));
    EXPECT_EQ(loaded.autoTrim, 1);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::mainui
