// The custom wizard's exposure page on a sheet off screen: built from template 2427, a slider
// writing its box, a box left by Tab clamped and moving its slider, reset, and the load button
// disabled.
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/tests/wizard_page_fixture.h"
#include "app/main/wizard/wizard_exposure_page.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {
namespace {

class WizardExposurePageWidgetTest : public testing::WizardPageOnSheet {
protected:
    void SetUp() override {
        WizardSettingFixture::SetUp();
        setting = std::make_unique<mainui::CWizardSetting>(settingOfModel(10));
        page = new CWizardExposurePage(context, *setting);
        showOnSheet(page);
    }

    CWizardExposurePage* page = nullptr;
};

TEST_F(WizardExposurePageWidgetTest, SlidersAndBoxesKeepEachOtherInStep) {
    const auto& red = mainui::kWizardExposureControls[mainui::kExposureRed];
    QSlider& slider = control<QSlider>(red.slider);
    QLineEdit& box = control<QLineEdit>(red.box);
    EXPECT_EQ(slider.minimum(), -20);
    EXPECT_EQ(slider.maximum(), 20);
    EXPECT_FALSE(control<QPushButton>(mainui::kWizardExposureLoadButton).isEnabled());

    slider.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&slider, Qt::Key_PageUp);
    EXPECT_EQ(box.text(), QString::number(slider.value() / 10.0, 'f', 1));

    box.setFocus(Qt::TabFocusReason);
    box.selectAll();
    QTest::keyClicks(&box, "3.75");
    QTest::keyClick(&box, Qt::Key_Tab);
    EXPECT_EQ(box.text(), "2.0");
    EXPECT_EQ(slider.value(), 20);

    QTest::mouseClick(&control<QPushButton>(mainui::kWizardExposureResetButton), Qt::LeftButton);
    EXPECT_EQ(box.text(), "0.0");
    EXPECT_EQ(slider.value(), 0);
}

} // namespace
} // namespace pexora::app
