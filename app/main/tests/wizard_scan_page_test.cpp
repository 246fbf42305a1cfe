// The custom wizard's scan page on a sheet off screen, model 8: the size panel (id 3033) in the
// place of the hidden static 2389 editing the chosen frame; the trimming side follows the switch;
// the page is used by keyboard alone (Tab, Space, arrows, Enter for Next, Escape for Cancel).
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/size_panel.h"
#include "app/main/tests/wizard_page_fixture.h"
#include "app/main/wizard/wizard_scan_page.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {
namespace {

class WizardScanPageWidgetTest : public testing::WizardPageOnSheet {
protected:
    void SetUp() override {
        WizardSettingFixture::SetUp();
        useModel(8);
        context.currentScanner = scanner.get();
        setting = std::make_unique<mainui::CWizardSetting>(settingOfModel(10));
        setting->formatIndex = 0;   // 35 mm
        setting->preferences.Word(core::pref::kCaptureMode) = 1;
        page = new CWizardScanPage(context, *setting);
        showOnSheet(page);
    }
    // Tab until the control has the focus; false when it never gets it.
    bool tabTo(int id) {
        QWidget& target = control<QWidget>(id);
        for (int i = 0; i < 40 && QApplication::focusWidget() != &target; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, Qt::Key_Tab);
        return QApplication::focusWidget() == &target;
    }

    CWizardScanPage* page = nullptr;
};

TEST_F(WizardScanPageWidgetTest, TheSizePanelEditsTheChosenFrameInThePlaceKeptForIt) {
    CSizePanel& panel = page->SizePanel();
    EXPECT_EQ(qt::FindControl(*page, mainui::kSizePanelTemplate), &panel);
    EXPECT_EQ(panel.Model().Frame(), setting->ChosenFrame());
    const QWidget& place = control<QWidget>(mainui::kWizardSizePanelPlace);
    EXPECT_FALSE(place.isVisible());
    EXPECT_EQ(panel.pos(), place.pos());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_LE(panel.geometry().right(), page->width()) << "the panel fits on the page";
    EXPECT_LE(panel.geometry().bottom(), page->height());
}

TEST_F(WizardScanPageWidgetTest, TheWholePageWorksFromTheKeyboard) {
    QCheckBox& trim = control<QCheckBox>(mainui::kWizardAutoTrimCheck);
    QRadioButton& inside = control<QRadioButton>(mainui::kWizardTrimInsideRadio);
    QRadioButton& outside = control<QRadioButton>(mainui::kWizardTrimOutsideRadio);
    EXPECT_FALSE(trim.isChecked());
    EXPECT_FALSE(inside.isEnabled());
    EXPECT_TRUE(inside.isChecked());

    ASSERT_TRUE(tabTo(mainui::kWizardAutoTrimCheck));
    QTest::keyClick(&trim, Qt::Key_Space);
    EXPECT_TRUE(trim.isChecked());
    EXPECT_TRUE(inside.isEnabled());
    EXPECT_TRUE(outside.isEnabled());
    ASSERT_TRUE(tabTo(mainui::kWizardTrimInsideRadio));
    QTest::keyClick(&inside, Qt::Key_Down);
    EXPECT_TRUE(outside.isChecked());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(sheet.Model().ActiveIndex(), 1) << "Enter takes the step forward";
    EXPECT_EQ(setting->autoTrim, 1);
    EXPECT_EQ(setting->trimSide, 1);

    sheet.Model().Back();
    EXPECT_EQ(sheet.Model().ActiveIndex(), 0);
    EXPECT_TRUE(outside.isChecked()) << "the page shows what it stored";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.Model().Ended());
    EXPECT_EQ(sheet.Model().Result(), ui::kWizardCancel) << "Escape cancels";
}

} // namespace
} // namespace pexora::app
