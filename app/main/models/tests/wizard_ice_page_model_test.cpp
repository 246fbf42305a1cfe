// The custom wizard's Digital ICE/ROC/GEM page: when it applies, its switches as the model and the
// capture mode allow them, the GEM level kept in step between slider, box and preference word,
// a level outside 0-100 refused, and Next passing over the exposure page while ROC is on.
#include <gtest/gtest.h>

#include <array>

#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/models/wizard_ice_page_model.h"
#include "app/main/models/wizard_pages.h"

namespace pexora::mainui {
namespace {

namespace film = core::film;
namespace pref = core::pref;

// The page in its place among eight.
class WizardIcePageTest : public testing::WizardSettingFixture {
protected:
    // The base SetUp comes first because settingOfModel makes its frames from the scanner and the
    // model tables prepared there. The page is handed the setting by reference, so the tests
    // change words and frames through the setting after the page is built.
    void SetUp() override {
        WizardSettingFixture::SetUp();
        setting = std::make_unique<CWizardSetting>(settingOfModel(10));
        page = std::make_unique<WizardIcePageModel>(context, *setting);
        pages.Build({{kWizardIcePageIndex, page.get()}});
        context.modelConfig.iceAvailable = 1;
    }
    // Gives a reference into the setting, so a test both plants a value and reads back what the
    // page stored. Values the page loads must be planted before open().
    std::int32_t& word(core::PrefKey key) { return setting->preferences.Word(key); }
    void open() { sheet.Start(kWizardIcePageIndex); }

