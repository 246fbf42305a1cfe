// The custom wizard's image-correction page, and the steps between the Digital ICE/ROC/GEM, the
// exposure and the correction pages both ways, over colour, monochrome and 'CExt' film, ROC on
// and off, scanner types 4 and 8.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "app/core/correction/correct_job_store.h"
#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/models/wizard_correct_page_model.h"
#include "app/main/models/wizard_exposure_page_model.h"
#include "app/main/models/wizard_ice_page_model.h"
#include "app/main/models/wizard_pages.h"

namespace pexora::mainui {
namespace {

namespace film = core::film;
namespace pref = core::pref;

// The three page models work on one shared setting and sit at their own places in one sheet. A
// test fills the setting, opens a page with Start, changes the page, and moves with Next or Back.
// Values chosen on the correction page reach the setting only when Next accepts them.
class WizardCorrectPageTest : public testing::WizardSettingFixture {
protected:
    void SetUp() override {
        WizardSettingFixture::SetUp();
        context.currentScanner = scanner.get();
        setting = std::make_unique<CWizardSetting>(settingOfModel(10));
        ice = std::make_unique<WizardIcePageModel>(context, *setting);
        exposure = std::make_unique<WizardExposurePageModel>(context, *setting);
        page = std::make_unique<WizardCorrectPageModel>(context, *setting);
        pages.Build({{kWizardIcePageIndex, ice.get()}, {kWizardExposurePageIndex, exposure.get()}, {kWizardCorrectPageIndex, page.get()}});
    }

    std::unique_ptr<CWizardSetting> setting;
    std::unique_ptr<WizardIcePageModel> ice;
    std::unique_ptr<WizardExposurePageModel> exposure;
    std::unique_ptr<WizardCorrectPageModel> page;
    // Declared after the page models whose plain pointers it was given, so it is destroyed before
    // them.
    testing::EightPageSheet pages;
    ui::WizardSheetModel& sheet = pages.sheet;
};

TEST_F(WizardCorrectPageTest, ModesTheirSwitchesAndTheJob) {
    core::CCorrectJobStore jobs(context);
    std::filesystem::create_directories(jobs.CorrectJobFolder());
    // The stored job must exist before the page opens, because opening it drops the name of a job
    // that cannot be found.
    ASSERT_TRUE(jobs.WriteCorrectJob("夕焼け", core::CCorrectParam{}));
    setting->correctionMode = kCorrectionJob;
    setting->correctionJobName = "夕焼け";
    // Set to 1 so that the 0 expected after leaving in automatic mode is a visible change.
    setting->autoReserved = 1;
    sheet.Start(kWizardCorrectPageIndex);
    EXPECT_EQ(page->JobLabel(), "夕焼け");
    EXPECT_TRUE(page->JobEnabled());
    EXPECT_FALSE(page->AutomaticEnabled());

    // This changes the page alone; the setting still holds the job mode until Next.
    page->mode = kAutomaticCorrection;
    EXPECT_TRUE(page->AutoHslEnabled());
    // The page reads the film type at the moment it is asked, so the switch goes off without
    // opening the page again.
    setting->ChosenFrame()->filmType = film::kMonoNegative;
    EXPECT_FALSE(page->AutoHslEnabled());
    page->autoColorBalance = false;
    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), kWizardFinishPageIndex);
    EXPECT_EQ(setting->correctionMode, kAutomaticCorrection);
    EXPECT_EQ(setting->autoColorBalance, 0);
    EXPECT_EQ(setting->autoReserved, 0);

    // A job that is gone is forgotten, and the job mode then wants one.
    ASSERT_TRUE(jobs.DeleteCorrectJob("夕焼け"));
    setting->correctionMode = kCorrectionJob;
    // The page must be opened again, since the stored name is checked against the job folder at
    // that point.
    sheet.Start(kWizardCorrectPageIndex);
    EXPECT_EQ(page->JobName(), "");
    // The label shows a placeholder while the name itself stays empty, so a check for a missing
    // job must use the name.
    EXPECT_EQ(page->JobLabel(), "未設定");
    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), kWizardCorrectPageIndex);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9212);
    EXPECT_EQ(messages.shown()[0].text, "画像補正ジョブが選択されていません");
    // No job of this name is written in this test: Next asks only that a name is set and does not
    // look for the stored job.
    page->SetJobName("夜景");
    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), kWizardFinishPageIndex);
    EXPECT_EQ(setting->correctionJobName, "夜景");
}

TEST_F(WizardCorrectPageTest, StepsAroundTheIceAndExposurePagesBothWays) {
    struct Case {
        core::FilmTypeCode type;
        bool roc;
        std::int32_t scannerType;
        // The page index each step should land on; -1 leaves out the step from the ICE page.
        int nextFromIce, backFromExposure, backFromCorrection;
    };
    constexpr int kScan = kWizardScanPageIndex, kIce = kWizardIcePageIndex, kExposure = kWizardExposurePageIndex,
                  kCorrect = kWizardCorrectPageIndex;
    // For colour positive film, ROC makes the sheet pass over the exposure page in both directions
    // between ICE and correction. Back from the exposure page itself still leads to ICE. The
    // results are the same on scanner types 4 and 8.
    const Case cases[] = {
        {film::kColourPositive, false, 4, kExposure, kIce, kExposure},
        {film::kColourPositive, true, 4, kCorrect, kIce, kIce},
        {film::kColourPositive, false, 8, kExposure, kIce, kExposure},
        {film::kColourPositive, true, 8, kCorrect, kIce, kIce},
        // Without the ICE page ROC is cleared on the way (by the scan page); a stale word does
        // not make the correction page pass over the exposure page.
        {film::kMonoNegative, false, 4, -1, kScan, kExposure},
        {film::kMonoNegative, true, 4, -1, kScan, kExposure},
        {film::kMonoNegative, true, 8, -1, kScan, kExposure},
        {film::kColourExtra, false, 8, -1, kScan, kExposure},
        {film::kColourExtra, true, 4, -1, kScan, kExposure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << core::FourCCText(c.type) << (c.roc ? " ROC" : "") << " on type "
                                          << c.scannerType);
        setting->ChosenFrame()->filmType = c.type;
        setting->preferences.Word(pref::kRocOn) = c.roc ? 1 : 0;
        // Held at 0 so that the cases differ only in film type, ROC and scanner type. All of these
        // are written every round because the setting is shared by the whole loop.
        setting->preferences.Word(pref::kCaptureMode) = 0;
        context.modelConfig.ScannerType = c.scannerType;
        if (c.nextFromIce >= 0) {
            sheet.Start(kIce);
            sheet.Next();
            EXPECT_EQ(sheet.ActiveIndex(), c.nextFromIce);
        }
        // Each step starts from a page opened directly, so its result does not depend on where the
        // step before ended.
        sheet.Start(kExposure);
        sheet.Back();
        EXPECT_EQ(sheet.ActiveIndex(), c.backFromExposure);
        sheet.Start(kCorrect);
        sheet.Back();
        EXPECT_EQ(sheet.ActiveIndex(), c.backFromCorrection);
    }
}

} // namespace
} // namespace pexora::mainui
