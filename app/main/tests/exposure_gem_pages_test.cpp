// The exposure and Digital GEM tabs off screen over the frames of a six-frame strip: the boxes
// taken on Enter and on leaving, sliders moved by the keyboard, monochrome film, reset, apply to
// every frame, the simulation's keep-cache flag around the preview; the GEM level in slider, box
// and preference word, and the "Showall" word kept while the page is hidden.
#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/main/ev_setting_dialogs.h"
#include "app/main/models/ev_settings.h"
#include "app/main/pages/exposure_page.h"
#include "app/main/pages/gem_page.h"
#include "app/main/tests/scripted_main_window.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {
namespace {

using namespace mainui;
namespace film = core::film;

// Sends keys and button clicks to a page on show and compares its boxes and sliders with what
// reached the current frame or the preference words. The fixture puts a scripted program in a
// temporary folder and makes index 2 of a six-frame list current. Pages are shown and active
// before keys are sent, because leaving and entering a box depends on real focus changes. The
// exposure tests then call Reload to fill the page from the frame. Exposure sliders count in
// tenths, so 13 there is 1.3 in the box and the frame.
class PagesTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Built after folder, whose path it needs, and destroyed before it, so the directory outlives
    // the program set up inside it.
    testing::ScriptedMainWindowSetup setup{folder.path().toStdString()};
    core::CoreContext& context = setup.context;

