// The scan-job and correction-job dialogs as windows, off screen, driven by keyboard over real job
// files: naming and Enter, the name's length limit, moving through the list, Delete deleting the
// selected job (and, while a label is edited, a character of the label), and Cancel then
// reading "閉じる".
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/tests/frame_store_fixture.h"
#include "app/main/correct_job_dialogs.h"
#include "app/main/models/job_names.h"
#include "app/main/models/tests/job_areas.h"
#include "app/main/scan_job_dialogs.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/gallery/gallery_ctrl.h"

namespace pexora::app {
namespace {

using namespace mainui;
namespace fs = std::filesystem;

// Control id of the Cancel button in both selection dialogs. cancelText reads the button's text
// through it.
constexpr int kCancelButton = 2;
const QString kCloseText = QString::fromUtf8("閉じる");

// Base for the dialog tests: it prepares the folders that the job stores write to and offers
// helpers that drive a shown dialog by key events. A test writes its jobs before it builds the
// dialog, then checks the outcome both in the widgets and in the stores.
class JobDialogsView : public core::fixtures::FrameStoreTest {
protected:
    core::CJobStore& jobs = store.GetJobStore();
    // Built here from the same context. The correction dialogs are handed the context and not this
    // object, so asking it whether a job exists checks the stored jobs, not what a dialog
    // displays.
    core::CCorrectJobStore correctJobs{context};

