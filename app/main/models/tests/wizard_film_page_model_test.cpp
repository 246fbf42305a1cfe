// The custom wizard's film page on the model-4 and model-8 tables: the format and film-type names,
// what a format change brings along, the holder and the frame boxes enabled as the scanner type,
// the format and the choice of frames allow, the slide feeder refused, and Next without a frame.
#include <gtest/gtest.h>

#include "app/core/model/model_tables.h"
#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/main/models/wizard_film_page_model.h"

namespace pexora::mainui {
namespace {

namespace film = core::film;

// The page under test stands between two plain pages, so Back and Next each have somewhere to go
// and a refused step shows as an index still at 1. Every format has its own frame in the setting,
// and the page shows and edits the frame of the chosen format.
class WizardFilmPageTest : public testing::WizardSettingFixture {
protected:
    struct OtherPage final : ui::WizardPage {
        int TemplateId() const override { return 0; }
    };

    // The page second of three on a model's tables, its setting on the format at that position.
    void openOn(std::int32_t modelType, std::int32_t position) {
        useModel(modelType);
        // The setting is made after the model's tables are loaded, and its format is placed before
        // the sheet opens the page.
        setting = std::make_unique<CWizardSetting>(settingOfModel(10));
        setting->formatIndex = position;
        page = std::make_unique<WizardFilmPageModel>(context, *scanner, *setting);
        sheet = std::make_unique<ui::WizardSheetModel>();
        sheet->AddPage(before);
        sheet->AddPage(*page);
        sheet->AddPage(after);
        sheet->Start(1);
    }
    // A format's position depends on the model's table, so the tests look it up by code. The
    // result is -1 when the model does not have the format.
    std::int32_t positionOf(core::FilmFormatCode format) const {
        for (std::int32_t p = 0; p < context.modelConfig.formatCount; ++p)
            if (core::GetFilmFormatCode(context.modelConfig, p) == format) return p;
        return -1;
    }

