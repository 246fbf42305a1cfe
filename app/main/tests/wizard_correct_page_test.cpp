// The custom wizard's image-correction page on a sheet off screen: built from template 3053, the
// modes' radio buttons enabling their controls, Next in the job mode without a job refused, and
// the job button choosing a stored job in the correction-job selection.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/correction/correct_job_store.h"
#include "app/core/correction/correct_param.h"
#include "app/main/correct_job_dialogs.h"
#include "app/main/tests/wizard_page_fixture.h"
#include "app/qt/tests/harness/modal_driver.h"
#include "app/main/wizard/wizard_correct_page.h"

namespace pexora::app {
namespace {

// Drives the correction page with synthetic clicks and reads the outcome from the widgets, the
// sheet's active index and the shared setting. The page is built over the same setting object the
// test holds, so whatever Next stores can be read there directly. The single test is one running
// sequence: the refused Next, the stored job and the final Next each start from the state the
// previous step left.
class WizardCorrectPageWidgetTest : public testing::WizardPageOnSheet {
protected:
    void SetUp() override {
        // An override replaces the inherited set-up, so it has to be called explicitly before the
        // members it prepares are used.
        WizardSettingFixture::SetUp();
        setting = std::make_unique<mainui::CWizardSetting>(settingOfModel(10));
        page = new CWizardCorrectPage(context, *setting);
        showOnSheet(page);
    }

    // On the indicator: a radio button takes clicks only on its indicator and text.
    void choose(int radio) {
        QRadioButton& button = control<QRadioButton>(radio);
        // Without a position, mouseClick aims at the widget's centre, which on a wide button can
        // lie beyond the text. Six pixels in at half height hits the indicator.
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
    // One click toggles the box. The autoHsl of 0 checked at the end shows that this clears it,
    // and that passing through job mode, which disables the box, does not undo the change.
    QTest::mouseClick(&hsl, Qt::LeftButton, {}, QPoint(6, hsl.height() / 2));

    choose(mainui::kWizardCorrectionJobRadio);
    EXPECT_FALSE(hsl.isEnabled());
    EXPECT_TRUE(control<QLabel>(mainui::kWizardJobLabel).isEnabled());
    QTest::mouseClick(sheet.Button(ui::kWizardNextButton), Qt::LeftButton);
    EXPECT_EQ(sheet.Model().ActiveIndex(), 0);
    // ASSERT rather than EXPECT, because the next line indexes the first message.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9212);

    core::CCorrectJobStore jobs(context);
    std::filesystem::create_directories(jobs.CorrectJobFolder());
    ASSERT_TRUE(jobs.WriteCorrectJob("Warm", core::CCorrectParam(context)));
    QPushButton& job = control<QPushButton>(mainui::kWizardJobButton);
    EXPECT_TRUE(job.isEnabled());
    qt::harness::ModalDriver driver;
    // The reaction is registered before the click, since a modal dialog holds the click until it
    // closes. Return accepts without picking a row, and "Warm" is the only job written here.
    driver.When(qt::harness::ModalDriver::Is<CCorrectJobSelectDialog>(),
                [](QWidget& dialog) { qt::harness::PressKey(dialog, Qt::Key_Return); });
    QTest::mouseClick(&job, Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(control<QLabel>(mainui::kWizardJobLabel).text(), "Warm");

    choose(mainui::kWizardAutomaticRadio);
    QTest::mouseClick(sheet.Button(ui::kWizardNextButton), Qt::LeftButton);
    EXPECT_EQ(sheet.Model().ActiveIndex(), 1);
    EXPECT_EQ(setting->correctionMode, mainui::kAutomaticCorrection);
    EXPECT_EQ(setting->autoHsl, 0);
    // The chosen job's name stays in the setting even though the mode stored is automatic.
    EXPECT_EQ(setting->correctionJobName, "Warm");
}

} // namespace
} // namespace pexora::app
