// The main program's identity record and its main window over a scripted scanner: template 3038
// at the builder's scale, the five tabs and their pages, the layout at two sizes and the smallest
// size, the keyboard (Tab order, the tab row's keys, Enter and Escape that never close it), the
// window menu's about box from the Menu key, and the help button.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "app/main/app_identity.h"
#include "app/main/main_window.h"
#include "app/main/pages/main_window_page.h"
#include "app/main/tests/scripted_main_window.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/tests/harness/modal_driver.h"

namespace pexora::app {
namespace {

using qt::harness::ModalDriver;

TEST(Identity, LanguageCodesOfTheLanguageTag) {
    const struct {
        const char* tag;
        std::uint16_t code;
    } cases[] = {{"JP", 68}, {"US", 13}, {"ES", 11}, {"DE", 6}, {"FR", 5}, {"IT", 68}, {"", 68}, {"fr", 68}};
    for (const auto& c : cases) EXPECT_EQ(LanguageCode(c.tag), c.code) << c.tag;
}

TEST(Identity, TheRecordFromTheStringTableWithItsNamesCutToTheirFields) {
    core::StringTable strings = core::MainProgramStrings();
    strings.set(core::text::kLanguageCode, "FR");
    // A byte and characters of three: the 11th character would end at byte 34, so it is left out.
    strings.set(2, "Aフィルムスキャナソフトウェア");
    const AppIdentity identity = InitIdentity(strings);
    EXPECT_EQ(identity.id, 0u);
    EXPECT_EQ(identity.versionMajor, 1);
    EXPECT_EQ(identity.versionMinor, 603);
    EXPECT_EQ(identity.language, 5);
    EXPECT_EQ(identity.country, 5);
    EXPECT_STREQ(identity.versionInfo, "Version 1.0 2001.1.1");
    EXPECT_EQ(identity.protocolMajor, 1);
    EXPECT_EQ(identity.protocolMinor, 6);
    EXPECT_EQ(identity.supportedGroups, 3u);
    EXPECT_STREQ(identity.manufacturer, "Tavenor");
    EXPECT_STREQ(identity.productFamily, "TWAIN");
    EXPECT_STREQ(identity.productName, "Aフィルムスキャナソフ");
}

class MainWindowTest : public ::testing::Test {
protected:
    pexora::testing::TempDir root;
    testing::ScriptedMainWindowSetup setup{root.path()};
    core::CoreContext& context = setup.context;
    core::CScanner& scanner = *setup.scanner;
};

TEST_F(MainWindowTest, TemplateRectanglesAreDialogUnitsTimesTheScale) {
    CPQDlog window(context, scanner);
    const auto* dialogTemplate = resources::FindDialogTemplate(kMainWindowTemplate);
    ASSERT_TRUE(dialogTemplate);
    EXPECT_EQ(window.windowTitle(), "Pexora Scan");
    // Not shown yet, every control stands where the template puts it.
    for (const auto& control : dialogTemplate->controls) {
        const QWidget* widget = qt::FindControl(window, control.id);
        ASSERT_TRUE(widget) << control.id;
        const QRect r = widget->geometry();
        const double x = control.rect.x * qt::kDialogUnitX, y = control.rect.y * qt::kDialogUnitY;
        EXPECT_NEAR(r.x(), x, 0.5) << control.id;
        EXPECT_NEAR(r.y(), y, 0.5) << control.id;
        EXPECT_NEAR(r.width(), control.rect.width * qt::kDialogUnitX, 0.5) << control.id;
        // A combo box's rectangle is as high as its open list; closed it is one line.
        const int height = control.kind == resources::ControlKind::ComboBox ? qt::kComboClosedHeight : control.rect.height;
        EXPECT_NEAR(r.height(), height * qt::kDialogUnitY, 0.5) << control.id;
    }
    EXPECT_EQ(qt::FindControl(window, kTabControl)->geometry(), QRect(5, 89, 305, 189));
    EXPECT_FALSE(qt::FindControl(window, 2145)->isEnabled());
    EXPECT_TRUE(qobject_cast<qt::CLockTabCtrl*>(qt::FindControl(window, kTabControl)));
    // Without a stored place the window takes the default size.
    EXPECT_EQ(window.size(), QSize(kDefaultWidth, kDefaultHeight));
    EXPECT_EQ(CPQDlog::Instance(), &window);
}

TEST_F(MainWindowTest, FiveTabsWithTheirPagesIconsFormatsAndTheHiddenServiceButton) {
    CPQDlog window(context, scanner);
    qt::CLockTabCtrl* tabs = window.Tabs();
    ASSERT_TRUE(tabs);
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i) {
        labels << tabs->tabText(i);
        EXPECT_EQ(tabs->widget(i), window.Page(i)) << i;
    }
    EXPECT_EQ(labels, (QStringList{"インデックス", "プレビュー", "露光調整", "画像補正", "デジタルGEM"}));
    for (int id : {2165, 2249, 2282, 2111, 2093, 2271, 2123, 2245, 2209, 2138})
        EXPECT_FALSE(qt::Control<QAbstractButton>(window, id)->icon().isNull()) << id;
    EXPECT_FALSE(window.windowIcon().isNull());
    // The model's formats by name, the first one chosen, with its film types.
    auto* formats = qt::Control<QComboBox>(window, 2114);
    ASSERT_EQ(formats->count(), 8);
    EXPECT_EQ(formats->itemText(0), "35mm");
    EXPECT_EQ(formats->itemText(7), "マルチフォーマット6x9");
    EXPECT_EQ(formats->currentIndex(), 0);
    auto* types = qt::Control<QComboBox>(window, 2113);
    ASSERT_EQ(types->count(), 4);
    EXPECT_EQ(types->currentText(), "カラーポジ");
    window.show();
    EXPECT_FALSE(qt::FindControl(window, 2295)->isVisible());
}

TEST_F(MainWindowTest, LayoutAtTwoSizesAndTheSmallestClient) {
    CPQDlog window(context, scanner);
    window.show();
    // The group box is 79 pixels high; the help frame 14-72 from its top; the grip 9 x 12.
    for (const QSize size : {QSize(kDefaultWidth, kDefaultHeight), QSize(1000, 700)}) {
        window.resize(size);
        const int w = size.width(), h = size.height();
        EXPECT_EQ(qt::FindControl(window, kTabControl)->geometry(), QRect(QPoint(6, 85), QPoint(w - 7, h - 7))) << w;
        EXPECT_EQ(qt::FindControl(window, 2024)->geometry(), QRect(QPoint(9, 0), QPoint(w - 7, 78))) << w;
        EXPECT_EQ(qt::FindControl(window, 2142)->geometry(), QRect(QPoint(390, 14), QPoint(w - 13, 71))) << w;
        EXPECT_EQ(qt::FindControl(window, kHelpText)->geometry(), QRect(QPoint(393, 17), QPoint(w - 16, 68))) << w;
        EXPECT_EQ(qt::FindControl(window, 2134)->geometry(), QRect(w - 9, h - 12, 9, 12)) << w;
        // The page fills the tab control's page area, 6 pixels in.
        EXPECT_EQ(window.Page(0)->contentsMargins(), QMargins(6, 6, 6, 6));
    }
    window.resize(100, 120);
    EXPECT_EQ(window.size(), QSize(200, 200));
}

TEST_F(MainWindowTest, TabOrderThroughTheTopControlsAndTheTabRowKeys) {
    CPQDlog window(context, scanner);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.Tick();   // the enabling of a strip with frame 1 selected
    qt::FindControl(window, 2114)->setFocus();
    std::vector<int> order;
    for (int i = 0; i < 14; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        while (focus && !qt::HasControlId(*focus)) focus = focus->parentWidget();   // the tab row is the tab control's
        order.push_back(focus ? qt::ControlId(*focus) : -1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // 2145 is disabled (a medium-format holder's choice); the tab control follows the buttons.
    EXPECT_EQ(order, (std::vector<int>{2114, 2113, 2165, 2249, 2282, 2111, 2093, 2271, 2123, 2245, 2209, 2138, 2350, 2114}));

    // On the tab row: GEM is off, so its tab takes no key; the others do.
    QTabBar* row = window.Tabs()->tabBar();
    ASSERT_EQ(window.CurrentTab(), 0);
    QTest::keyClick(row, Qt::Key_End);
    EXPECT_EQ(window.CurrentTab(), 0);
    QTest::keyClick(row, Qt::Key_Right);
    QTest::keyClick(row, Qt::Key_Right);
    QTest::keyClick(row, Qt::Key_Right);
    EXPECT_EQ(window.CurrentTab(), 3);
    QTest::keyClick(row, Qt::Key_Right);
    EXPECT_EQ(window.CurrentTab(), 3);
    QTest::keyClick(row, Qt::Key_Up);
    QTest::keyClick(row, Qt::Key_Home);
    EXPECT_EQ(window.CurrentTab(), 0);
}

TEST_F(MainWindowTest, EnterAndEscapeNeverCloseItTheMenuKeyOpensTheAboutBoxEscapeClosesIt) {
    platform::ManualClock clock;
    context.clock.put(clock);
    CPQDlog window(context, scanner);
    ASSERT_TRUE(window.WindowMenu());
    const QList<QAction*> items = window.WindowMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->isSeparator());
    EXPECT_EQ(items[1]->text(), "Pexora Scan について…");
    EXPECT_EQ(items[1]->data().toInt(), kAboutItem);

    bool openAfterKeys = false, aboutOverWindow = false, aboutClosed = false;
    ModalDriver driver;
    driver
        .When(ModalDriver::Is<CPQDlog>(),
              [&](QWidget& w) {
                  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) qt::harness::PressKey(w, key);
                  openAfterKeys = w.isVisible();
                  // The Menu key reaches a window as the platform delivers it: a context-menu
                  // request from the keyboard to the focused control, which leaves it to its window.
                  QWidget* focus = qt::FindControl(w, 2114);
                  focus->setFocus();
                  const QPoint centre = focus->rect().center();
                  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, centre, focus->mapToGlobal(centre));
                  QApplication::sendEvent(focus, &menuKey);
              })
        .When(ModalDriver::Is<QMenu>(),
              [&](QWidget& menu) {
                  QTest::keyClick(&menu, Qt::Key_Down);
                  QTest::keyClick(&menu, Qt::Key_Return);   // the about box runs modally inside this call
                  aboutClosed = true;
                  window.close();
              })
        .When(ModalDriver::Is<qt::CSplashDialog>(), [&](QWidget& about) {
            aboutOverWindow = about.parentWidget() == &window && QApplication::activeModalWidget() == &about;
            clock.advance(qt::kAboutBoxMilliseconds);
            qt::harness::PressKey(about, Qt::Key_Escape);
        });
    QTimer::singleShot(10000, &window, [&] { window.hide(); });   // fails instead of hanging
    window.exec();
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(openAfterKeys);
    EXPECT_TRUE(aboutOverWindow);
    EXPECT_TRUE(aboutClosed);
}

TEST_F(MainWindowTest, TheHelpButtonOpensTheHelpPageOfTheHomeFolder) {
    CPQDlog window(context, scanner);
    qt::harness::ClickControl(window, 2138);
    const auto shown = setup.messages.shown();
    ASSERT_EQ(shown.size(), 1u) << "no help pages are installed here";
    EXPECT_EQ(shown[0].stringId, core::text::kFileNotFound);
    const auto page = core::GetHomeFolder(context) / "Help" / "index.html";
    EXPECT_NE(shown[0].text.find(page.string()), std::string::npos) << shown[0].text;
}

} // namespace
} // namespace pexora::app
