// The size and resolution panel as a window, off screen, on a frame of the frame store over the
// scripted model-6 scanner: typing and leaving by keyboard, the held maximum, Delete in a text
// field against the main window's Delete, Enter and Escape kept from the window around it and
// ending RunModal, the locks, no frame, and the job buttons through their dialogs.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/core/tests/frame_store_fixture.h"
#include "app/main/scan_job_dialogs.h"
#include "app/main/size_panel.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/tests/harness/modal_driver.h"
#include "app/qt/tests/notification_log.h"

namespace pexora::app {
namespace {

using namespace mainui;

// The main window's stand-in: the commands its accelerators bring.
class CommandLog : public QWidget {
public:
    // Command numbers in the order they arrived.
    std::vector<int> commands;

protected:
    // The event type is compared before the static_cast, which relies on it. Returning true ends
    // the handling of a command here; other events keep the normal widget behaviour.
    bool event(QEvent* e) override {
        if (e->type() == qt::CommandEvent::type()) {
            commands.push_back(static_cast<qt::CommandEvent*>(e)->command());
            return true;
        }
        return QWidget::event(e);
    }
};

class SizePanelView : public core::fixtures::FrameStoreTest {
protected:
    // As the panel's parent it receives the panel's notifications, which the tests count by code
    // and by control id.
    qt::testing::NotificationLog parent;
    CSizePanel* panel = nullptr;

