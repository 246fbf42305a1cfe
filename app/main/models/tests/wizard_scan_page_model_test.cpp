// The custom wizard's scan page: the trimming values loaded and stored both ways, the bit depth
// the size panel is told, and Next passing over the Digital ICE/ROC/GEM page, its switches
// cleared, wherever that page has nothing to offer.
#include <gtest/gtest.h>

#include "app/core/prefs/preferences.h"
#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/models/wizard_pages.h"
#include "app/main/models/wizard_scan_page_model.h"

namespace pexora::mainui {
namespace {

namespace film = core::film;
namespace pref = core::pref;

class WizardScanPageTest : public testing::WizardSettingFixture {
protected:
    // The scanner is put into the context before the page is built, as the page's constructor
    // takes the context and the setting but no scanner.
    void SetUp() override {
        WizardSettingFixture::SetUp();
        context.currentScanner = scanner.get();
        setting = std::make_unique<CWizardSetting>(settingOfModel(10));   // colour positive, model 6
        page = std::make_unique<WizardScanPageModel>(context, *setting);
        pages.Build({{kWizardScanPageIndex, page.get()}});
    }
    void open() { sheet.Start(kWizardScanPageIndex); }

    std::unique_ptr<CWizardSetting> setting;
    std::unique_ptr<WizardScanPageModel> page;
    testing::EightPageSheet pages;
    ui::WizardSheetModel& sheet = pages.sheet;
};

// The page works on its own copies of autoTrim and trimSide. They are filled when the page becomes
// active and written to the setting on leaving, in either direction.
TEST_F(WizardScanPageTest, TrimmingIsLoadedAndStoredOnNextAndOnBack) {
    setting->autoTrim = 1;
    setting->trimSide = 1;
    open();
    EXPECT_TRUE(page->autoTrim);
    EXPECT_EQ(page->trimSide, 1);
    EXPECT_TRUE(page->TrimSideEnabled());
    // The very frame of the setting, compared by address, not a copy of it.
    EXPECT_EQ(page->Frame(), setting->ChosenFrame());

    page->trimSide = 0;
    sheet.Next();
    EXPECT_EQ(setting->trimSide, 0);
    EXPECT_EQ(setting->autoTrim, 1);

    // Next has moved the sheet on, so the page is made active again before Back is tried from it.
    sheet.SetActivePage(kWizardScanPageIndex);
    page->autoTrim = false;
    // The side matters only with automatic trimming, and the answer follows the field at once,
    // before anything is stored.
    EXPECT_FALSE(page->TrimSideEnabled());
    sheet.Back();
    EXPECT_EQ(sheet.ActiveIndex(), kWizardPrefPageIndex);
    EXPECT_EQ(setting->autoTrim, 0);
}

// Modes 1 and 2 give 16 bits; the others tried, the out-of-range 3 and -1 among them, fall back to
// 8. The sheet is not started, as DataSizeBits() reads the word itself.
TEST_F(WizardScanPageTest, TheSizePanelIsToldTheCaptureModesBitDepth) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 8}, {1, 16}, {2, 16}, {3, 8}, {-1, 8}};
    for (const auto& [mode, bits] : cases) {
        setting->preferences.Word(pref::kCaptureMode) = mode;
        EXPECT_EQ(page->DataSizeBits(), bits) << mode;
    }
}

TEST_F(WizardScanPageTest, NextPassesOverTheIcePageWhereItHasNothingToOfferAndClearsItsSwitches) {
    struct Case {
        core::FilmTypeCode type;
        std::int32_t scannerType;
        bool applies;
    };
    const Case cases[] = {
        {film::kColourPositive, 4, true},  {film::kColourNegative, 8, true},  {film::kMonoNegative, 4, false},
        {film::kMonoNegative, 8, false},   {film::kColourExtra, 4, false},    {film::kColourExtra, 8, false},
    };
    // ROC runs through both values so that, where the page applies, the test can tell a word left
    // alone from one set to 1.
    for (const Case& c : cases)
        for (std::int32_t roc : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << core::FourCCText(c.type) << " on type " << c.scannerType << " ROC " << roc);
            setting->ChosenFrame()->filmType = c.type;
            context.modelConfig.ScannerType = c.scannerType;
            core::CPreferences& words = setting->preferences;
            words.Word(pref::kRocOn) = roc;
            // GEM and ICE are set again in each round, since a round whose film has no use for the
            // page leaves them at 0.
            words.Word(pref::kGemOn) = 1;
            words.Word(pref::kIceOn) = 1;
            open();
            sheet.Next();
            // For a monochrome negative on type 4 with ROC 1, Next ends on the exposure page and
            // ROC, GEM and ICE all read 0. For colour positive on the same type it stops at the
            // ICE page and the three words stay as planted.
            EXPECT_EQ(sheet.ActiveIndex(), c.applies ? kWizardIcePageIndex : kWizardExposurePageIndex);
            const std::int32_t kept = c.applies ? 1 : 0;
            EXPECT_EQ(words.Word(pref::kRocOn), c.applies ? roc : 0);
            EXPECT_EQ(words.Word(pref::kGemOn), kept);
            EXPECT_EQ(words.Word(pref::kIceOn), kept);
        }
}

} // namespace
} // namespace pexora::mainui
