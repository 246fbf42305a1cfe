// The exposure-setting dialogs off screen, driven by keyboard and mouse: names refused, asked
// about or too long; a failed save that keeps the earlier file and the dialog; the load list of
// ".evs" files only, Delete, and a file that is not a setting.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/core_context.h"
#include "app/core/tests/core_fixtures.h"
#include "app/main/ev_setting_dialogs.h"
#include "app/main/models/ev_settings.h"
#include "app/qt/dialog_builder.h"
#include "tests/support/temp_dir.h"

namespace pexora::app {
namespace {

namespace fs = std::filesystem;

// Red, green and blue are fixed, so two settings differ only by master; the tests use that one
// number to tell whose values a file or dialog holds.
core::CExposureAdjust values(double master) {
    core::CExposureAdjust v;
    v.red = 0.5, v.green = -0.3, v.blue = 1.1, v.master = master;
    return v;
}

// The order of the fields matters: registry takes its path from dir, and context is built after
// the variable is set. Members are destroyed in reverse, so context goes before the messages
// object it was given by pointer.
class EVDialogs : public ::testing::Test {
protected:
    EVDialogs() {
        core::fixtures::prepareContext(context, dir.path(), 8);
        context.setMessageService(&messages);
        fs::create_directories(dir.path() / "Prefs" / "Standard");
    }
    fs::path folder() const { return mainui::EVSettingFolder(context); }
    // Ids pile up over the whole test in the order shown, so later expectations repeat the earlier
    // ids, as in 9101 and then 9102.
    std::vector<int> shownIds() const {
        std::vector<int> ids;
        for (const auto& m : messages.shown()) ids.push_back(m.stringId);
        return ids;
    }
    // The wait is needed because key() types into the focus widget, and an inactive window gives
    // none. A failed ASSERT leaves only this helper, not the calling test.
    template <class Dialog>
    void open(Dialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Keys go to whatever holds the focus, not to a named control, so these tests also depend on
    // the dialog placing the focus itself.
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    testing::TempDir dir;
    testing::ScopedEnv registry{"PEXORA_REGISTRY", (dir.path() / "registry.ini").c_str()};
    core::ScriptedMessages messages;
    core::CoreContext context;
};

TEST_F(EVDialogs, SaveTakesAtMost27CharactersAndNeedsAName) {
    // The string goes in as the suggested name and comes back as the accepted one.
    std::string name = context.LoadString(9099);
    CEVSaveDialog dialog(context, name, values(0.2));
    open(dialog);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("設定保存"));
    auto* box = qt::Control<QLineEdit>(dialog, kEVNameBox);
    auto* ok = qt::Control<QPushButton>(dialog, 1);
    ASSERT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(box->selectedText(), QString::fromUtf8("新規露光調整"));
    // The whole suggestion is selected, so a single Delete empties the box.
    key(Qt::Key_Delete);
    EXPECT_FALSE(ok->isEnabled());
    // Two kanji and 26 letters make 28 characters. The 27 kept are the kanji and 25 letters, which
    // is 31 bytes in UTF-8, so the limit counts characters, not bytes.
    const QString twentyEight = QString::fromUtf8("露光") + QString(26, QChar('a'));
    // Kanji have no key code of their own, so each character travels as the text of an unknown
    // key.
    for (const QChar c : twentyEight) QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    EXPECT_EQ(box->text(), twentyEight.left(27));
    EXPECT_TRUE(ok->isEnabled());
    key(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(name, twentyEight.left(27).toStdString());
    const auto back = mainui::ReadEVSetting(context, name);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, values(0.2));
}

TEST_F(EVDialogs, SaveRefusesBadNamesAndAsksBeforeOverwriting) {
    mainui::MakeEVSettingFolder(context);
    ASSERT_TRUE(mainui::WriteEVSetting(context, "old", values(1.0)));
    std::string name = "x";
    CEVSaveDialog dialog(context, name, values(-1.5));
    open(dialog);
    auto* box = qt::Control<QLineEdit>(dialog, kEVNameBox);

    box->setText("a/b");
    key(Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(shownIds(), std::vector<int>{9101});
    EXPECT_EQ(mainui::ListEVSettings(context), std::vector<std::string>{"old"});

    box->setText("old");
    // The answer has to be set before the key press, because the question is asked and answered
    // while Return is handled.
    messages.answer(core::kAnswerCancel);
    key(Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(shownIds(), (std::vector<int>{9101, 9102}));
    EXPECT_EQ(*mainui::ReadEVSetting(context, "old"), values(1.0));
    // The caller's string stays as it was until a save is accepted.
    EXPECT_EQ(name, "x");

    messages.answer(core::kAnswerOk);
    key(Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(*mainui::ReadEVSetting(context, "old"), values(-1.5));
    EXPECT_EQ(name, "old");
}

TEST_F(EVDialogs, AFailedSaveIsReportedAndKeepsTheDialogAndTheEarlierFile) {
    mainui::MakeEVSettingFolder(context);
    ASSERT_TRUE(mainui::WriteEVSetting(context, "keep", values(1.0)));
    std::string name = "keep";
    CEVSaveDialog dialog(context, name, values(-2.0));
    open(dialog);
    {
        // The limit of 20 bytes covers only the key press that saves; the block ends it before the
        // results are checked.
        const testing::FileSizeLimit limit(20);
        ASSERT_TRUE(limit.active());
        key(Qt::Key_Return);   // 9102 answered OK: overwrite
    }
    // The overwrite question comes first, then the report of the failed write.
    EXPECT_EQ(shownIds(), (std::vector<int>{9102, 9096}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(*mainui::ReadEVSetting(context, "keep"), values(1.0));
    EXPECT_EQ(mainui::ListEVSettings(context), std::vector<std::string>{"keep"});
}

TEST_F(EVDialogs, LoadListsEvsFilesDeletesWithTheKeyAndReadsTheChoice) {
    mainui::MakeEVSettingFolder(context);
    ASSERT_TRUE(mainui::WriteEVSetting(context, "b", values(0.7)));
    ASSERT_TRUE(mainui::WriteEVSetting(context, "a", values(-0.4)));
    // Written directly to get an upper-case extension, which the list must accept too.
    testing::writeBytes(folder() / "C.EVS", values(1.9).Write());
    testing::writeFile(folder() / "other.wp", "not an exposure setting");
    CEVLoadDialog dialog(context);
    open(dialog);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("露光設定読込"));
    auto* list = qt::Control<QListWidget>(dialog, kEVNameList);
    ASSERT_EQ(list->count(), 3);
    // Capitals sort first: C, a, b. Ignoring case would give a, b, C.
    EXPECT_EQ(list->item(0)->text(), "C");
    EXPECT_EQ(list->item(1)->text(), "a");
    EXPECT_EQ(list->currentRow(), 0);

    key(Qt::Key_Delete);   // no question asked
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_FALSE(fs::exists(folder() / "C.EVS"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(dialog.isVisible());

    // Measured after the deletion, when the rows are a and b, so row 1 is b with master 0.7.
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Values(), values(0.7));
}

TEST_F(EVDialogs, LoadRefusesAFileThatIsNotASettingAndAnEmptyListHasNoOk) {
    mainui::MakeEVSettingFolder(context);
    auto shortFile = values(1.0).Write();
    // One byte short is enough for the file to be refused.
    shortFile.pop_back();
    testing::writeBytes(folder() / "short.evs", shortFile);
    {
        CEVLoadDialog dialog(context);
        open(dialog);
        key(Qt::Key_Return);
        EXPECT_EQ(shownIds(), std::vector<int>{9095});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Values(), core::CExposureAdjust{});
        // Removes the only file, so the next dialog opens on an empty list.
        key(Qt::Key_Delete);
    }
    CEVLoadDialog empty(context);
    open(empty);
    EXPECT_FALSE(qt::Control<QPushButton>(empty, 1)->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), qt::Control<QListWidget>(empty, kEVNameList));
    // With no row to choose and OK disabled, Return must leave the dialog open.
    key(Qt::Key_Return);
    EXPECT_TRUE(empty.isVisible());
}

} // namespace
} // namespace pexora::app
