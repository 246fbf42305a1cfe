// The custom wizard's first page on a sheet off screen: built from template 2065, the list of
// "新規" and the stored settings, the delete button by the list's choice, and a delete that leaves
// nothing chosen and Next disabled; Back is hidden on this page.
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/models/tests/wizard_folder_fixture.h"
#include "app/main/wizard/wizard_select_page.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/wizard/tests/example_pages.h"
#include "tests/support/temp_dir.h"

namespace pexora::app {
namespace {

class WizardSelectPageWidgetTest : public mainui::testing::WizardFolderTest {
protected:
    void SetUp() override {
        WizardFolderTest::SetUp();
        for (const char* name : {"夜景", "白黒"})
            pexora::testing::writeFile(mainui::MakeWizardSettingPath(context, name), "not read by the list");
        setting = std::make_unique<mainui::CWizardSetting>(context);
        page = new CWizardSelectPage(context, *setting);
        sheet.AddPage(page);
        sheet.AddPage(new qt::CWizardPage(qt::testing::kExamplePages[0]));
        sheet.Model().Start(0);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }
    QListWidget& list() { return *qt::Control<QListWidget>(*page, mainui::kWizardSettingList); }
    QPushButton& deleteButton() { return *qt::Control<QPushButton>(*page, mainui::kWizardDeleteButton); }
    int rowOf(const char* text) {
        const auto items = list().findItems(QString::fromUtf8(text), Qt::MatchExactly);
        return items.isEmpty() ? -1 : list().row(items[0]);
    }
    void click(int row) {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualItemRect(list().item(row)).center());
    }

    std::unique_ptr<mainui::CWizardSetting> setting;
    qt::CWizardSheet sheet;
    CWizardSelectPage* page = nullptr;
};

TEST_F(WizardSelectPageWidgetTest, DeleteRemovesTheChosenSettingAndDisablesNext) {
    ASSERT_EQ(list().count(), 3);
    EXPECT_EQ(list().item(0)->text(), QString::fromUtf8("新規"));
    EXPECT_EQ(list().currentRow(), 0);
    EXPECT_FALSE(deleteButton().isEnabled());
    EXPECT_FALSE(deleteButton().isDefault());   // Enter belongs to the sheet's Next
    EXPECT_FALSE(sheet.Button(ui::kWizardBackButton)->isVisible());
    EXPECT_TRUE(sheet.Button(ui::kWizardNextButton)->isEnabled());

    const int row = rowOf("白黒");
    ASSERT_GT(row, 0);
    click(row);
    EXPECT_EQ(list().currentRow(), row);
    EXPECT_TRUE(deleteButton().isEnabled());

    QTest::mouseClick(&deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(mainui::WizardSettingExists(context, "白黒"));
    EXPECT_EQ(list().count(), 2);
    EXPECT_EQ(rowOf("白黒"), -1);
    EXPECT_TRUE(list().selectedItems().isEmpty());
    EXPECT_FALSE(deleteButton().isEnabled());
    EXPECT_FALSE(sheet.Button(ui::kWizardNextButton)->isEnabled());

    // Choosing "新規" again lets the sheet go on.
    click(0);
    EXPECT_TRUE(sheet.Button(ui::kWizardNextButton)->isEnabled());
    EXPECT_FALSE(deleteButton().isEnabled());
    QTest::mouseClick(sheet.Button(ui::kWizardNextButton), Qt::LeftButton);
    EXPECT_EQ(sheet.Model().ActiveIndex(), 1);
    EXPECT_EQ(setting->name, "新規");
    EXPECT_TRUE(sheet.Button(ui::kWizardBackButton)->isVisible());
}

} // namespace
} // namespace pexora::app