    void SetUp() override {
        FrameStoreTest::SetUp();
        jobs.CreateFolders();
        fs::create_directories(dir.path() / "Prefs" / "Standard");   // made at start-up
        correctJobs.CreateCorrectJobFolder();
    }
    // Returns void because the ASSERT macros need it. They leave only this helper, so the test
    // body goes on after a failed write.
    void writeJob(const std::string& name) {
        ASSERT_TRUE(jobs.WriteJob(core::film::k35mm, "Custom", name, mainui::testing::MmJobArea(), false));
    }
    static void showAndFocus(QDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        // Waiting matters because key() sends to the application's focus widget, which is null
        // until one of its windows is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The focus widget is looked up at every call, so a key follows the focus wherever the
        // previous key or setFocus moved it.
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    }
    // Typed character by character as a keyboard would (the test tool's clicks know only ASCII).
    static void typeWide(QWidget& widget, const QString& text) {
        for (const QChar c : text) {
            // The character travels in the event's text, which is what a line edit inserts.
            // Key_unknown keeps it from matching an editing key.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&widget, &press);
        }
    }
    static QString cancelText(const QDialog& dialog) { return qt::Control<QPushButton>(dialog, kCancelButton)->text(); }
};

TEST_F(JobDialogsView, RegistrationTakesATypedNameOfAtMost27CharactersAndEnter) {
    // The dialog takes both strings by reference. After Enter, name holds the typed text.
    std::string category = "Custom", name = "Old";
    CJobRegisterDialog dialog(context, jobs, category, core::film::k35mm, name);
    showAndFocus(dialog);
    auto* edit = qt::Control<QLineEdit>(dialog, kRegisterNameEdit);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    // The old name is selected, so the first typed character replaces it. Otherwise "Old" would
    // use 3 of the 27 places and leave room for only 24 characters.
    EXPECT_EQ(edit->selectedText(), "Old");
    // One character more than fits, so the last is dropped. The limit counts characters, not
    // bytes: 27 of these take 81 bytes in UTF-8.
    typeWide(*edit, QString(28, u'ジ'));
    EXPECT_EQ(edit->text(), QString(27, u'ジ'));
    key(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(name, QString(27, u'ジ').toStdString());
    EXPECT_EQ(category, "Custom");   // the caller writes the job under the chosen category's folder
}

TEST_F(JobDialogsView, SelectionMovesByArrowDeletesOnDeleteAndCancelThenCloses) {
    writeJob("Alpha");
    writeJob("Beta");
    writeJob("Gamma");
    CJobSelectDialog dialog(context, jobs, core::film::k35mm, core::film::kWithoutGlass, core::film::kColourNegative, 0,
                            "Alpha", 8);
    showAndFocus(dialog);
    auto* list = qt::Control<QListWidget>(dialog, kSelectJobList);
    ASSERT_EQ(QApplication::focusWidget(), list);
    ASSERT_EQ(list->currentItem()->text(), "Alpha");
    // By name, chosen by keyboard; the selection stays.
    qt::FindControl(dialog, kSelectByNameRadio)->setFocus();
    // Focus set by code does not check a radio button; the space key does.
    key(Qt::Key_Space);
    ASSERT_EQ(list->item(0)->text(), "Alpha");
    EXPECT_EQ(list->currentItem()->text(), "Alpha");
    list->setFocus();
    // Read before anything is deleted, so the later change to the closing text can be put down to
    // the deletion.
    const QString cancel = cancelText(dialog);
    EXPECT_NE(cancel, kCloseText);

    key(Qt::Key_Down);
    EXPECT_EQ(dialog.Model().JobName(), "Beta");
    EXPECT_EQ(qt::Control<QLabel>(dialog, kSelectInputResText)->text(), "1410");
    // Delete takes the entry wherever the focus is, without asking.
    qt::FindControl(dialog, kSelectByDateRadio)->setFocus();
    // Comparing the number of messages before and after the key shows that no question was asked.
    const std::size_t shown = messages.shown().size();
    // The key goes to the radio button, not the list, yet the list's current job, "Beta", is the
    // one removed.
    key(Qt::Key_Delete);
    EXPECT_EQ(messages.shown().size(), shown);
    EXPECT_FALSE(jobs.JobExists(core::film::k35mm, "Custom", "Beta"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Alpha");
    EXPECT_EQ(list->item(1)->text(), "Gamma");
    EXPECT_EQ(cancelText(dialog), kCloseText);

    // Back to the list, since End moves the selection only when the list receives it. It goes to
    // the last row whichever row was current after the deletion: here row 1, "Gamma".
    list->setFocus();
    key(Qt::Key_End);
    EXPECT_EQ(dialog.Model().JobName(), "Gamma");
    key(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Model().JobName(), "Gamma");
}

// Adds two stored correction jobs before any dialog exists. The gallery then shows "Dark" at index
// 0 and "Warm" at index 1, which the tests rely on.
class CorrectJobDialogsView : public JobDialogsView {
protected:
    void SetUp() override {
        // The base must run first: it creates the folder that the jobs below are written to.
        JobDialogsView::SetUp();
        core::CCorrectParam warm;
        warm.balanceRed = 40;
        ASSERT_TRUE(correctJobs.WriteCorrectJob("Dark", {}));
        ASSERT_TRUE(correctJobs.WriteCorrectJob("Warm", warm));
    }
};

TEST_F(CorrectJobDialogsView, NameDialogTakesATypedNameAndEnter) {
    std::string name;
    CCorrectJobNameDialog dialog(context, name);
    showAndFocus(dialog);
    // The name starts empty, so there is nothing to replace, and plain ASCII can go through the
    // test tool's own clicks.
    QTest::keyClicks(QApplication::focusWidget(), "Evening");
    key(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(name, "Evening");
}

TEST_F(CorrectJobDialogsView, SelectionStartsOnTheFirstJobWhichEnterChooses) {
    CCorrectJobSelectDialog dialog(context, nullptr, core::film::kColourPositive);
    showAndFocus(dialog);
    ASSERT_EQ(QApplication::focusWidget(), &dialog.Gallery());
    EXPECT_TRUE(qt::FindControl(dialog, 1)->isEnabled());
    // No arrow or click comes before Enter, so the chosen name can only come from the selection
    // the dialog opened with.
    key(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenName(), "Dark");
}

TEST_F(CorrectJobDialogsView, DeleteRemovesTheSelectedJobButEditsALabelBeingRenamed) {
    CCorrectJobSelectDialog dialog(context, nullptr, core::film::kColourPositive);
    showAndFocus(dialog);
    ui::GalleryModel& items = dialog.Gallery().Model();
    ASSERT_EQ(items.GetCount(), 2);
    ASSERT_EQ(items.GetFirstSelected(), 0);
    ASSERT_EQ(items.GetItemLabel(0), "Dark");

    // Renaming "Dark": Delete takes a character of the new name; Enter renames the file.
    const core::Rect label = items.LabelArea(0);
    // Editing starts from a point, here the middle of the label: with edges 10 and 50 the
    // coordinate is 30.
    ASSERT_TRUE(items.BeginLabelEdit({(label.left + label.right) / 2, (label.top + label.bottom) / 2}));
    QLineEdit& editor = dialog.Gallery().LabelEditor();
    ASSERT_EQ(QApplication::focusWidget(), &editor);
    // Home puts the cursor before the "D" and drops any selection, so Delete takes exactly one
    // character.
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    EXPECT_EQ(editor.text(), "ark");
    // Enter goes to the editor and ends the edit. The job is renamed, not copied: the old name is
    // gone and the count stays 2.
    key(Qt::Key_Return);
    EXPECT_TRUE(correctJobs.CorrectJobExists("ark"));
    EXPECT_FALSE(correctJobs.CorrectJobExists("Dark"));
    EXPECT_EQ(items.GetCount(), 2);
    // A rename alone already changes the button's text; no job has been deleted yet.
    EXPECT_EQ(cancelText(dialog), kCloseText);

    // Out of the editor Delete deletes the selected job without asking.
    dialog.Gallery().setFocus();
    // The first item is deselected before the second is selected, so "Warm" is the only job Delete
    // can take and "ark" must remain.
    items.SetSelected(0, false);
    items.SetSelected(1, true);
    const std::size_t shown = messages.shown().size();
    key(Qt::Key_Delete);
    EXPECT_EQ(messages.shown().size(), shown);
    EXPECT_FALSE(correctJobs.CorrectJobExists("Warm"));
    ASSERT_EQ(items.GetCount(), 1);
    EXPECT_EQ(items.GetItemLabel(0), "ark");
    // After the deletion the focus is on the Cancel button, so Escape is sent there and still
    // closes the dialog.
    EXPECT_EQ(QApplication::focusWidget(), qt::FindControl(dialog, kCancelButton));
    key(Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
} // namespace pexora::app
