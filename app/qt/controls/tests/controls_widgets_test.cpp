// The small controls as widgets, driven off screen by keys, clicks and the cursor: the number
// fields as the user types, the help line over the main window, a window it owns and a window of
// its own, the lockable tab control's clicks, keys and colours, and the press-and-release button's
// notifications.
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/core/text/string_table.h"
#include "app/qt/controls/help_text_tracker.h"
#include "app/qt/controls/hover_button.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/qt/controls/number_controls.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/notifications.h"

namespace pexora::qt {
namespace {

// Goes through real key events, so the signal, the filter and the restored cursor are tested
// together.
TEST(NumberCombo, TypedTextIsCutToItsModeWithTheCursorKept) {
    const struct {
        std::int32_t mode;
        const char* typed;
        const char* shown;
    } cases[] = {{kNumberDigits, "1a2-3", "123"}, {kNumberSigned, "1a2-3", "12-3"}, {kNumberAny, "1a2-3", "1a2-3"}};
    for (const auto& c : cases) {
        CNumberCombo combo;
        combo.SetMode(c.mode);
        // The characters arrive one at a time and the filter runs after each edit, so the text is
        // never cut in one go as in the model's test.
        QTest::keyClicks(&combo, c.typed);
        EXPECT_EQ(combo.currentText().toStdString(), c.shown) << c.mode;
    }
    // A refused character in the middle: the cursor stays where the typing left it, and a
    // selection stays selected, cut to the shorter text.
    CNumberCombo combo;
    combo.SetMode(kNumberDigits);
    QTest::keyClicks(&combo, "1234");
    // Typing x at position 2 makes "12x34" with the cursor at 3. The filter takes the x out and
    // puts the cursor back at 3, now between 3 and 4.
    combo.lineEdit()->setCursorPosition(2);
    QTest::keyClicks(&combo, "x");
    EXPECT_EQ(combo.currentText(), "1234");
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 3);
    // Shows the kept cursor by its effect: the 9 lands after the 3, giving "12394", where a cursor
    // left at the end would give "12349".
    QTest::keyClicks(&combo, "9");
    EXPECT_EQ(combo.currentText(), "12394");
}

TEST(NumberEdit, TypedCharactersByModeAndKeysThatTypeNothingAlways) {
    CNumberEdit edit;
    edit.SetMode(kNumberSigned);
    // The minus, the letters and the space are refused one by one, and the rest joins up to
    // "1.57".
    QTest::keyClicks(&edit, "-1a.5 x7");
    EXPECT_EQ(edit.text(), "1.57");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "1.5") << "a control character";

    edit.SetMode(kNumberDigits);
    QTest::keyClicks(&edit, "12");
    // Backspace types character 8, which mode 2 refuses like any other, so the text from the mode
    // before stays whole.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "1.5") << "no character at all, backspace neither";
    // From "1.5" the first Delete leaves ".5", Right steps over the point and the second Delete
    // takes the 5.
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClick(&edit, Qt::Key_Right);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), ".") << "Delete and the arrows type nothing";

    edit.SetMode(kNumberAny);
    // The cursor still stands after the point, where Right left it, so the letters are appended.
    QTest::keyClicks(&edit, "ab");
    EXPECT_EQ(edit.text(), ".ab");
}

