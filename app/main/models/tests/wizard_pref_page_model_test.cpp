// The custom wizard's preferences page: what each film type and scanner type enables, the words
// loaded and stored, a profile that is gone shown as none, the profile chosen through the open
// dialog until the colour library takes one as a monitor profile, and Next without a profile.
#include <gtest/gtest.h>

#include "app/core/util/file_dialogs.h"
#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/models/wizard_pref_page_model.h"

namespace pexora::mainui {
namespace {

namespace film = core::film;
namespace pref = core::pref;

// Both constants name files of the installed system. The profile test needs them there, since a
// path without a file is shown as no profile.
constexpr const char* kMonitorProfile = "/usr/share/color/argyll/ref/sRGB.icm";
constexpr const char* kScannerProfile = "/usr/share/color/argyll/ref/lab2lab.icm";

class WizardPrefPageTest : public testing::WizardSettingFixture {
protected:
    // A neighbour on either side, so that Next and Back have a page to go to: 0 is before, 1 the
    // page under test, 2 after.
    struct OtherPage final : ui::WizardPage {
        int TemplateId() const override { return 0; }
    };

    // The file dialogs are put into the context before the page is built, and the page gets the
    // scanner as well, from which it learns the detected film when the frame says 'Auto'.
    void SetUp() override {
        WizardSettingFixture::SetUp();
        context.setFileDialogs(&dialogs);
        setting = std::make_unique<CWizardSetting>(settingOfModel(10));
        page = std::make_unique<WizardPrefPageModel>(context, *scanner, *setting);
        sheet.AddPage(before);
        sheet.AddPage(*page);
        sheet.AddPage(after);
    }
    std::int32_t& word(core::PrefKey key) { return setting->preferences.Word(key); }
    void open() { sheet.Start(1); }

    core::ScriptedFileDialogs dialogs;
    std::unique_ptr<CWizardSetting> setting;
    std::unique_ptr<WizardPrefPageModel> page;
    OtherPage before, after;
    ui::WizardSheetModel sheet;
};

// Film and scanner type act separately. Automatic exposure goes with colour positive, and the
// colour controls with colour film, extra included. Multi-sampling is missing on type 7 and the
// APS rotation on type 8, whatever the other columns say.
TEST_F(WizardPrefPageTest, WhatTheFilmAndTheScannerTypeEnable) {
    struct Case {
        core::FilmTypeCode type;
        std::int32_t scannerType;
        bool autoExposure, negative, colour, multiSample, apsRotate;
    };
    const Case cases[] = {
        {film::kColourPositive, 6, true, false, true, true, true},
        {film::kColourNegative, 8, false, true, true, true, false},
        {film::kMonoNegative, 7, false, true, false, false, true},
        {film::kMonoExtra, 4, false, true, false, true, true},
        {film::kColourExtra, 4, false, false, true, true, true},
        // 'Auto' is the film the scanner detects, here a monochrome negative.
        {film::kAuto, 6, false, true, false, true, true},
    };
    // The detected monochrome negative stays set for the whole table but counts just for 'Auto'.
    // In the first case colour positive keeps its automatic exposure in spite of it.
    ScannerState state{};
    state.deviceState = DEVICE_STATE_READY;
    state.holderKind = HOLDER_STRIP;
    state.detectedFilmType = FILM_MODE_MONO_NEGATIVE;
    library.setState(state);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << core::FourCCText(c.type) << " on type " << c.scannerType);
        setting->ChosenFrame()->filmType = c.type;
        context.modelConfig.ScannerType = c.scannerType;
        // Each round ends with fields of the page changed by hand. The words are planted again and
        // open() loads the page from them, so colorMatching false from one case does not reach the
        // next.
        word(pref::kColorMatching) = 1;
        word(pref::kUseMonitorProfile) = 0;
        open();
        EXPECT_EQ(page->AutoExposureEnabled(), c.autoExposure);
        EXPECT_EQ(page->NegativeExposureEnabled(), c.negative);
        EXPECT_EQ(page->ColorMatchingEnabled(), c.colour);
        EXPECT_EQ(page->ColourSpaceEnabled(), c.colour);
        EXPECT_EQ(page->MonitorProfileEnabled(), c.colour);
        // The profile button needs three things together: colour film, colour matching checked and
        // the monitor profile checked. Here the third is missing. The lines below add it, then
        // take the second away.
        EXPECT_FALSE(page->ProfileChoiceEnabled());
        EXPECT_EQ(page->MultiSampleEnabled(), c.multiSample);
        EXPECT_EQ(page->ApsRotateEnabled(), c.apsRotate);
        // The fields are plain members, and the Enabled methods work out their answer from them
        // when called, so no notification is needed after a change.
        page->useMonitorProfile = true;
        EXPECT_EQ(page->ProfileChoiceEnabled(), c.colour);
        page->colorMatching = false;
        EXPECT_FALSE(page->ColourSpaceEnabled());
        EXPECT_FALSE(page->ProfileChoiceEnabled());
    }
}

