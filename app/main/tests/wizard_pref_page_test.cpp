// The custom wizard's preferences page on a sheet off screen: built from template 3050, colour
// matching's box enabling what depends on it, the profile button through the open dialog showing
// the profile's title, and Next storing what the controls show.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/util/file_dialogs.h"
#include "app/main/tests/wizard_page_fixture.h"
#include "app/main/wizard/wizard_pref_page.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/wizard/tests/example_pages.h"

namespace pexora::app {
namespace {

namespace pref = core::pref;

// Starts from colour matching on and the monitor profile off, so the test can watch each dependent
// control change. The page pointer is a plain one because the sheet takes the page.
class WizardPrefPageWidgetTest : public testing::WizardPageOnSheet {
protected:
    void SetUp() override {
        // The shared page fixture adds no SetUp of its own, so the settings fixture is called
        // directly; it has to run first because the lines below use its context and scanner.
        WizardSettingFixture::SetUp();
        context.setFileDialogs(&dialogs);
        setting = std::make_unique<mainui::CWizardSetting>(settingOfModel(10));   // colour positive
        // Both words are set before the page is built, so the controls first show matching ticked
        // and the profile button greyed.
        setting->preferences.Word(pref::kColorMatching) = 1;
        setting->preferences.Word(pref::kUseMonitorProfile) = 0;
        page = new CWizardPrefPage(context, *scanner, *setting);
        showOnSheet(page);
    }

    core::ScriptedFileDialogs dialogs;
    CWizardPrefPage* page = nullptr;
};

TEST_F(WizardPrefPageWidgetTest, ColourMatchingGovernsItsControlsAndTheProfileIsChosen) {
    QCheckBox& matching = control<QCheckBox>(mainui::kWizardColorMatchingCheck);
    QCheckBox& monitor = control<QCheckBox>(mainui::kWizardMonitorProfileCheck);
    QPushButton& choose = control<QPushButton>(mainui::kWizardProfileButton);
    EXPECT_TRUE(matching.isChecked());
    EXPECT_TRUE(control<QCheckBox>(mainui::kWizardAutoExposureCheck).isEnabled());
    EXPECT_TRUE(control<QComboBox>(mainui::kWizardColourSpaceCombo).isEnabled());
    EXPECT_FALSE(choose.isEnabled());

    // The profile button needs both boxes: matching is on already, and this click adds the second
    // condition.
    QTest::mouseClick(&monitor, Qt::LeftButton);
    ASSERT_TRUE(choose.isEnabled());
    // The answer is queued before the click, since the label is checked as soon as the click
    // returns.
    dialogs.answer("/usr/share/color/argyll/ref/sRGB.icm");
    QTest::mouseClick(&choose, Qt::LeftButton);
    EXPECT_EQ(control<QLabel>(mainui::kWizardProfileLabel).text(), "sRGB");

    // Switching matching off greys the monitor box and the profile button but does not untick the
    // monitor box; its value is still stored as 1 below.
    QTest::mouseClick(&matching, Qt::LeftButton);
    EXPECT_FALSE(control<QComboBox>(mainui::kWizardColourSpaceCombo).isEnabled());
    EXPECT_FALSE(monitor.isEnabled());
    EXPECT_FALSE(choose.isEnabled());

    // Index 2 in the list is stored as capture mode 2.
    control<QComboBox>(mainui::kWizardCaptureModeCombo).setCurrentIndex(2);
    // Next is what writes the settings; active index 1 is the example page the fixture put after
    // this one, so the page did not refuse the step.
    QTest::mouseClick(sheet.Button(ui::kWizardNextButton), Qt::LeftButton);
    EXPECT_EQ(sheet.Model().ActiveIndex(), 1);
    EXPECT_EQ(setting->preferences.Word(pref::kColorMatching), 0);
    EXPECT_EQ(setting->preferences.Word(pref::kUseMonitorProfile), 1);
    EXPECT_EQ(setting->preferences.Word(pref::kCaptureMode), 2);
    EXPECT_EQ(setting->preferences.MonitorProfilePath(), "/usr/share/color/argyll/ref/sRGB.icm");
}

} // namespace
} // namespace pexora::app
