// The custom wizard's film page on a sheet off screen, model 8: built from template 3049 with its
// 40 frame boxes; "選択" by the keyboard enables boxes 1-6 of a 35 mm strip; a medium format
// enables the holder and no frame box; Next stores what the boxes show.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/tests/wizard_page_fixture.h"
#include "app/main/wizard/wizard_film_page.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/wizard/tests/example_pages.h"

namespace pexora::app {
namespace {

namespace film = core::film;

class WizardFilmPageWidgetTest : public testing::WizardPageOnSheet {
protected:
    void SetUp() override {
        WizardSettingFixture::SetUp();
        useModel(8);
        setting = std::make_unique<mainui::CWizardSetting>(settingOfModel(10));
        setting->formatIndex = 0;   // 35 mm
        page = new CWizardFilmPage(context, *scanner, *setting);
        showOnSheet(page);
    }
    QCheckBox& frameBox(int number) { return control<QCheckBox>(mainui::kWizardFirstFrameCheck + number - 1); }

    CWizardFilmPage* page = nullptr;
};

TEST_F(WizardFilmPageWidgetTest, FrameBoxesFollowTheChoiceAndTheFormat) {
    QComboBox& format = control<QComboBox>(mainui::kWizardFormatCombo);
    EXPECT_EQ(format.count(), context.modelConfig.formatCount);
    EXPECT_EQ(format.currentText(), "35mm");
    EXPECT_FALSE(control<QComboBox>(mainui::kWizardHolderCombo).isEnabled());
    EXPECT_TRUE(frameBox(2).isChecked());
    EXPECT_FALSE(frameBox(2).isEnabled());   // every frame

    QRadioButton& selected = control<QRadioButton>(mainui::kWizardSelectedFramesRadio);
    selected.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&selected, Qt::Key_Space);
    ASSERT_TRUE(selected.isChecked());
    for (int number = 1; number <= 40; ++number) EXPECT_EQ(frameBox(number).isEnabled(), number <= 6) << number;
    QTest::mouseClick(&frameBox(6), Qt::LeftButton);
    QTest::mouseClick(&frameBox(2), Qt::LeftButton);

    // A medium format: the holder can be chosen, no frame box.
    format.setCurrentIndex(1);
    emit format.activated(1);
    EXPECT_TRUE(control<QComboBox>(mainui::kWizardHolderCombo).isEnabled());
    EXPECT_FALSE(frameBox(1).isEnabled());
    format.setCurrentIndex(0);
    emit format.activated(0);

    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.Model().ActiveIndex(), 1);
    EXPECT_EQ(setting->selectedFramesOnly, 1);
    EXPECT_EQ(setting->frameChecked[1], 0);
    EXPECT_EQ(setting->frameChecked[3], 1);
    EXPECT_EQ(setting->frameChecked[5], 1);
    EXPECT_EQ(setting->ChosenFrame()->filmFormat, film::k35mm);
}

} // namespace
} // namespace pexora::app