TEST_F(WizardPrefPageTest, WordsLoadedAndStoredAndAGoneProfileShownAsNone) {
    word(pref::kCaptureMode) = 2;
    word(pref::kMultiSample) = 3;
    word(pref::kOutputColourSpace) = 9;
    word(pref::kNegativeExposureManual) = 1;
    // No such file exists, so the page loads an empty path and label in its place.
    setting->preferences.SetMonitorProfilePath("/no/such/monitor.icc");
    open();
    EXPECT_EQ(page->captureMode, 2);
    EXPECT_EQ(page->multiSample, 3);
    EXPECT_EQ(page->colourSpace, 9);
    EXPECT_TRUE(page->negativeManual);
    EXPECT_EQ(page->ProfilePath(), "");
    EXPECT_EQ(page->ProfileLabel(), "");

    page->captureMode = 1;
    page->multiSample = 4;
    page->autoFocus = true;
    page->apsRotate = true;
    page->autoExposurePositive = false;
    // Back stores the fields just as Next does. Until then the edits above live in the page alone.
    sheet.Back();
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    EXPECT_EQ(word(pref::kCaptureMode), 1);
    EXPECT_EQ(word(pref::kMultiSample), 4);
    EXPECT_EQ(word(pref::kAutoFocus), 1);
    EXPECT_EQ(word(pref::kApsRotate180), 1);
    EXPECT_EQ(word(pref::kAutoExposurePositive), 0);
    // The lost path is not kept for later: leaving the page writes the empty one over it.
    EXPECT_EQ(setting->preferences.MonitorProfilePath(), "");
}

TEST_F(WizardPrefPageTest, AProfileIsChosenUntilOneIsAMonitorProfileAndNextWantsOne) {
    word(pref::kColorMatching) = 1;
    word(pref::kUseMonitorProfile) = 1;
    open();
    // With colour matching and the monitor profile both on and no profile chosen, Next is refused
    // with 9119 and the page stays.
    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), 1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9119);
    EXPECT_EQ(messages.shown()[0].text, "ICCプロファイルが読み込まれていません");

    // Cancel at once: nothing changes.
    page->ChooseProfile();
    // No answer was queued, which the scripted dialogs treat as Cancel. This opening still counts
    // as a request.
    EXPECT_EQ(page->ProfilePath(), "");
    // A scanner profile is refused with the scanner's message and the dialog opens again.
    dialogs.answer(kScannerProfile);
    // Answers are used up in the order queued. A single ChooseProfile call takes both, because it
    // asks again after the refusal.
    dialogs.answer(kMonitorProfile);
    page->ChooseProfile();
    EXPECT_EQ(page->ProfilePath(), kMonitorProfile);
    EXPECT_EQ(page->ProfileLabel(), "sRGB");
    // The first message is the 9119 from Next, the second the refusal of the scanner profile.
    // Neither the cancelled dialog nor the accepted profile reports anything.
    EXPECT_EQ(messages.shown().size(), 2u);
    const auto requests = dialogs.requests();
    // One request from the cancelled call and two from the one that was refused and then answered.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].defaultExtension, "ICM");
    EXPECT_EQ(requests[0].filter, "カラーマネジメントプロファイル (*.ICM)|*.ICM|全てのファイル (*.*)|*.*||");

    // The same Next that was refused above now goes through, and it is this step that puts the
    // path into the preferences.
    sheet.Next();
    EXPECT_EQ(sheet.ActiveIndex(), 2);
    EXPECT_EQ(setting->preferences.MonitorProfilePath(), kMonitorProfile);
}

} // namespace
} // namespace pexora::mainui
