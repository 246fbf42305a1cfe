// The custom wizard's exposure page on a sheet off screen: built from template 2427, a slider
// writing its box, a box left by Tab clamped and moving its slider, reset, and the load button
// taking all four values of a named exposure setting.
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/ev_setting_dialogs.h"
#include "app/main/models/ev_settings.h"
#include "app/main/tests/wizard_page_fixture.h"
#include "app/qt/tests/harness/modal_driver.h"
#include "app/main/wizard/wizard_exposure_page.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {
namespace {

// Checks that a slider and its text box show the same exposure value whichever of them changes,
// including through reset and the load dialog. The slider counts in tenths, so 5 on the slider is
// "0.5" in the box. Red is followed through the whole sequence, while blue and master are read
// only after loading.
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
    // In tenths, this range is -2.0 to 2.0 in the box.
    EXPECT_EQ(slider.minimum(), -20);
    EXPECT_EQ(slider.maximum(), 20);

    slider.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&slider, Qt::Key_PageUp);
    // The expected text is computed from the slider's own value, so the check does not depend on
    // the size of a page step.
    EXPECT_EQ(box.text(), QString::number(slider.value() / 10.0, 'f', 1));

    box.setFocus(Qt::TabFocusReason);
    // Selecting everything makes the typed text replace the old value instead of being added to
    // it.
    box.selectAll();
    QTest::keyClicks(&box, "3.75");
    // Tab moves the focus away, which ends the edit. 3.75 is above the limit of 2.0, so the box is
    // rewritten as "2.0" and the slider goes to 20.
    QTest::keyClick(&box, Qt::Key_Tab);
    EXPECT_EQ(box.text(), "2.0");
    EXPECT_EQ(slider.value(), 20);

    QTest::mouseClick(&control<QPushButton>(mainui::kWizardExposureResetButton), Qt::LeftButton);
    EXPECT_EQ(box.text(), "0.0");
    EXPECT_EQ(slider.value(), 0);

    std::filesystem::create_directories(mainui::EVSettingFolder(context));
    // The checks below pair the first value with red, the third with blue and the fourth with
    // master.
    ASSERT_TRUE(mainui::WriteEVSetting(context, "lab", {0.5, -1.0, 1.2, 0.3, 0, 0}));
    qt::harness::ModalDriver driver;
    // Accepted without choosing a row; "lab" is the only setting this test writes. The cast holds
    // because the reaction runs for CEVLoadDialog alone, which is a QDialog.
    driver.When(qt::harness::ModalDriver::Is<CEVLoadDialog>(), [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
    QTest::mouseClick(&control<QPushButton>(mainui::kWizardExposureLoadButton), Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(box.text(), "0.5");
    EXPECT_EQ(slider.value(), 5);
    EXPECT_EQ(control<QLineEdit>(mainui::kWizardExposureControls[mainui::kExposureBlue].box).text(), "1.2");
    EXPECT_EQ(control<QLineEdit>(mainui::kWizardExposureControls[mainui::kExposureMaster].box).text(), "0.3");
}

} // namespace
} // namespace pexora::app
