// The pieces every window builds on: the builder's control kinds, the pictures by id, the file
// dialogs, the modifier keys, the main window's commands and the custom controls' notifications.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/qt/dialog_builder.h"
#include "app/qt/file_dialog.h"
#include "app/qt/modifier_keys.h"
#include "app/qt/notifications.h"
#include "app/qt/resource_images.h"
#include "app/qt/window_commands.h"
#include "tests/support/temp_dir.h"

namespace pexora::qt {
namespace {

using resources::ControlKind;
using resources::ControlTemplate;

// Builds one dialog from a template holding every kind listed here and checks each widget through
// its id. Positions are given in dialog units, which come out at 1.5 pixels across and 1.75 down.
TEST(DialogBuilder, EachControlKindBecomesItsWidgetAtItsPlaceWithItsId) {
    constexpr ControlTemplate kControls[] = {
        {10, ControlKind::Edit, "text", {4, 4, 40, 12}, 0},
        {11, ControlKind::ComboBox, "one\ntwo", {4, 20, 60, 80}, 0},
        {12, ControlKind::CheckBox, "check", {4, 40, 50, 10}, 0},
        {13, ControlKind::CheckBox, "Index", {60, 40, 30, 16}, resources::kStylePushLike | resources::kStyleIcon},
        {14, ControlKind::GroupBox, "group", {0, 0, 120, 70}, 0},
        {15, ControlKind::Slider, "", {4, 60, 80, 10}, resources::kStyleVertical},
        {16, ControlKind::Tab, "", {4, 72, 100, 40}, 0},
        {17, ControlKind::Custom, "CGalleryCtrl", {4, 114, 30, 20}, 0},
        {18, ControlKind::Bitmap, "", {40, 114, 6, 7}, 0, 1012},
    };
    const resources::DialogTemplate dialogTemplate{1, "kinds", 130, 140, kControls, resources::kWindowSizable};
    QDialog dialog;
    BuildDialog(dialog, dialogTemplate);

    EXPECT_EQ(Control<QLineEdit>(dialog, 10)->text(), "text");
    auto* combo = Control<QComboBox>(dialog, 11);
    ASSERT_TRUE(combo);
    // The template's text is split at line breaks into the list's entries, so "one\ntwo" makes
    // two.
    EXPECT_EQ(combo->count(), 2);
    EXPECT_FALSE(combo->isEditable());
    // A combo box's template height is that of its open list; closed it is one line high.
    EXPECT_EQ(combo->geometry(), QRect(DialogUnitsToPixels({4, 20, 60, kComboClosedHeight})));
    EXPECT_TRUE(Control<QCheckBox>(dialog, 12));
    // Item 13 is a check box in the template, but its push-like style turns it into a checkable
    // push button, so looking it up as a QCheckBox would not fit.
    auto* pushLike = Control<QPushButton>(dialog, 13);
    ASSERT_TRUE(pushLike);
    EXPECT_TRUE(pushLike->isCheckable());
    EXPECT_TRUE(pushLike->text().isEmpty());   // an icon button's text only names it
    EXPECT_EQ(pushLike->accessibleName(), "Index");
    auto* group = Control<QGroupBox>(dialog, 14);
    ASSERT_TRUE(group);
    // The group's rectangle covers the edit field, the combo box and the check boxes. Letting
    // mouse events through keeps it from taking their clicks.
    EXPECT_TRUE(group->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Qt stacks siblings in child order with the first at the bottom, so the group has to be moved
    // to index 0 although the template lists it fifth.
    EXPECT_EQ(dialog.children().indexOf(group), 0) << "a group box lies behind what it surrounds";
    EXPECT_EQ(Control<QSlider>(dialog, 15)->orientation(), Qt::Vertical);
    EXPECT_TRUE(Control<QTabWidget>(dialog, 16));
    // A custom control is looked up by id alone; the class name in its template text is not
    // checked against the widget.
    EXPECT_EQ(ControlId(*FindControl(dialog, 17)), 17);
    auto* picture = Control<QLabel>(dialog, 18);
    ASSERT_TRUE(picture);
    // The picture is scaled to its control: 6 x 7 units are 9 x 12.25 pixels, rounded to 9 x 12.
    EXPECT_EQ(picture->pixmap().size(), QSize(9, 12));
    for (const ControlTemplate& control : kControls) {
        // The combo box is left out because its height on screen is not the template's; its
        // geometry was checked above.
        if (control.kind == ControlKind::ComboBox) continue;
        EXPECT_EQ(FindControl(dialog, control.id)->geometry(), DialogUnitsToPixels(control.rect)) << control.id;
    }
    // A sizable window takes its template size as its first size only.
    EXPECT_EQ(dialog.size(), QSize(195, 245));
    // Equal minimum and maximum sizes would fix the window's size, so they must differ in a
    // sizable one.
    EXPECT_NE(dialog.minimumSize(), dialog.maximumSize());
}

// The same number can be valid for one kind and unknown for another: 4014 is an icon but neither a
// bitmap nor a cursor, and 1000 is a bitmap but no icon. An unknown bitmap or icon comes back
// null, an unknown cursor as the arrow.
TEST(Pictures, BitmapsIconsAndCursorsByIdEachInItsOwnSpace) {
    EXPECT_EQ(LoadBitmap(1000).size(), DialogUnitsToPixels({0, 0, 295, 151}).size());   // the splash's control
    EXPECT_EQ(LoadBitmap(1003).size(), QSize(96, 64));   // a bitmap of the core (BMP)
    EXPECT_TRUE(LoadBitmap(4014).isNull());              // an icon's id is no bitmap
    EXPECT_FALSE(LoadIcon(4014).isNull());
    EXPECT_FALSE(LoadIcon(4025).isNull());
    EXPECT_TRUE(LoadIcon(1000).isNull());
    EXPECT_EQ(LoadCursor(4014).shape(), Qt::ArrowCursor);   // no such cursor
}

// The names the dialog lists once its model has read the folder: read until there are at least
// `expected` of them or two seconds have passed.
QStringList ListedFiles(QFileDialog& dialog, int expected) {
    dialog.show();
    auto* list = dialog.findChild<QListView*>("listView");
    // "listView" is the object name inside Qt's own file dialog. Without that child the list comes
    // back empty and the caller's comparison fails.
    if (!list) return {};
    QStringList names;
    for (int attempt = 0; attempt < 200 && names.size() < expected; ++attempt) {
        QTest::qWait(10);
        // Each pass reads the list afresh; keeping the earlier names would count the same file
        // twice and end the wait too soon.
        names.clear();
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    }
    // Sorting makes the comparison independent of the order in which the dialog shows the files.
    names.sort();
    return names;
}

TEST(FileDialogs, ExtensionsMatchIgnoringCaseAndAllFilesMeansEveryFile) {
    testing::TempDir folder;
    for (const char* name : {"a.IDX", "b.idx", "c", "d.txt"}) std::ofstream(folder / name) << "x";
    const char* filter = "インデックス画像ファイル (*.IDX)|*.IDX|All (*.*)|*.*||";
    // "*.*" has to become "*", because Qt's pattern would insist on a dot and leave out the file
    // named "c".
    EXPECT_EQ(NameFilters(core::ParseFileFilter(filter)),
              (QStringList{QString::fromUtf8("インデックス画像ファイル (*.IDX)"), "All (*)"}));

    core::FileDialogRequest request;
    request.filter = filter;
    request.defaultExtension = "IDX";
    request.folder = folder.path();
    QFileDialog dialog;
    SetUpFileDialog(dialog, request);
    EXPECT_EQ(ListedFiles(dialog, 2), (QStringList{"a.IDX", "b.idx"}));
    dialog.selectNameFilter("All (*)");
    EXPECT_EQ(ListedFiles(dialog, 4), (QStringList{"a.IDX", "b.idx", "c", "d.txt"}));

    // A name typed without an extension gets the default one.
    request.save = true;
    request.initialName = "sheet";
    QFileDialog save;
    SetUpFileDialog(save, request);
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save.defaultSuffix(), "IDX");
    // The dialog must be Qt's own, as a native one would not have the child widgets that
    // ListedFiles reads.
    EXPECT_TRUE(save.testOption(QFileDialog::DontUseNativeDialog));
}

TEST(ModifierKeys, ShiftAndCtrlAsTheKeyboardHoldsThem) {
    QLineEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // One object is asked after every event, so it must report the current state and not the one
    // at its construction.
    QtModifierKeys keys;
    QTest::keyPress(&edit, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(keys.ShiftDown());
    EXPECT_FALSE(keys.ControlDown());
    // Shift has to be released before Ctrl is pressed, or the check below that Shift is up would
    // not hold.
    QTest::keyRelease(&edit, Qt::Key_Shift);
    QTest::keyPress(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(keys.ShiftDown());
    EXPECT_TRUE(keys.ControlDown());
    QTest::keyRelease(&edit, Qt::Key_Control);
    EXPECT_FALSE(keys.ControlDown());
}

// Records the commands it handles and the thread that handled each.
class CommandWindow : public QWidget {
public:
    std::vector<int> commands;
    // Atomic because the worker thread in the test reads it while the user-interface thread
    // counts; the two plain members beside it are read on the test's main thread.
    std::atomic<int> handled{0};
    bool allOnUiThread = true;

protected:
    bool event(QEvent* e) override {
        if (e->type() != CommandEvent::type()) return QWidget::event(e);
        commands.push_back(static_cast<CommandEvent*>(e)->command());
        // Once false it stays false, so a single command handled on another thread is enough to
        // fail the test.
        allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
        ++handled;
        return true;
    }
};

TEST(Commands, PostedOnesArriveInOrderAndASenderWaitsUntilItsCommandIsHandled) {
    CommandWindow window;
    WindowCommands commands(window);
    commands.Send(32787);   // on the window's thread: handled at once
    EXPECT_EQ(window.commands, std::vector<int>{32787});
    commands.Post(32792);
    EXPECT_EQ(window.handled, 1) << "a posted command waits for the event loop";

    bool handledWhenSendReturned = false;
    std::atomic<bool> finished{false};
    // Send holds the worker until its command is handled on the main thread. The main thread
    // therefore has to keep processing events until finished is set; joining first would leave
    // each waiting for the other.
    std::thread worker([&] {
        commands.Post(32789);
        commands.Post(32793);
        commands.Send(32776);
        // Read directly after Send returns: 32787 and 32792 from the main thread plus these three
        // make five. The flag needs no atomic, as it is read after the join.
        handledWhenSendReturned = window.handled == 5;
        finished = true;
    });
    while (!finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_TRUE(handledWhenSendReturned);
    // The command sent last must not overtake those posted before it, and 32792, posted before the
    // worker started, keeps its place ahead of the worker's.
    EXPECT_EQ(window.commands, (std::vector<int>{32787, 32792, 32789, 32793, 32776}));
    EXPECT_TRUE(window.allOnUiThread);
}

// Keeps what reaches it; clears the accept flag of a label edit.
class NotifiedParent : public QWidget {
public:
    std::vector<Notification> received;
    QWidget* from = nullptr;

protected:
    bool event(QEvent* e) override {
        if (e->type() != NotifyEvent::type()) return QWidget::event(e);
        auto* notify = static_cast<NotifyEvent*>(e);
        from = &notify->from();
        // The copy is taken before the accept flag is cleared, so received holds the notification
        // as it was sent. The refusal goes into the event's own notification, from which the
        // sender gets its answer.
        received.push_back(notify->notification());
        if (notify->notification().code == notify::kGalleryLabelEdited) notify->notification().accept = false;
        return true;
    }
};

TEST(Notifications, TheParentGetsIdCodeValueAndRectangleAndMayRefuseALabel) {
    NotifiedParent parent;
    auto* gallery = new QWidget(&parent);
    SetControlId(*gallery, 2160);
    NotifyParent(*gallery, notify::kGalleryDoubleClick, 3);
    NotifyParent(*gallery, notify::kViewSelectionDragged, 0, {1, 2, 30, 40});
    EXPECT_FALSE(NotifyParent(*gallery, notify::kGalleryLabelEdited).accept);
    ASSERT_EQ(parent.received.size(), 3u);
    EXPECT_EQ(parent.from, gallery);
    EXPECT_EQ(parent.received[0].controlId, 2160);
    // The literal pins the code's number, so a changed constant is noticed.
    EXPECT_EQ(parent.received[0].code, 1026);
    EXPECT_EQ(parent.received[0].value, 3);
    EXPECT_EQ(parent.received[1].rect, (core::Rect{1, 2, 30, 40}));

    // A control model's notices: the refusal reaches the model's accept flag, the rectangle the parent.
    ui::AcceptFlag flag;
    // The notice carries a pointer to the flag, and the parent's refusal must be written through
    // it before NotifyParent returns.
    NotifyParent(*gallery, ui::ControlNotice{notify::kGalleryLabelEdited, 0, &flag});
    EXPECT_FALSE(flag.accepted);
    // The same member of the notice can hold a rectangle in place of the flag pointer, and it must
    // arrive as the notification's rect.
    NotifyParent(*gallery, ui::ControlNotice{notify::kViewSelectionDragging, 0, core::Rect{5, 6, 7, 8}});
    EXPECT_EQ(parent.received.back().rect, (core::Rect{5, 6, 7, 8}));

    QWidget orphan;
    // With no parent to refuse it, the edit keeps its default of accepted.
    EXPECT_TRUE(NotifyParent(orphan, notify::kGalleryLabelEdited).accept);   // nobody to ask
}

} // namespace
} // namespace pexora::qt
