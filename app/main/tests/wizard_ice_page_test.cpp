// The custom wizard's Digital ICE/ROC/GEM page on a sheet off screen: built from template 3051
// with the icons, the ROC box disabled with its check under linear capture, the slider writing
// the box, and a level typed into the box moving the slider once the box is left by Tab.
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/tests/wizard_page_fixture.h"
#include "app/main/wizard/wizard_ice_page.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/wizard/tests/example_pages.h"

namespace pexora::app {
namespace {

namespace pref = core::pref;

class WizardIcePageWidgetTest : public testing::WizardPageOnSheet {
protected:
    void SetUp() override {
        WizardSettingFixture::SetUp();
        context.modelConfig.iceAvailable = 1;
        setting = std::make_unique<mainui::CWizardSetting>(settingOfModel(10));
        setting->preferences.Word(pref::kRocOn) = 1;
        setting->preferences.Word(pref::kCaptureMode) = 2;
        setting->preferences.Word(pref::kGemLevel) = 20;
        page = new CWizardIcePage(context, *setting);
        showOnSheet(page);
    }

    CWizardIcePage* page = nullptr;
};

TEST_F(WizardIcePageWidgetTest, TheLevelAgreesInSliderBoxAndWord) {
    for (int id : {mainui::kWizardIceCheck, mainui::kWizardRocCheck, mainui::kWizardGemCheck})
        EXPECT_FALSE(control<QCheckBox>(id).icon().isNull()) << id;
    QCheckBox& roc = control<QCheckBox>(mainui::kWizardRocCheck);
    EXPECT_TRUE(roc.isChecked());
    EXPECT_FALSE(roc.isEnabled());
    QSlider& slider = control<QSlider>(mainui::kWizardGemSlider);
    QLineEdit& box = control<QLineEdit>(mainui::kWizardGemLevelBox);
    EXPECT_EQ(slider.value(), 20);
    EXPECT_EQ(box.text(), "20");

    slider.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(box.text(), "21");

    box.setFocus(Qt::TabFocusReason);
    box.selectAll();
    QTest::keyClicks(&box, "64");
    EXPECT_EQ(slider.value(), 21);
    QTest::keyClick(&box, Qt::Key_Tab);
    EXPECT_EQ(slider.value(), 64);

    // Enter in the box leaves it and takes Next: the stored level is the one both show.
    box.setFocus(Qt::TabFocusReason);
    box.selectAll();
    QTest::keyClicks(&box, "88");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(sheet.Model().ActiveIndex(), 1);
    EXPECT_EQ(slider.value(), 88);
    EXPECT_EQ(setting->preferences.Word(pref::kGemLevel), 88);
    EXPECT_EQ(setting->preferences.Word(pref::kRocOn), 1);
}

} // namespace
} // namespace pexora::app