    std::unique_ptr<CWizardSetting> setting;
    std::unique_ptr<WizardFilmPageModel> page;
    std::unique_ptr<ui::WizardSheetModel> sheet;
    OtherPage before, after;
};

TEST_F(WizardFilmPageTest, NamesAndAFormatChangeBringsThatFormatsFrame) {
    openOn(4, 0);
    EXPECT_EQ(page->FormatNames(), (std::vector<std::string>{"35mm", "APS", "ブローニー(6ｘ4.5)", "ブローニー(6x6)",
                                                             "ブローニー(6x7)", "ブローニー(6x8)", "ブローニー(6x9)",
                                                             "スライドフィーダー", "マルチフォーマット35mm",
                                                             "マルチフォーマット6x9"}));
    EXPECT_EQ(page->FilmTypeNames(), (std::vector<std::string>{"カラーネガ", "カラーポジ", "白黒ネガ", "白黒ポジ"}));
    // The entry counts within the current format's list: colour negative is 0, colour positive 1,
    // monochrome negative 2.
    EXPECT_EQ(page->FilmTypeEntry(), 1);   // 'CPos'

    const std::int32_t b645 = positionOf(film::kB645);
    // This frame gets glass and film values unlike those of the 35 mm frame, so the page can show
    // them only by switching to the frame of the new format.
    setting->Frame(b645)->SetFilm(film::kB645, 1, film::kMonoNegative);
    page->SelectFormat(b645);
    EXPECT_EQ(setting->formatIndex, b645);
    EXPECT_EQ(page->HolderIndex(), 1);
    EXPECT_EQ(page->FilmTypeEntry(), 2);   // 'MNeg'
    page->SelectFormat(positionOf(film::kAps));
    EXPECT_EQ(page->FilmTypeNames().front(), "自動選択");
    EXPECT_EQ(page->FilmTypeEntry(), 2);   // 'CPos' after 'Auto' and 'CNeg'

    // A film type chosen is stored in the format's frame at once.
    page->SelectFilmType(3);
    // Entry 3 is monochrome negative here because automatic choice takes position 0 for APS; in
    // the 35 mm list the same entry would be monochrome positive.
    EXPECT_EQ(setting->ChosenFrame()->filmType, film::kMonoNegative);
    EXPECT_EQ(setting->ChosenFrame()->filmFormat, film::kAps);
}

TEST_F(WizardFilmPageTest, HolderAndFrameBoxesEnabledAsScannerFormatAndChoiceAllow) {
    struct Case {
        std::int32_t modelType;
        core::FilmFormatCode format;
        bool selectedOnly;
        bool holder;
        std::int32_t lastFrameBox;   // boxes 1..this enabled
    };
    // The holder can be chosen only for the two roll-film formats on model 8; model 4 refuses it
    // even for 6x4.5. Frame boxes need both a strip format and the choice of single frames: 6 for
    // 35 mm and 40 for APS.
    const Case cases[] = {
        {4, film::k35mm, true, false, 6},  {4, film::kAps, true, false, 40}, {4, film::kAps, false, false, 0},
        {4, film::kB645, true, false, 0},  {8, film::kB645, true, true, 0},  {8, film::kB690, false, true, 0},
        {8, film::k35mm, true, false, 6},  {8, film::kUniA, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.modelType << " " << core::FourCCText(c.format)
                                          << (c.selectedOnly ? " selected" : " all"));
        // Page, setting and sheet are all rebuilt, so no choice carries over from the case before.
        openOn(c.modelType, 0);
        page->SelectFormat(positionOf(c.format));
        page->SetSelectedFramesOnly(c.selectedOnly);
        EXPECT_EQ(page->HolderEnabled(), c.holder);
        // All forty numbers are tried, so the last enabled box and the first disabled one are both
        // checked.
        for (std::int32_t number = 1; number <= 40; ++number)
            EXPECT_EQ(page->FrameEnabled(number), number <= c.lastFrameBox) << number;
    }
}

TEST_F(WizardFilmPageTest, TheSlideFeederIsRefusedUntilAnotherFormatIsChosen) {
    openOn(4, 0);
    page->SelectFormat(positionOf(film::kSlideFeeder));
    page->SelectFilmType(0);
    // Choosing the format and then a film type bring one message between them.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9232);
    EXPECT_EQ(messages.shown()[0].text, "カスタムウイザードではスライドフィーダを使用することはできません");
    sheet->Next();
    sheet->Back();
    // Back is refused as well as Next, and each adds a message, which makes three.
    EXPECT_EQ(sheet->ActiveIndex(), 1);
    EXPECT_EQ(messages.shown().size(), 3u);
    page->SelectFormat(positionOf(film::kB645));
    sheet->Next();
    EXPECT_EQ(sheet->ActiveIndex(), 2);
}

TEST_F(WizardFilmPageTest, ChosenFramesMustBeOnAStripAndAtLeastOne) {
    openOn(4, 0);
    // Boxes are numbered from 1, while the setting's array counts from 0.
    ASSERT_TRUE(page->FrameChecked(2) && page->FrameChecked(4));   // as the main window chose them
    page->SetFrameChecked(2, false);
    page->SetFrameChecked(4, false);
    page->SetSelectedFramesOnly(true);
    sheet->Next();   // 35 mm, nothing checked
    EXPECT_EQ(sheet->ActiveIndex(), 1);
    page->SetFrameChecked(2, true);
    page->SelectFormat(positionOf(film::kB645));
    sheet->Next();   // checked, but no strip
    EXPECT_EQ(sheet->ActiveIndex(), 1);
    // A format without frame boxes is refused with the same message as a strip with nothing
    // checked.
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[1].stringId, 9213);
    EXPECT_EQ(messages.shown()[1].text, "コマが選択されていません");

    // APS offers forty boxes, so number 40 can be chosen. Box 2 is still checked from before, as
    // changing the format does not clear the boxes.
    page->SelectFormat(positionOf(film::kAps));
    page->SetFrameChecked(40, true);
    page->SelectHolder(1);
    sheet->Next();
    EXPECT_EQ(sheet->ActiveIndex(), 2);
    EXPECT_EQ(setting->selectedFramesOnly, 1);
    // Boxes 2 and 40 arrive at positions 1 and 39, and the unchecked box 4 must have been written
    // back as 0.
    for (std::int32_t i = 0; i < 40; ++i) EXPECT_EQ(setting->frameChecked[static_cast<std::size_t>(i)], i == 1 || i == 39 ? 1 : 0) << i;
    // The holder chosen as entry 1 is stored in the APS frame as its glass value.
    EXPECT_EQ(setting->ChosenFrame()->glass, 1);
    EXPECT_EQ(setting->ChosenFrame()->filmFormat, film::kAps);

    // Every frame: no box needed.
    sheet->Back();
    page->SetSelectedFramesOnly(false);
    page->SelectFormat(positionOf(film::kB645));
    // The same format was refused above; it passes now because single frames are no longer asked
    // for.
    sheet->Next();
    EXPECT_EQ(sheet->ActiveIndex(), 2);
    EXPECT_EQ(setting->selectedFramesOnly, 0);
}

} // namespace
} // namespace pexora::mainui