    void SetUp() override {
        FrameStoreTest::SetUp();
        store.GetJobStore().CreateFolders();
        store.RebuildFrameList(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive, 2);
        parent.resize(400, 400);
        panel = new CSizePanel(context, &parent);
        parent.show();
        parent.activateWindow();
        // Key events go to QApplication::focusWidget(), which is null while no window of the
        // application is active. A failed ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    }
    void TearDown() override {
        delete panel;   // before the frames it shows
        FrameStoreTest::TearDown();
    }
    core::CFilmFrame& first() { return frame(core::film::k35mm, 0); }
    core::CScanArea& area() { return first().GetScanSetting().area; }
    // The unit is written straight into the frame's scan area and followed by a unit-change
    // request, both before SetFrame, so the panel first sees the frame with its geometry already
    // handled for that unit.
    void showFrame(std::int16_t unit) {
        area().unit = unit;
        first().GetScanSetting().SetGeometryRequest(kUnitChangeKind, false);
        panel->SetFrame(&first());
    }
    QWidget* control(int id) const { return qt::FindControl(*panel, id); }
    // Reads a line edit, a combo box or a label through one call. A control of another kind gives
    // an empty string, so a check for emptiness means something only for these three.
    QString text(int id) const {
        if (auto* edit = qobject_cast<QLineEdit*>(control(id))) return edit->text();
        if (auto* combo = qobject_cast<QComboBox*>(control(id))) return combo->currentText();
        if (auto* label = qobject_cast<QLabel*>(control(id))) return label->text();
        return {};
    }
    void typeInto(int id, const char* keys) {
        // Ctrl+A is the main window's (select all frames), so the text is selected directly.
        // The window is made active again first: a dialog of a job button may have had it.
        parent.activateWindow();
        // An ASSERT in a helper leaves only the helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
        control(id)->setFocus();
        // An editable combo box keeps its text in an inner line edit, so the selection is made
        // there. With everything selected, the first key typed replaces the old text.
        if (auto* combo = qobject_cast<QComboBox*>(control(id))) combo->lineEdit()->selectAll();
        else if (auto* edit = qobject_cast<QLineEdit*>(control(id))) edit->selectAll();
        // Keys are sent to whichever widget holds the focus, not to the control by id, so they
        // take the route of real typing.
        QTest::keyClicks(QApplication::focusWidget(), keys);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(QApplication::focusWidget(), k, modifiers); }
};

TEST_F(SizePanelView, TypedTextStaysWhileRaisedAndEveryFieldIsShownOnLeaving) {
    showFrame(core::unit::kPixel);
    const QString width = text(kSizeInputWidthEdit);
    // The digits are typed one at a time, because the text has to survive the panel's reaction to
    // each key: "1", "15", "150".
    typeInto(kSizeInputResCombo, "1");
    EXPECT_EQ(text(kSizeInputResCombo), "1");
    QTest::keyClicks(QApplication::focusWidget(), "5");
    EXPECT_EQ(text(kSizeInputResCombo), "15");
    QTest::keyClicks(QApplication::focusWidget(), "0");
    EXPECT_EQ(text(kSizeInputResCombo), "150");
    EXPECT_EQ(text(kSizeInputWidthEdit), width);   // left as it was
    // The field still reads 150 while the frame already holds the raised value 176; the two differ
    // until the field is left.
    EXPECT_EQ(area().inputRes, 176);

    key(Qt::Key_Tab);
    EXPECT_EQ(text(kSizeInputResCombo), "176");
    EXPECT_EQ(text(kSizeInputWidthEdit), QString::number(static_cast<int>(area().inputSizeW)));
    EXPECT_NE(text(kSizeInputWidthEdit), width);
    // Four notifications cover the three digits and the Tab.
    EXPECT_EQ(parent.Count(qt::notify::kSizeChanged), 4);
    EXPECT_EQ(parent.received.back().controlId, kSizePanelTemplate);
}

TEST_F(SizePanelView, AnInputResolutionAboveTheMaximumShowsTheMaximumAtOnceAndLettersAreNotTaken) {
    showFrame(core::unit::kMillimetre);
    // The x is dropped, leaving 999, which is under the maximum and stays. One more 9 would make
    // 9999, so the field shows 2820 without waiting for the focus to leave.
    typeInto(kSizeInputResCombo, "9x99");
    EXPECT_EQ(text(kSizeInputResCombo), "999");
    QTest::keyClicks(QApplication::focusWidget(), "9");
    EXPECT_EQ(text(kSizeInputResCombo), "2820");
    // The letter is dropped while the decimal point is kept, so "1a2.5" becomes "12.5".
    typeInto(kSizeOutputWidthEdit, "1a2.5");
    EXPECT_EQ(text(kSizeOutputWidthEdit), "12.5");
}

TEST_F(SizePanelView, DeleteInATextFieldDeletesACharacterElsewhereItIsTheMainWindows) {
    CommandLog mainWindow;
    panel->SetAcceleratorTarget(&mainWindow);
    showFrame(core::unit::kMillimetre);
    for (const int id : {kSizeOutputWidthEdit, kSizeInputResCombo}) {
        SCOPED_TRACE(id);
        control(id)->setFocus();
        // Home puts the cursor before the first character and drops a selection, so Delete removes
        // exactly that character and the rest equals before.mid(1).
        key(Qt::Key_Home);
        const QString before = text(id);
        key(Qt::Key_Delete);
        EXPECT_EQ(text(id), before.mid(1));
        EXPECT_TRUE(mainWindow.commands.empty());
    }
    // With the focus on the unit list there is no text to edit, so Delete and Ctrl+A reach the
    // accelerator target as commands 32782 and 32795, in that order.
    control(kSizeUnitList)->setFocus();
    key(Qt::Key_Delete);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(mainWindow.commands, (std::vector<int>{32782, 32795}));
}

TEST_F(SizePanelView, EnterAndEscapeNeverCloseTheWindowAroundAndEndTheModalLoop) {
    QDialog dialog;
    auto* inner = new CSizePanel(context, &dialog);
    auto* ok = new QPushButton("OK", &dialog);
    // A default button makes a leak visible: an Enter passed up to the QDialog would click OK and
    // an Escape would reject it, and either would hide the dialog.
    ok->setDefault(true);
    ok->move(0, 300);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    inner->SetFrame(&first());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (const int id : {kSizeOutputWidthEdit, kSizeInputResCombo}) {
        qt::FindControl(*inner, id)->setFocus();
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Escape}) key(k);
        EXPECT_TRUE(dialog.isVisible()) << id;
    }

