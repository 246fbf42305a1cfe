// The wizard-settings save dialog off screen: built from template 3055 with the caller's name
// selected, an edit that takes no 28th character, OK only with a name, 9020 for a name with a
// refused character, the overwrite question whose Cancel keeps the dialog, and window slot 13.
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main/models/tests/wizard_folder_fixture.h"
#include "app/main/wizard/wizard_set_save_dialog.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"

namespace pexora::app {
namespace {

// The dialog works on the caller's name by reference, so the tests read the result from the string
// they passed in. The helpers give real key and input-method events, which go through the edit's
// own limit, and a window that is active before the focus is checked.
class WizardSetSaveDialogTest : public mainui::testing::WizardFolderTest {
protected:
    // Changed when the dialog is accepted; a declined overwrite leaves it as it was.
    std::string name = "新規";

    // Typed as a person types: letters as keys, other characters committed by the input method.
    static void type(QLineEdit* edit, const QString& text) {
        // Walking by code point keeps a character outside the basic plane whole, where walking a
        // QString would split it into two surrogates.
        for (char32_t c : text.toUcs4()) {
            if (c < 0x80) {
                QTest::keyClicks(edit, QString(QChar(c)));
                continue;
            }
            // One commit for each character, so the length limit meets them one at a time, as it
            // does with keys.
            QInputMethodEvent commit;
            commit.setCommitString(QString::fromUcs4(&c, 1));
            QApplication::sendEvent(edit, &commit);
        }
    }
    static void open(CWizardSetSaveDialog& dialog) {
        // The ASSERT macros need a function that returns void; a failure ends this helper, not the
        // test that called it.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // QApplication reports a focus widget only while one of its windows is active, and the
        // first test checks for it.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
};

TEST_F(WizardSetSaveDialogTest, OpensWithTheCallersNameSelected) {
    CWizardSetSaveDialog dialog(context, name);
    open(dialog);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("カスタムウィザード設定の保存"));
    // The template's 200 by 61 dialog units are turned into pixels by the builder's own
    // conversion, so no pixel size is fixed here.
    EXPECT_EQ(dialog.size(), qt::DialogUnitsToPixels({0, 0, 200, 61}).size());
    QLineEdit* edit = dialog.NameEdit();
    ASSERT_TRUE(edit && dialog.OkButton());
    EXPECT_EQ(edit->text(), QString::fromUtf8("新規"));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), QString::fromUtf8("新規"));
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(qt::Control<QPushButton>(dialog, 2)->text(), QString::fromUtf8("キャンセル"));
}

TEST_F(WizardSetSaveDialogTest, TakesTwentySevenCharactersAndOkOnlyWithAName) {
    CWizardSetSaveDialog dialog(context, name);
    open(dialog);
    QLineEdit* edit = dialog.NameEdit();
    // Typed over the selection: 26 characters, one outside the basic plane, then two more.
    type(edit, QString::fromUtf8("設定") + QString(23, 'a') + QString::fromUtf8("😀") + "bc");
    // The kept text is 2 + 23 + 1 + 1 = 27 characters: the "b" is the 27th and the "c" is refused.
    EXPECT_EQ(edit->text(), QString::fromUtf8("設定") + QString(23, 'a') + QString::fromUtf8("😀") + "b");
    // Counted in code points, because QString's own size would give 28: the emoji takes two UTF-16
    // units.
    EXPECT_EQ(edit->text().toUcs4().size(), 27);

    edit->clear();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // With OK disabled, Return must not accept the empty name.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClicks(edit, "x");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(name, "x");
}

TEST_F(WizardSetSaveDialogTest, RefusedCharactersAndTheOverwriteQuestionKeepTheDialogOpen) {
    // The file has to exist before OK is pressed, or there would be nothing to overwrite and no
    // question.
    pexora::testing::writeFile(mainui::MakeWizardSettingPath(context, "週末"), "x");
    CWizardSetSaveDialog dialog(context, name);
    open(dialog);
    QLineEdit* edit = dialog.NameEdit();

    edit->setText("a:b");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // One message only: the refused character stops the save before an overwrite question can come
    // up.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, mainui::kWizardNameRefused);

    edit->setText(QString::fromUtf8("週末"));
    // This answer serves one question; the later click sets none and is accepted.
    messages.answer(core::kAnswerCancel);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(edit->text(), QString::fromUtf8("週末"));
    // Cancel at the question returns to the edit with the typed text kept and the caller's string
    // untouched.
    EXPECT_EQ(name, "新規");
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[1].stringId, mainui::kWizardOverwriteQuestion);
    EXPECT_EQ(messages.shown()[1].boxType, core::kBoxOkCancel);

    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);   // answered OK this time
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(name, "週末");
}

TEST_F(WizardSetSaveDialogTest, OpensWhereItWasClosedEitherWay) {
    for (bool viaOk : {true, false}) {
        SCOPED_TRACE(viaOk ? "OK" : "Cancel");
        // Clears the mark that the slot holds a rectangle, so the second round cannot pass on what
        // the first one stored.
        context.GetPreferences().Word(core::pref::kWindowValid + mainui::kWizardSaveWindowSlot) = 0;
        std::string entered = "新規";
        {
            // The inner scope destroys this dialog before the next one is built from the stored
            // position.
            CWizardSetSaveDialog dialog(context, entered);
            open(dialog);
            dialog.move(140, 90);
            viaOk ? QTest::keyClick(dialog.NameEdit(), Qt::Key_Return) : QTest::keyClick(dialog.NameEdit(), Qt::Key_Escape);
            EXPECT_EQ(dialog.result(), viaOk ? QDialog::Accepted : QDialog::Rejected);
        }
        const core::CPreferences& prefs = context.GetPreferences();
        ASSERT_TRUE(prefs.WindowRectValid(mainui::kWizardSaveWindowSlot));
        // Never shown: the constructor alone has to restore the position. It is compared with the
        // stored rectangle instead of 140 and 90, so the test does not depend on how the frame is
        // placed around the window.
        CWizardSetSaveDialog again(context, entered);
        EXPECT_EQ(qt::ToRect(again.frameGeometry()).left, prefs.WindowRect(mainui::kWizardSaveWindowSlot).left);
        EXPECT_EQ(qt::ToRect(again.frameGeometry()).top, prefs.WindowRect(mainui::kWizardSaveWindowSlot).top);
    }
}

} // namespace
} // namespace pexora::app