// A main window with a help line and two controls, a dialog opened over it, and a window of its
// own (a palette without an owner), side by side on the screen.
class HelpLine : public ::testing::Test {
protected:
    HelpLine() {
        main.setGeometry(0, 0, 300, 200);
        line = new QLabel(&main);
        SetControlId(*line, 2141);
        line->setGeometry(150, 0, 150, 40);
        // Ids 2165 and 1 lie one below the other, with free background to their right and below
        // for the case of no control.
        Button(main, 2165, {0, 0, 100, 40});
        Button(main, 1, {0, 50, 100, 40});
        owned.setGeometry(400, 0, 200, 100);
        Button(owned, 2165, {0, 0, 100, 40});
        palette.setGeometry(700, 0, 200, 100);
        Button(palette, 2165, {0, 0, 100, 40});
        // The casts give the list a single pointer type; &owned by itself is a QDialog pointer and
        // the type could not be deduced.
        for (QWidget* w : {&main, static_cast<QWidget*>(&owned), static_cast<QWidget*>(&palette)}) {
            w->show();
            // An ASSERT returns from its function and cannot be used in a constructor, so a window
            // that fails to show is only reported here.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        // Made last, when the label and all three windows exist and are on the screen.
        tracker = std::make_unique<CHelpTextTracker>(*line, main, strings);
    }
    static void Button(QWidget& parent, int id, const QRect& rect) {
        // The parent owns the button and deletes it.
        auto* button = new QPushButton("B", &parent);
        SetControlId(*button, id);
        button->setGeometry(rect);
    }
    // Moves the real cursor to a point given in the window's own coordinates and calls Update
    // directly, so the label can be read at once.
    QString Over(const QWidget& window, QPoint point) {
        QCursor::setPos(window.mapToGlobal(point));
        tracker->Update();
        return line->text();
    }

    const core::StringTable& strings = core::MainProgramStrings();
    QWidget main;
    QLabel* line = nullptr;
    // Declared after main and therefore destroyed before it. The other way round main would delete
    // its child, which is a member and not a heap object.
    QDialog owned{&main};
    QWidget palette;
    std::unique_ptr<CHelpTextTracker> tracker;
};

TEST_F(HelpLine, ShowsTheControlsStringOverTheMainWindowAndWhatItOwnsNothingElsewhere) {
    const QString index = QString::fromStdString(strings.Load(2165));
    // Without this check a missing string would make the comparisons with index pass on nothing.
    ASSERT_FALSE(index.isEmpty());
    EXPECT_EQ(Over(main, {50, 20}), index);
    EXPECT_EQ(Over(main, {50, 70}), "") << "id 1 has no help";
    // Going back to the button between two empty cases fills the line again, so the next empty
    // result has to be a real change.
    EXPECT_EQ(Over(main, {50, 20}), index);
    EXPECT_EQ(Over(main, {120, 150}), "") << "the window's own background";
    EXPECT_EQ(Over(owned, {50, 20}), index) << "a dialog over the main window";
    EXPECT_EQ(Over(palette, {50, 20}), "") << "a window of its own";
    EXPECT_EQ(Over(main, {50, 20}), index);
    EXPECT_EQ(Over(palette, {150, 80}), "");

    // The sources are added from the weakest to the strongest, each one overriding the text seen
    // just before.
    tracker->AddText(2165, "registered");
    EXPECT_EQ(Over(main, {50, 20}), "registered");
    tracker->AddWindowTextId(2165);
    EXPECT_EQ(Over(main, {50, 20}), "B") << "its own text";
    tracker->SetFixedText("fixed");
    // Read over the palette, which showed nothing until now, so the fixed text does not depend on
    // the window under the cursor.
    EXPECT_EQ(Over(palette, {50, 20}), "fixed");
}

// A tab control with five tabs: 2 disabled in dark red, 4 disabled.
class LockTabs : public ::testing::Test {
protected:
    // The first tab added becomes the current one, so the tests start from index 0.
    LockTabs() {
        tabs.resize(500, 200);
        for (const char* label : {"Zero", "One", "Two", "Three", "Four"}) tabs.addTab(new QWidget, label);
        tabs.EnableTabWithColour(2, false, 0x800000);
        tabs.EnableTab(4, false);
        tabs.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    }
    // Clicks go to the tab bar and not to the tab widget, because tabRect is given in the bar's
    // coordinates.
    void Click(int tab) { QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tabs.tabBar()->tabRect(tab).center()); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(tabs.tabBar(), key, modifiers); }
    // Reads the colour from the widget and not from the model, so it also proves that the model's
    // colours were passed on.
    QColor Shown(int tab) { return tabs.tabBar()->tabTextColor(tab); }

    CLockTabCtrl tabs;
};

