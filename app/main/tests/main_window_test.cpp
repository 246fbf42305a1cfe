// The main program's identity record and its main window as far as the shell goes: template 3038
// at the builder's scale, the five tabs, the icons, the keyboard that never closes it and the
// window menu's about box.
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/core/core_context.h"
#include "app/main/app_identity.h"
#include "app/main/main_window.h"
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
    core::CoreContext context;
};

TEST_F(MainWindowTest, TemplateRectanglesAreDialogUnitsTimesTheScale) {
    CPQDlog window(context);
    const auto* dialogTemplate = resources::FindDialogTemplate(kMainWindowTemplate);
    ASSERT_TRUE(dialogTemplate);
    EXPECT_EQ(window.size(), QSize(545, 355));   // 363 x 203 units
    EXPECT_EQ(window.windowTitle(), "Pexora Scan");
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
}

TEST_F(MainWindowTest, FiveTabsIconsAndTheHiddenServiceButton) {
    CPQDlog window(context);
    QTabWidget* tabs = window.Tabs();
    ASSERT_TRUE(tabs);
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i) labels << tabs->tabText(i);
    EXPECT_EQ(labels, (QStringList{"インデックス", "プレビュー", "露光調整", "画像補正", "デジタルGEM"}));
    for (int id : {2165, 2249, 2282, 2111, 2093, 2271, 2123, 2245, 2209, 2138})
        EXPECT_FALSE(qt::Control<QAbstractButton>(window, id)->icon().isNull()) << id;
    EXPECT_FALSE(window.windowIcon().isNull());
    window.show();
    EXPECT_FALSE(qt::FindControl(window, 2295)->isVisible());
    // The tab control fills the window below the group box, 6 pixels in from each edge.
    window.resize(800, 600);
    const QRect tabRect = tabs->geometry();
    EXPECT_EQ(tabRect.right(), 800 - 1 - 6);
    EXPECT_EQ(tabRect.bottom(), 600 - 1 - 6);
    EXPECT_EQ(qt::FindControl(window, 2024)->geometry().right(), tabRect.right());
}

TEST_F(MainWindowTest, EnterAndEscapeNeverCloseItAndTheWindowMenuOpensTheAboutBox) {
    CPQDlog window(context);
    ASSERT_TRUE(window.WindowMenu());
    const QList<QAction*> items = window.WindowMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->isSeparator());
    EXPECT_EQ(items[1]->text(), "Pexora Scan について…");
    EXPECT_EQ(items[1]->data().toInt(), kAboutItem);

    bool openAfterKeys = false, aboutOverWindow = false;
    ModalDriver driver;
    driver
        .When(ModalDriver::Is<CPQDlog>(),
              [&](QWidget& w) {
                  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) qt::harness::PressKey(w, key);
                  openAfterKeys = w.isVisible();
                  items[1]->trigger();   // the about box runs modally inside this call
                  w.close();
              })
        .When(ModalDriver::Is<qt::CSplashDialog>(), [&](QWidget& about) {
            aboutOverWindow = about.parentWidget() == &window && QApplication::activeModalWidget() == &about;
            qt::harness::ClickWindow(about);
        });
    QTimer::singleShot(5000, &window, [&] { window.hide(); });   // fails instead of hanging
    window.exec();
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(openAfterKeys);
    EXPECT_TRUE(aboutOverWindow);
}

} // namespace
} // namespace pexora::app