    void SetUp() override {
        context.frames().Init(*setup.scanner, nullptr);
        useFilm(film::k35mm, film::kColourNegative);
    }
    void TearDown() override { context.frames().Free(); }
    // The list is rebuilt before a frame is picked from it; index 2 is the third of the six
    // frames.
    void useFilm(core::FilmFormatCode format, core::FilmTypeCode type) {
        context.SetCurrentFilm(format, film::kWithoutGlass, type);
        context.frames().RebuildFrameList(format, film::kWithoutGlass, type, 6);
        context.frames().SetCurrentFrame(format, 2);
    }
    // Asks the store on each call, so it still gives the current frame after useFilm has rebuilt
    // the list.
    core::CFilmFrame& frame() { return *context.frames().GetCurrentFrame(); }
    template <class Page>
    void show(Page& page) {
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    template <class Widget = QWidget>
    static Widget* control(const QWidget& page, int id) {
        return qt::Control<Widget>(page, id);
    }
    // Moving the focus here makes the box that had it count as left, and selecting the old text
    // lets the typed text replace it. No Enter is sent, so an exposure value typed here is still
    // pending on return.
    static void type(QLineEdit* box, const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }
};

TEST_F(PagesTest, ExposureBoxesAreTakenOnEnterAndOnLeavingAndGoToTheFrame) {
    CExposurePage page(context, nullptr);
    show(page);
    page.Reload();
    auto* red = control<QLineEdit>(page, kExposureRedBox);
    auto* master = control<QLineEdit>(page, kExposureMasterBox);
    type(red, "1.37");
    type(master, "-0.25");      // red was left: taken
    EXPECT_DOUBLE_EQ(frame().GetExposure().red, 1.3);
    // The master box still has the focus and has seen no Enter, so its -0.25 has not reached the
    // frame.
    EXPECT_EQ(frame().GetExposure().master, 0.0);
    QTest::keyClick(master, Qt::Key_Return);
    // Digits past the first decimal are cut off towards zero, not rounded: 1.37 gives 1.3 and
    // -0.25 gives -0.2.
    EXPECT_DOUBLE_EQ(frame().GetExposure().master, -0.2);
    EXPECT_EQ(red->text(), "1.3");
    EXPECT_EQ(control<QSlider>(page, kExposureRedSlider)->value(), 13);
    EXPECT_EQ(control<QSlider>(page, kExposureMasterSlider)->value(), -2);
    // Letters are no error here: the box ends up showing 0.0.
    type(control<QLineEdit>(page, kExposureBlueBox), "abc");
    QTest::keyClick(control<QLineEdit>(page, kExposureBlueBox), Qt::Key_Enter);
    EXPECT_EQ(control<QLineEdit>(page, kExposureBlueBox)->text(), "0.0");
    EXPECT_EQ(frame().GetExposure().flag2, 0);
}

TEST_F(PagesTest, ExposureSlidersMovedByKeysChangeTheFrameAndResetClearsIt) {
    CExposurePage page(context, nullptr);
    show(page);
    page.Reload();
    auto* green = control<QSlider>(page, kExposureGreenSlider);
    green->setFocus();
    // One single step and one page step from 0 add up to 11 tenths, which the box and the frame
    // hold as 1.1.
    QTest::keyClick(green, Qt::Key_Right);
    QTest::keyClick(green, Qt::Key_PageUp);
    EXPECT_EQ(green->value(), 11);
    EXPECT_EQ(control<QLineEdit>(page, kExposureGreenBox)->text(), "1.1");
    EXPECT_DOUBLE_EQ(frame().GetExposure().green, 1.1);
    control<QAbstractButton>(page, kExposureReset)->click();
    // Comparing the whole struct also covers the fields this test never moved.
    EXPECT_EQ(frame().GetExposure(), core::CExposureAdjust{});
    EXPECT_EQ(green->value(), 0);
}

TEST_F(PagesTest, MonochromeFilmLeavesOnlyTheMaster) {
    useFilm(film::k35mm, film::kMonoNegative);
    core::CExposureAdjust stored;
    stored.red = 1.0, stored.green = 0.5, stored.master = 0.3;
    // Red and green are stored on purpose, to show that monochrome film drops them. This comes
    // after useFilm, which rebuilds the list and picks the frame.
    frame().SetExposure(stored);
    CExposurePage page(context, nullptr);
    show(page);
    page.Reload();
    for (int id : {kExposureRedSlider, kExposureRedBox, kExposureRedLabel, kExposureGreenSlider, kExposureGreenBox,
                   kExposureBlueSlider, kExposureBlueBox, kExposureBlueLabel})
        EXPECT_FALSE(control(page, id)->isEnabled()) << id;
    EXPECT_TRUE(control(page, kExposureMasterSlider)->isEnabled());
    EXPECT_EQ(control<QLineEdit>(page, kExposureRedBox)->text(), "0.0");
    auto* master = control<QSlider>(page, kExposureMasterSlider);
    master->setFocus();
    // One step takes the master from 0.3 to 0.2. The frame is read only after this key, so the
    // test does not tell whether Reload or the key zeroed red and green.
    QTest::keyClick(master, Qt::Key_Left);
    const core::CExposureAdjust e = frame().GetExposure();
    EXPECT_EQ(e.red, 0.0);
    EXPECT_EQ(e.green, 0.0);
    EXPECT_DOUBLE_EQ(e.master, 0.2);
}

TEST_F(PagesTest, ApplyToAllCopiesTheFramesValuesAndSimulationPreviewsWithTheCacheKept) {
    CExposurePage page(context, nullptr);
    show(page);
    page.Reload();
    auto* simulate = control<QAbstractButton>(page, kExposureSimulate);
    EXPECT_FALSE(simulate->isEnabled());   // nothing to preview with yet
    std::vector<int> flagsDuringPreview;
    // Stands in for the preview scan and notes flag2 as it is while the preview runs; the page has
    // to set it before this call and clear it afterwards.
    page.SetPreviewer([&] { flagsDuringPreview.push_back(frame().GetExposure().flag2); });
    EXPECT_TRUE(simulate->isEnabled());
    type(control<QLineEdit>(page, kExposureMasterBox), "0.8");
    // Enter is needed because click() does not move the focus, so the box would not be left and
    // 0.8 would stay pending.
    QTest::keyClick(control<QLineEdit>(page, kExposureMasterBox), Qt::Key_Return);
    simulate->click();
    EXPECT_EQ(flagsDuringPreview, std::vector<int>{1});
    EXPECT_EQ(frame().GetExposure().flag2, 0);
    EXPECT_DOUBLE_EQ(frame().GetExposure().master, 0.8);

    control<QAbstractButton>(page, kExposureApplyAll)->click();
    // Applying to all frames previews once more, again with the flag set, hence the second entry.
    EXPECT_EQ(flagsDuringPreview, (std::vector<int>{1, 1}));
    for (const auto& other : *context.frames().GetFrameList(film::k35mm))
        EXPECT_DOUBLE_EQ(other->GetExposure().master, 0.8);

    // The previewer is still set, yet simulation goes off for this format while applying to all
    // frames stays available.
    useFilm(film::kB645, film::kColourNegative);
    page.Reload();
    EXPECT_FALSE(simulate->isEnabled());
    EXPECT_TRUE(control(page, kExposureApplyAll)->isEnabled());
}

// The save button offers the frame's values under the first name; the load button puts a saved
// setting into the page and the frame.
TEST_F(PagesTest, ExposureSettingsAreSavedFromAndLoadedIntoTheFrame) {
    std::filesystem::create_directories(setup.context.programFolder / "Prefs" / "Standard");
    CExposurePage page(context, nullptr);
    show(page);
    page.Reload();
    type(control<QLineEdit>(page, kExposureRedBox), "-1.1");
    QTest::keyClick(control<QLineEdit>(page, kExposureRedBox), Qt::Key_Return);
    // Each dialog is answered with Enter once it is the active window.
    const auto pressEnterInNextDialog = [] {
        // The timer is started before the click, since click() does not return until the modal
        // dialog closes; it fires inside the dialog's own event loop. With no modal window open it
        // does nothing.
        QTimer::singleShot(50, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
    };
    pressEnterInNextDialog();
    control<QAbstractButton>(page, kExposureSave)->click();
    const auto saved = ReadEVSetting(context, context.LoadString(kNewExposureName));
    ASSERT_TRUE(saved);
    EXPECT_DOUBLE_EQ(saved->red, -1.1);

    // Clears the frame first, so that the -1.1 found below can only have come from the loaded
    // setting.
    control<QAbstractButton>(page, kExposureReset)->click();
    EXPECT_EQ(frame().GetExposure().red, 0.0);
    pressEnterInNextDialog();
    control<QAbstractButton>(page, kExposureLoad)->click();
    EXPECT_DOUBLE_EQ(frame().GetExposure().red, -1.1);
    EXPECT_EQ(control<QLineEdit>(page, kExposureRedBox)->text(), "-1.1");
    EXPECT_EQ(control<QSlider>(page, kExposureRedSlider)->value(), -11);
}

TEST_F(PagesTest, GemLevelOutOfRangeIsReportedThenHeldInBoxSliderAndPreferences) {
    // Written before the page is built, as the test calls no Reload and expects 30 in both
    // controls once the page shows.
    context.GetPreferences().Word(core::PrefKey::kGemLevel) = 30;
    CGemPage page(context, nullptr);
    show(page);
    auto* box = control<QLineEdit>(page, kGemLevelBox);
    auto* slider = control<QSlider>(page, kGemLevelSlider);
    EXPECT_EQ(box->text(), "30");
    EXPECT_EQ(slider->value(), 30);
    // The box is checked while typing: 1 and 15 are in range, and 150 brings the single message
    // without Enter or leaving the box. The level is then held at 100.
    type(box, "150");
    ASSERT_EQ(setup.messages.shown().size(), 1u);
    EXPECT_EQ(setup.messages.shown()[0].stringId, kIntegerRangeMessage);
    EXPECT_EQ(box->text(), "100");
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(context.GetPreferences().Word(core::PrefKey::kGemLevel), 100);

    slider->setFocus();
    // Home goes to the slider's minimum, 0, so the final Right leaves 1 whatever the page step is.
    // Box and preference word are compared after each key to show they follow at once.
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_Right}) {
        QTest::keyClick(slider, key);
        EXPECT_EQ(box->text(), QString::number(slider->value())) << key;
        EXPECT_EQ(context.GetPreferences().Word(core::PrefKey::kGemLevel), slider->value()) << key;
    }
    EXPECT_EQ(slider->value(), 1);
}

TEST_F(PagesTest, GemShowAllIsKeptInItsWordWhileHidden) {
    context.GetPreferences().Word(core::pref::kGemShowAll) = 1;
    CGemPage page(context, nullptr);
    show(page);
    auto* showAll = control<QAbstractButton>(page, kGemShowAll);
    EXPECT_TRUE(showAll->isChecked());
    showAll->click();
    // The word is read after hiding, with the page still alive, so storing it must not wait for
    // the page's destruction.
    page.hide();
    EXPECT_EQ(context.GetPreferences().Word(core::pref::kGemShowAll), 0);
}

} // namespace
} // namespace pexora::app