TEST_F(LockTabs, ClicksAndKeysReachOnlyEnabledTabs) {
    Click(4);
    EXPECT_EQ(tabs.currentIndex(), 0) << "a disabled tab";
    Click(2);
    EXPECT_EQ(tabs.currentIndex(), 0);
    // Tab 3 is enabled between the disabled 2 and 4, so both arrow keys must stay put instead of
    // jumping to the next enabled tab.
    Click(3);
    EXPECT_EQ(tabs.currentIndex(), 3);
    Key(Qt::Key_Right);
    EXPECT_EQ(tabs.currentIndex(), 3) << "the next tab is disabled";
    Key(Qt::Key_Left);
    EXPECT_EQ(tabs.currentIndex(), 3) << "so is the previous one";
    Key(Qt::Key_Home);
    EXPECT_EQ(tabs.currentIndex(), 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(tabs.currentIndex(), 1);
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown}) Key(key);
    EXPECT_EQ(tabs.currentIndex(), 1) << "Up and every other key do nothing, End leads to a disabled tab";
    // Sent to the tab widget itself, since Ctrl+Tab is handled there by QTabWidget and would get
    // round the bar's key filter.
    QTest::keyClick(&tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs.currentIndex(), 1) << "the tab widget's own page keys neither";
    // One notch of the wheel, which a plain QTabBar may take as a step to the next tab.
    QWheelEvent wheel(QPointF(10, 10), tabs.tabBar()->mapToGlobal(QPointF(10, 10)), {}, {0, -120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(tabs.tabBar(), &wheel);
    EXPECT_EQ(tabs.currentIndex(), 1) << "nor the wheel";

    // Enabling tab 4 makes End work, and from there Right has no further tab to go to.
    tabs.EnableTab(4, true);
    Key(Qt::Key_End);
    EXPECT_EQ(tabs.currentIndex(), 4);
    Key(Qt::Key_Right);
    EXPECT_EQ(tabs.currentIndex(), 4) << "Right on the last tab";
}

TEST_F(LockTabs, LockedItTakesNothingUnlockedEveryLabelIsBlackTheDisabledStayDisabled) {
    EXPECT_EQ(Shown(0), QColor(Qt::black));
    EXPECT_EQ(Shown(2), QColor(0x80, 0, 0));
    EXPECT_EQ(Shown(4), QColor(0x80, 0x80, 0x80));

    tabs.SetLocked(true);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Shown(i), QColor(0x80, 0x80, 0x80)) << i;
    // Tab 1 is enabled and the right neighbour of the current tab, so only the lock can stop this
    // click and the Right key.
    Click(1);
    Key(Qt::Key_Right);
    Key(Qt::Key_End);
    EXPECT_EQ(tabs.currentIndex(), 0);

    tabs.SetLocked(false);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Shown(i), QColor(Qt::black)) << i;
    // Tab 4 was painted black by the unlocking, and the click shows that its bit still counts.
    Click(4);
    EXPECT_EQ(tabs.currentIndex(), 0) << "black, yet disabled";
    Click(1);
    EXPECT_EQ(tabs.currentIndex(), 1);

    // Disabling the widget reaches the model through changeEvent, without any call to EnableTab.
    tabs.setEnabled(false);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Shown(i), QColor(0x80, 0x80, 0x80)) << i;
    tabs.setEnabled(true);
    EXPECT_EQ(Shown(1), QColor(Qt::black));
    // Tab 2 comes back grey and not in its first dark red: the repaint knows only black and grey.
    EXPECT_EQ(Shown(2), QColor(0x80, 0x80, 0x80)) << "its bit is clear";
}

// Records the notifications it receives in their order and leaves all other events to QWidget.
class NotifiedParent final : public QWidget {
public:
    std::vector<Notification> received;

protected:
    bool event(QEvent* e) override {
        if (e->type() != NotifyEvent::type()) return QWidget::event(e);
        // The cast relies on the type check above, which has let only NotifyEvent through.
        received.push_back(static_cast<NotifyEvent*>(e)->notification());
        return true;
    }
};

TEST(HoverButton, TellsItsParentOfPressLeavingComingBackAndRelease) {
    NotifiedParent parent;
    parent.resize(300, 100);
    auto* button = new CHoverButton(&parent);
    SetControlId(*button, 2400);
    button->setGeometry(0, 0, 100, 40);
    bool clicked = false;
    QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    QTest::mousePress(button, Qt::LeftButton, {}, {50, 20});
    // The button ends at x 99, so 150 and 160 are both outside it; the second move outside must
    // not add another code.
    QTest::mouseMove(button, {150, 20});
    QTest::mouseMove(button, {160, 20});
    QTest::mouseMove(button, {50, 20});
    QTest::mouseRelease(button, Qt::LeftButton, {}, {50, 20});
    std::vector<int> codes;
    for (const Notification& n : parent.received) {
        codes.push_back(n.code);
        EXPECT_EQ(n.controlId, 2400);
        EXPECT_EQ(n.value, 0);
    }
    EXPECT_EQ(codes, (std::vector<int>{1025, 1026, 1025, 1026}));
    // The release fell inside the button, so the notifications must not have replaced the ordinary
    // click of QPushButton.
    EXPECT_TRUE(clicked) << "the button's own handling follows";
}

} // namespace
} // namespace pexora::qt
