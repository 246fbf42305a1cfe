// The custom wizard's exposure page: sliders and boxes of master, red, green and blue agreeing,
// the boxes read and clamped when one is left,
// red, green and blue held at 0 on film without colour, reset, and Back passing over the Digital
// ICE/ROC/GEM page where it has nothing to offer.
#include <gtest/gtest.h>

#include <array>

#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/models/wizard_exposure_page_model.h"
#include "app/main/models/wizard_pages.h"

namespace pexora::mainui {
namespace {

namespace film = core::film;

// One exposure page works on a setting with known values. The page takes them when the sheet opens
// it and writes them back on Next, so a test changes the film before open() and reads the setting
// only after Next.
class WizardExposurePageTest : public testing::WizardSettingFixture {
protected:
    void SetUp() override {
        WizardSettingFixture::SetUp();
        context.currentScanner = scanner.get();
        setting = std::make_unique<CWizardSetting>(settingOfModel(10));   // colour positive, model 6
        // In order these are red, green, blue and master, then two flags. All four values differ,
        // so a mixed-up channel would show.
        setting->exposure = {0.5, -1.0, 1.5, -2.0, 1, 1};
        page = std::make_unique<WizardExposurePageModel>(context, *setting);
        pages.Build({{kWizardExposurePageIndex, page.get()}});
    }
    void open() { sheet.Start(kWizardExposurePageIndex); }

    std::unique_ptr<CWizardSetting> setting;
    std::unique_ptr<WizardExposurePageModel> page;
    testing::EightPageSheet pages;
    ui::WizardSheetModel& sheet = pages.sheet;
};

TEST_F(WizardExposurePageTest, SlidersAndBoxesAgreeAndBoxesAreClampedWhenLeft) {
    open();
    EXPECT_EQ(page->BoxText(kExposureMaster), "-2.0");
    // The slider counts in tenths, so -2.0 stands at -20 and 1.5 at 15.
    EXPECT_EQ(page->SliderPosition(kExposureMaster), -20);
    EXPECT_EQ(page->BoxText(kExposureRed), "0.5");
    EXPECT_EQ(page->SliderPosition(kExposureBlue), 15);

    page->SliderMoved(kExposureGreen, 7);
    EXPECT_EQ(page->BoxText(kExposureGreen), "0.7");
    EXPECT_EQ(page->SliderPosition(kExposureGreen), 7);

    struct Case {
        const char* typed;
        const char* shown;
        std::int32_t position;
    };
    // Values are held to -2.0..2.0 in steps of a tenth: "5" becomes 2.0 and "+1.25" becomes 1.2.
    // Text without a number counts as 0, while a leading blank and trailing letters around a
    // number are passed over.
    const Case cases[] = {
        {"0.3", "0.3", 3},   {"-0.7", "-0.7", -7}, {"+1.25", "1.2", 12}, {"5", "2.0", 20},
        {"-9.9", "-2.0", -20}, {"abc", "0.0", 0},  {"", "0.0", 0},      {" 1.9x", "1.9", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        page->SetBoxText(kExposureRed, c.typed);
        // The typed text is read and clamped only now; box and slider are compared after this
        // call.
        page->BoxLeft();
        EXPECT_EQ(page->BoxText(kExposureRed), c.shown);
        EXPECT_EQ(page->SliderPosition(kExposureRed), c.position);
    }

    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), kWizardCorrectPageIndex);
    // Red holds the last case's 1.9 and green the 0.7 set by the slider, so values from boxes and
    // from sliders both reach the setting.
    EXPECT_DOUBLE_EQ(setting->exposure.red, 1.9);
    EXPECT_DOUBLE_EQ(setting->exposure.green, 0.7);
    EXPECT_EQ(setting->exposure.flag1, 1);   // the flags stay as they were

    sheet.Back();
    // The reset covers the master as well, which had kept its -2.0 until now.
    page->Reset();
    for (int channel = 0; channel < kWizardExposureChannels; ++channel) EXPECT_EQ(page->BoxText(channel), "0.0");
}

TEST_F(WizardExposurePageTest, FilmWithoutColourHasOnlyTheMaster) {
    // The film is changed before the page opens, so the stored 0.5, -1.0 and 1.5 for the colours
    // already appear as 0.0.
    setting->ChosenFrame()->filmType = film::kMonoNegative;
    open();
    EXPECT_TRUE(page->ChannelEnabled(kExposureMaster));
    for (int channel : {kExposureRed, kExposureGreen, kExposureBlue}) {
        EXPECT_FALSE(page->ChannelEnabled(channel));
        EXPECT_EQ(page->BoxText(channel), "0.0");
    }
    // Edits that reach a disabled channel anyway, by slider or by box, must not take effect.
    page->SliderMoved(kExposureRed, 10);
    page->SetBoxText(kExposureBlue, "1.0");
    page->BoxLeft();
    EXPECT_EQ(page->BoxText(kExposureBlue), "0.0");
    EXPECT_EQ(page->BoxText(kExposureMaster), "-2.0");
    sheet.Next();
    // Next writes the held zeros over the 0.5 and 1.5 the setting had; only the master keeps its
    // value.
    EXPECT_EQ(setting->exposure.red, 0);
    EXPECT_EQ(setting->exposure.blue, 0);
    EXPECT_EQ(setting->exposure.master, -2.0);
}

TEST_F(WizardExposurePageTest, BackPassesOverTheIcePageWhereItHasNothingToOffer) {
    struct Case {
        core::FilmTypeCode type;
        std::int32_t scannerType;
        int landsOn;
    };
    // The film type alone decides here: colour negative and positive stop at the ICE page, while
    // monochrome and extra film go on to the scan page on both scanner types.
    const Case cases[] = {
        {film::kColourPositive, 4, kWizardIcePageIndex}, {film::kColourNegative, 8, kWizardIcePageIndex},
        {film::kMonoNegative, 4, kWizardScanPageIndex},  {film::kMonoNegative, 8, kWizardScanPageIndex},
        {film::kColourExtra, 4, kWizardScanPageIndex},   {film::kColourExtra, 8, kWizardScanPageIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << core::FourCCText(c.type) << " on type " << c.scannerType);
        setting->ChosenFrame()->filmType = c.type;
        context.modelConfig.ScannerType = c.scannerType;
        open();
        sheet.Back();
        EXPECT_EQ(sheet.ActiveIndex(), c.landsOn);
    }
}

} // namespace
} // namespace pexora::mainui