    for (const auto& [k, result] : {std::pair{Qt::Key_Return, 1}, std::pair{Qt::Key_Escape, 2}}) {
        // RunModal blocks, so the key is queued beforehand and delivered by the loop that RunModal
        // runs. The init-capture copies k, since C++17 does not let a lambda capture a structured
        // binding directly.
        QTimer::singleShot(0, [k = k] { QTest::keyClick(QApplication::focusWidget(), k); });
        EXPECT_EQ(inner->RunModal(), result);
    }
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SizePanelView, ALockClickedChangesItsIconTheUnitsAndTheFields) {
    showFrame(core::unit::kMillimetre);
    auto* lock = qobject_cast<QPushButton*>(control(kSizeOutputLockBox));
    auto* units = qobject_cast<QComboBox*>(control(kSizeUnitList));
    ASSERT_EQ(units->count(), 6);
    const qint64 unlocked = lock->icon().pixmap(16).toImage().cacheKey();
    QTest::mouseClick(lock, Qt::LeftButton);
    EXPECT_TRUE(lock->isChecked());
    EXPECT_EQ(area().outputLock, 1);
    EXPECT_NE(lock->icon().pixmap(16).toImage().cacheKey(), unlocked);
    // Locking the output takes one of the six units out of the list, while the chosen "mm" stays
    // selected.
    EXPECT_EQ(units->count(), 5);
    EXPECT_EQ(units->currentText(), "mm");
    EXPECT_FALSE(control(kSizeOutputWidthEdit)->isEnabled());
    // The whole list is compared, so the order counts: the size change is reported before the lock
    // change, each once.
    EXPECT_EQ(parent.Codes(kSizePanelTemplate), (std::vector<int>{qt::notify::kSizeChanged, qt::notify::kSizeLockChanged}));
}

TEST_F(SizePanelView, WithoutAFrameEveryControlIsDisabledAndEmpty) {
    showFrame(core::unit::kMillimetre);
    panel->SetFrame(nullptr);
    // Direct children only, which leaves out inner widgets such as the line edit of a combo box;
    // children without a control id are skipped as well.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qt::ControlId(*child) == 0) continue;
        EXPECT_FALSE(child->isEnabled()) << qt::ControlId(*child);
        if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            EXPECT_TRUE(edit->text().isEmpty());
        }
    }
    // The loop checks the text of line edits only, so the combo box and the job name label are
    // checked by id.
    EXPECT_TRUE(text(kSizeInputResCombo).isEmpty());
    EXPECT_TRUE(text(kSizeJobNameText).isEmpty());
}

TEST_F(SizePanelView, TheJobButtonsRegisterChooseAndReset) {
    showFrame(core::unit::kMillimetre);
    qt::harness::ModalDriver driver;
    // The handler is in place before the click, because the dialog opens and is answered while the
    // click is still being handled.
    driver.When(qt::harness::ModalDriver::Is<CJobRegisterDialog>(), [](QWidget& dialog) {
        auto* name = qt::Control<QLineEdit>(dialog, kRegisterNameEdit);
        name->selectAll();
        QTest::keyClicks(name, "Web 72");
        QTest::keyClick(name, Qt::Key_Return);
    });
    qt::harness::ClickControl(*panel, kSizeRegisterJobButton);
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(text(kSizeJobNameText), "Web 72");
    const core::CJobStore& jobs = store.GetJobStore();
    EXPECT_TRUE(jobs.JobExists(core::film::k35mm, jobs.GetCategoryFolder(first().jobCategory), "Web 72"));
    const QString registered = text(kSizeInputResCombo);
    // The later steps type 1410 and expect the registered value back, which proves something only
    // if the two differ.
    ASSERT_NE(registered, "1410");

    typeInto(kSizeInputResCombo, "1410");
    // Tab leaves the field, so the typed value is settled before the next button is used.
    key(Qt::Key_Tab);
    driver.When(qt::harness::ModalDriver::Is<CJobSelectDialog>(), [](QWidget& dialog) {
        auto* list = qt::Control<QListWidget>(dialog, kSelectJobList);
        EXPECT_EQ(list->currentItem()->text(), "Web 72");
        QTest::keyClick(list, Qt::Key_Return);
    });
    // Emptied here so that the list compared below holds only what choosing the job sends.
    parent.Clear();
    qt::harness::ClickControl(*panel, kSizeChooseJobButton);
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(parent.Codes(kSizePanelTemplate), std::vector<int>{qt::notify::kSizeJobChosen});
    EXPECT_EQ(text(kSizeInputResCombo), registered);

    // The value is changed again so that Reset has something to undo; this time no dialog is
    // involved.
    typeInto(kSizeInputResCombo, "1410");
    key(Qt::Key_Tab);
    qt::harness::ClickControl(*panel, kSizeResetJobButton);
    EXPECT_EQ(text(kSizeInputResCombo), registered);
    EXPECT_EQ(parent.received.back().code, qt::notify::kSizeReset);
}

} // namespace
} // namespace pexora::app
