// The custom wizard's image-correction page on a sheet off screen: built from template 3053, the
// modes' radio buttons enabling their controls, and Next in the job mode without a job refused.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/tests/wizard_page_fixture.h"
#include "app/main/wizard/wizard_correct_page.h"

namespace pexora::app {
namespace {

class WizardCorrectPageWidgetTest : public testing::WizardPageOnSheet {
protected:
    void SetUp() override {
        WizardSettingFixture::SetUp();
        setting = std::make_unique<mainui::CWizardSetting>(settingOfModel(10));
        page = new CWizardCorrectPage(context, *setting);
        showOnSheet(page);
    }

    // On the indicator: a radio button takes clicks only on its indicator and text.
    void choose(int radio) {
        QRadioButton& button = control<QRadioButton>(radio);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(6, button.height() / 2));
    }

    CWizardCorrectPage* page = nullptr;
};

TEST_F(WizardCorrectPageWidgetTest, ModesEnableTheirControls) {
    QCheckBox& hsl = control<QCheckBox>(mainui::kWizardAutoHslCheck);
    EXPECT_TRUE(control<QRadioButton>(mainui::kWizardNoCorrectionRadio).isChecked());
    EXPECT_FALSE(hsl.isEnabled());
    EXPECT_EQ(control<QLabel>(mainui::kWizardJobLabel).text(), QString::fromUtf8("未設定"));

    choose(mainui::kWizardAutomaticRadio);
    EXPECT_TRUE(hsl.isEnabled());
    EXPECT_TRUE(control<QCheckBox>(mainui::kWizardAutoToneCheck).isEnabled());
    QTest::mouseClick(&hsl, Qt::LeftButton, {}, QPoint(6, hsl.height() / 2));

    choose(mainui::kWizardCorrectionJobRadio);
    EXPECT_FALSE(hsl.isEnabled());
    EXPECT_TRUE(control<QLabel>(mainui::kWizardJobLabel).isEnabled());
    QTest::mouseClick(sheet.Button(ui::kWizardNextButton), Qt::LeftButton);
    EXPECT_EQ(sheet.Model().ActiveIndex(), 0);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9212);

    choose(mainui::kWizardAutomaticRadio);
    QTest::mouseClick(sheet.Button(ui::kWizardNextButton), Qt::LeftButton);
    EXPECT_EQ(sheet.Model().ActiveIndex(), 1);
    EXPECT_EQ(setting->correctionMode, mainui::kAutomaticCorrection);
    EXPECT_EQ(setting->autoHsl, 0);
}

} // namespace
} // namespace pexora::app
