// The custom wizard's last page on a sheet off screen: built from template 3054, its texts and the
// sheet's captions in the done mode and, after Back and Next, in the normal mode; "保存" names the
// setting in the save dialog and stores it, and a cancelled dialog stores nothing.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/wizard/wizard_finish_page.h"
#include "app/main/wizard/wizard_set_save_dialog.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/tests/harness/modal_driver.h"
#include "app/qt/wizard/tests/example_pages.h"

namespace pexora::app {
namespace {

using qt::harness::ModalDriver;

// Runs the last page as the second page of a real sheet, so that Back and Next can leave it and
// enter it again. The test starts in the done mode, returns in the normal mode, then presses the
// save button twice, once cancelling the dialog and once naming the setting. Results are read from
// the captions, the stored settings list and the setting object shared with the page.
class WizardFinishPageWidgetTest : public mainui::testing::WizardSettingFixture {
protected:
    void SetUp() override {
        WizardSettingFixture::SetUp();
        mainui::MakeWizardSetFolder(context);
        setting = std::make_unique<mainui::CWizardSetting>(settingOfModel(10));
        setting->name = "新規";
        // An example page at index 0 gives Back somewhere to go; the page under test is index 1.
        sheet.AddPage(new qt::CWizardPage(qt::testing::kExamplePages[0]));
        page = new CWizardFinishPage(context, *setting, nullptr);
        sheet.AddPage(page);
        // Set before Start(1), so the sheet opens on a page that is already in the done mode.
        page->Model().SetDone(true);
        sheet.Model().Start(1);
        // The sheet must really be shown: isVisible is false for every child of a hidden window,
        // which would make the save button checks meaningless.
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }
    // The id must belong to a control on this page, since the pointer found is dereferenced
    // directly.
    template <typename Widget>
    Widget& control(int id) { return *qt::Control<Widget>(*page, id); }
    QString caption(int id) { return sheet.Button(id)->text(); }

    // Members are destroyed in reverse order, so the setting outlives the sheet, which was given a
    // page built over it.
    std::unique_ptr<mainui::CWizardSetting> setting;
    qt::CWizardSheet sheet;
    CWizardFinishPage* page = nullptr;
};

TEST_F(WizardFinishPageWidgetTest, ShowsTheModeAndSavesThroughTheSaveDialog) {
    EXPECT_EQ(control<QGroupBox>(mainui::kWizardFinishGroup).title(), QString::fromUtf8("スキャン完了"));
    EXPECT_TRUE(control<QLabel>(mainui::kWizardFinishText).text().startsWith(QString::fromUtf8("スキャン終了しました\n")));
    EXPECT_FALSE(control<QPushButton>(mainui::kWizardSaveButton).isVisible());
    EXPECT_EQ(caption(ui::kWizardNextButton), QString::fromUtf8("実行"));
    EXPECT_EQ(caption(ui::kWizardCancelButton), QString::fromUtf8("終了"));

    QTest::mouseClick(sheet.Button(ui::kWizardBackButton), Qt::LeftButton);
    // The example page shows the ordinary caption, so the run caption belongs to the last page and
    // must come back when it is entered again.
    EXPECT_EQ(caption(ui::kWizardNextButton), QString::fromUtf8("次へ(&N) >"));
    QTest::mouseClick(sheet.Button(ui::kWizardNextButton), Qt::LeftButton);
    // Leaving and re-entering the page has dropped the done mode, without any call to
    // SetDone(false).
    EXPECT_EQ(control<QGroupBox>(mainui::kWizardFinishGroup).title(), QString::fromUtf8("設定完了"));
    EXPECT_TRUE(control<QLabel>(mainui::kWizardFinishText).text().startsWith(QString::fromUtf8("全ての設定が完了しました\n")));
    EXPECT_EQ(caption(ui::kWizardNextButton), QString::fromUtf8("実行"));
    EXPECT_EQ(caption(ui::kWizardCancelButton), QString::fromUtf8("キャンセル"));
    QPushButton& save = control<QPushButton>(mainui::kWizardSaveButton);
    // ASSERT, because the remaining steps click this button.
    ASSERT_TRUE(save.isVisible());

    // Cancelled: nothing stored.
    {
        // Each dialog gets a driver in its own scope, so Done reports on that dialog alone.
        ModalDriver driver;
        driver.When(ModalDriver::Is<CWizardSetSaveDialog>(), [](QWidget& w) { qt::harness::ClickControl(w, 2); });
        QTest::mouseClick(&save, Qt::LeftButton);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_TRUE(mainui::ListWizardSettings(context).empty());

    // Named and stored.
    {
        ModalDriver driver;
        driver.When(ModalDriver::Is<CWizardSetSaveDialog>(), [](QWidget& w) {
            static_cast<CWizardSetSaveDialog&>(w).NameEdit()->setText(QString::fromUtf8("夜景"));
            qt::harness::ClickControl(w, 1);
        });
        QTest::mouseClick(&save, Qt::LeftButton);
        EXPECT_TRUE(driver.Done());
    }
    // The list holds only the typed name: neither the cancelled attempt nor the initial "新規" left
    // an entry.
    EXPECT_EQ(mainui::ListWizardSettings(context), (std::vector<std::string>{"夜景"}));
    // Saving also renames the setting in memory.
    EXPECT_EQ(setting->name, "夜景");
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::app