    std::unique_ptr<CWizardSetting> setting;
    std::unique_ptr<WizardIcePageModel> page;
    testing::EightPageSheet pages;
    // Bound to the sheet inside pages. Members are initialised in the order they are declared, so
    // this one has to stay below pages.
    ui::WizardSheetModel& sheet = pages.sheet;
};

// Asks IcePageApplies directly, with no sheet started. Colour positive passes on types 4 and 6 but
// not on 7, colour negative passes on 8 but not on 3. Types 4 and 8 also appear with monochrome
// and extra film, so there it is the film alone that turns the page down.
TEST_F(WizardIcePageTest, AppliesToColourFilmOtherThanExtraOffScannerTypesSevenAndThree) {
    struct Case {
        core::FilmTypeCode type;
        std::int32_t scannerType;
        bool applies;
    };
    const Case cases[] = {
        {film::kColourPositive, 4, true}, {film::kColourNegative, 8, true}, {film::kColourPositive, 6, true},
        {film::kColourPositive, 7, false}, {film::kColourNegative, 3, false}, {film::kMonoNegative, 4, false},
        {film::kMonoPositive, 8, false},  {film::kColourExtra, 4, false},   {film::kColourExtra, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << core::FourCCText(c.type) << " on scanner type " << c.scannerType);
        setting->ChosenFrame()->filmType = c.type;
        context.modelConfig.ScannerType = c.scannerType;
        EXPECT_EQ(IcePageApplies(context, *setting), c.applies);
    }
}

TEST_F(WizardIcePageTest, SwitchesAndTheGemLevelAsTheModelAndCaptureModeAllow) {
    word(pref::kIceOn) = 1;
    word(pref::kRocOn) = 1;
    word(pref::kGemOn) = 0;
    word(pref::kGemLevel) = 42;
    word(pref::kCaptureMode) = 2;
    open();
    EXPECT_TRUE(page->Ice());
    EXPECT_TRUE(page->IceEnabled());
    // Linear capture: ROC cannot be chosen but keeps its check; the run clears it.
    EXPECT_TRUE(page->Roc());
    EXPECT_FALSE(page->RocEnabled());
    EXPECT_FALSE(page->Gem());
    EXPECT_EQ(page->SliderPosition(), 42);
    EXPECT_EQ(page->LevelText(), "42");

    // Slider and box follow each other: a move to 17 rewrites the text, and a typed 73 is on the
    // slider once LevelBoxLeft has run.
    page->SliderMoved(17);
    EXPECT_EQ(page->LevelText(), "17");
    page->SetLevelText("73");
    page->LevelBoxLeft();
    EXPECT_EQ(page->SliderPosition(), 73);
    page->SetGem(true);
    // The setter works although RocEnabled() is false in linear capture. Being disabled is a
    // matter of what the dialog offers, and the cleared check is stored like the others.
    page->SetRoc(false);
    sheet.Next();
    EXPECT_EQ(word(pref::kGemLevel), 73);
    EXPECT_EQ(word(pref::kGemOn), 1);
    EXPECT_EQ(word(pref::kRocOn), 0);
    EXPECT_EQ(word(pref::kIceOn), 1);

    // A model without ICE: unchecked, and stored so.
    context.modelConfig.iceAvailable = 0;
    // The word still holds 1 from the first half. Starting the sheet again makes the page take up
    // iceAvailable 0, and the Back further down writes that 0 over the stored 1.
    open();
    EXPECT_FALSE(page->Ice());
    EXPECT_FALSE(page->IceEnabled());
    // Changed while the page is open and seen at once: RocEnabled() looks at the capture mode when
    // it is called and keeps no copy from activation.
    word(pref::kCaptureMode) = 1;
    EXPECT_TRUE(page->RocEnabled());
    sheet.Back();
    EXPECT_EQ(word(pref::kIceOn), 0);
    EXPECT_EQ(sheet.ActiveIndex(), kWizardScanPageIndex);
}

TEST_F(WizardIcePageTest, ALevelThatIsNoneOf0To100KeepsThePage) {
    word(pref::kGemLevel) = 30;
    struct Case {
        const char* text;
        int message;
        const char* shown;
    };
    // Two kinds of refusal. "101" and "-1" are whole numbers outside the range and give 61011.
    // "5x" and the empty text are no whole numbers and give 61010; the leading 5 is not taken for
    // a level.
    const Case cases[] = {
        {"101", 61011, "0 から 100 までの整数を入力してください。"},
        {"-1", 61011, "0 から 100 までの整数を入力してください。"},
        {"5x", 61010, "整数を入力してください。"},
        {"", 61010, "整数を入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The recorded messages pile up over the cases, two for each, so before is 0, 2, 4 and 6
        // and the new ones are found relative to it.
        const std::size_t before = messages.shown().size();
        open();
        page->SetLevelText(c.text);
        page->LevelBoxLeft();
        EXPECT_EQ(page->SliderPosition(), 30);   // the slider shows only levels
        sheet.Next();
        EXPECT_EQ(sheet.ActiveIndex(), kWizardIcePageIndex);
        sheet.Back();
        EXPECT_EQ(sheet.ActiveIndex(), kWizardIcePageIndex);
        const auto shown = messages.shown();
        // One message for the refused Next and one for the refused Back. Leaving the box with a
        // bad text adds none of its own.
        ASSERT_EQ(shown.size(), before + 2);
        EXPECT_EQ(shown[before].stringId, c.message);
        EXPECT_EQ(shown[before].text, c.shown);
        EXPECT_EQ(word(pref::kGemLevel), 30);
    }
}

TEST_F(WizardIcePageTest, NextWithRocOnPassesOverTheExposurePage) {
    for (const bool roc : {false, true}) {
        SCOPED_TRACE(roc);
        // Sets the activation counters back to 0 between the rounds. The elements are assigned in
        // place, so the pages the sheet was given keep their addresses.
        pages.standIns = {};
        word(pref::kRocOn) = roc ? 1 : 0;
        open();
        sheet.Next();
        EXPECT_EQ(sheet.ActiveIndex(), roc ? kWizardCorrectPageIndex : kWizardExposurePageIndex);
        // The count is 1 in both rounds. With ROC on, the exposure page is still made active once
        // before the correction page takes over, so its OnSetActive runs even when the user never
        // stays on it.
        EXPECT_EQ(pages.standIns[kWizardExposurePageIndex].activations, 1);
    }
}

} // namespace
} // namespace pexora::mainui
