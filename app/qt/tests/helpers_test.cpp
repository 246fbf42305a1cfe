/*
 * Checks the Qt helpers against real widgets and painters: window placement, accelerator keys,
 * painter scopes, child windows, scroll bars and message boxes. The tests share no objects of
 * their own, only the application. A modal box blocks its caller until something clicks it, so the
 * message box tests set up the click before they ask.
 */
#include "app/qt/accel_helper.h"
#include "app/qt/display.h"
#include "app/qt/drawing.h"
#include "app/qt/message_box.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace pexora::qt {
namespace {

TEST(QtSetup, TheOffscreenPlatformAndThePinnedFont) {
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_TRUE(QFontDatabase::families().contains("Noto Sans CJK JP")) << "fonts-noto-cjk is missing";
}

TEST(WindowPlacement, OffTheScreenIsNotRestoredPartlyOnIsRestoredUnclipped) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Stored rectangles are left, top, right, bottom. The first lies right of the screen and the
    // second above and to the left of it. The third has only its first 100 by 100 pixels on the
    // screen and must still come back at its full 400 by 300.
    struct Case { core::Rect stored; bool restored; };
    const Case cases[] = {
        {{screen.right() + 50, 10, screen.right() + 250, 210}, false},
        {{-400, -300, -1, -1}, false},
        {{screen.right() - 99, screen.bottom() - 99, screen.right() + 301, screen.bottom() + 201}, true},
        {{20, 30, 320, 230}, true},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.setGeometry(40, 40, 120, 90);
        window.show();
        // A rectangle that is refused must leave the window exactly here.
        const QRect before(window.pos(), window.size());

        core::CPreferences prefs;
        QWidget saved;
        saved.setGeometry(ToQRect(c.stored));
        SaveWindowRect(saved, prefs, core::pref::kSlotPreferences);
        // Saving keeps the rectangle as it is, even off the screen; the decision is made on
        // restoring.
        EXPECT_EQ(prefs.WindowRect(core::pref::kSlotPreferences), c.stored);

        EXPECT_EQ(RestoreWindowRect(window, prefs, core::pref::kSlotPreferences), c.restored);
        EXPECT_EQ(QRect(window.pos(), window.size()), c.restored ? ToQRect(c.stored) : before);
    }
}

// Records the commands that reach it.
class CommandTarget : public QWidget {
public:
    std::vector<int> commands;

protected:
    bool event(QEvent* e) override {
        if (e->type() == CommandEvent::type()) {
            commands.push_back(static_cast<CommandEvent*>(e)->command());
            // Handled here, so the command goes no further than this widget.
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(Accelerators, ListedKeysReachTheTargetAndOthersGoOn) {
    CommandTarget target;
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    CAccelHelper helper;
    helper.Load(&target);
    helper.Attach(&edit);

    QTest::keyClick(&edit, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    // The digit of the numeric keypad counts as a listed key too; the next line uses the plain
    // digit.
    QTest::keyClick(&edit, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(&edit, Qt::Key_0, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClick(&edit, Qt::Key_X);
    QTest::keyClick(&edit, Qt::Key_5, Qt::ControlModifier);
    // The first six keys give these six commands in order, one for each click although a click is
    // a press and a release. Ctrl+A is among them, so it does not reach the edit as its own
    // select-all. X and Ctrl+5 are not listed and go on to the edit, where only X leaves text.
    EXPECT_EQ(target.commands, (std::vector<int>{32790, 32773, 32774, 32795, 32796, 32782}));
    EXPECT_EQ(edit.text(), "x");

    // Without a loaded target, even the key that gave 32790 above is not taken.
    CAccelHelper unloaded;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(unloaded.Translate(key));
}

TEST(Drawing, ScopesPutThePainterBackAndTheSurfaceLandsInPlace) {
    QImage target(60, 40, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        const QPen pen(Qt::blue);
        painter.setPen(pen);
        {
            // Both scopes end at the closing brace, where the blue pen and the unclipped state
            // must be back.
            CPenSelect red(painter, QPen(Qt::red));
            CClipSelect clip(painter, QRect(0, 0, 10, 10), Qt::ReplaceClip);
            EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
            EXPECT_TRUE(painter.hasClipping());
        }
        EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
        EXPECT_FALSE(painter.hasClipping());
        {
            // A null clip must not turn clipping on.
            CClipSelect none(painter, nullptr, Qt::IntersectClip);
            EXPECT_FALSE(painter.hasClipping());
        }
        {
            COffscreenDC surface(painter, QRect(20, 10, 30, 20));
            surface.GetDC().fillRect(QRect(20, 10, 5, 5), Qt::green);   // the target's coordinates
            EXPECT_EQ(target.pixelColor(20, 10), QColor(Qt::white));     // not there before the end
        }
    }
    // The fill covers x 20 to 24 and y 10 to 14, so 24, 14 is its last pixel. The point 25, 15 is
    // inside the surface but was not painted, and must keep the target's white; 19, 10 is just
    // outside the surface.
    EXPECT_EQ(target.pixelColor(20, 10), QColor(Qt::green));
    EXPECT_EQ(target.pixelColor(24, 14), QColor(Qt::green));
    EXPECT_EQ(target.pixelColor(25, 15), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(19, 10), QColor(Qt::white));

    QTimer timer;
    // An interval unlike the default of 0, to show that the pause restarts the timer with the one
    // it had.
    timer.start(198);
    {
        CTimerPause pause(timer);
        EXPECT_FALSE(timer.isActive());
    }
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 198);

    QFont small("Noto Sans CJK JP");
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    EXPECT_GT(GetDigitsTextHeight(small), 0);
    // Only the order is compared, as the exact heights depend on the font.
    EXPECT_GT(GetDigitsTextHeight(large), GetDigitsTextHeight(small));
}

TEST(Windows, ChildrenScrollBarsAndChildRectangles) {
    QWidget window;
    window.setGeometry(0, 0, 200, 100);
    auto* group = new QWidget(&window);
    group->setGeometry(10, 20, 100, 50);
    auto* edit = new QLineEdit(group);
    edit->setGeometry(5, 6, 50, 20);
    window.show();
    EnableAllChildren(window, false);
    EXPECT_FALSE(group->isEnabled());
    // The edit is a grandchild of the window; Qt also reports a widget as disabled while its
    // parent is.
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(window.isEnabled());
    EnableAllChildren(window, true);
    EXPECT_TRUE(edit->isEnabled());
    // The offsets add up through the group: 10 + 5 = 15 and 20 + 6 = 26, then the edit's 50 by 20
    // gives 65 and 46.
    EXPECT_EQ(GetChildRect(window, *edit), (core::Rect{15, 26, 65, 46}));

    QScrollBar bar;
    SetScrollRangePage(bar, 0, 99, 10);
    // The last page of 10 in 0 to 99 starts at 99 - 10 + 1 = 90, so a position of 95 is held at 90
    // below.
    EXPECT_EQ(bar.maximum(), 90);
    EXPECT_EQ(bar.pageStep(), 10);
    SetScrollPosition(bar, 95);
    EXPECT_EQ(bar.value(), 90);
}

TEST(MessageBoxes, TheBoxShowsTheTextUnderTheProgramsTitleAndAnswers) {
    QtMessageService service("Pexora Scan");
    QString seenTitle, seenText;
    int buttons = 0;
    auto answerWith = [&](QMessageBox::StandardButton button) {
        // Fires inside the event loop that Show runs, so it has to be queued before the call. The
        // button is copied because the parameter is gone by then; the captured references outlive
        // the call.
        QTimer::singleShot(0, [&, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seenTitle = box->windowTitle();
            seenText = box->text();
            buttons = static_cast<int>(box->standardButtons());
            box->button(button)->click();
        });
    };
    answerWith(QMessageBox::Cancel);
    EXPECT_EQ(service.Show({9067, "スキャナの接続が確認できませんでした", core::kBoxOkCancel}), core::kAnswerCancel);
    EXPECT_EQ(seenTitle, "Pexora Scan");
    EXPECT_EQ(seenText, QString::fromUtf8("スキャナの接続が確認できませんでした"));
    EXPECT_EQ(buttons, static_cast<int>(QMessageBox::Ok | QMessageBox::Cancel));

    answerWith(QMessageBox::Ok);
    EXPECT_EQ(service.Show({9075, "メモリが不足しています", core::kBoxOk}), core::kAnswerOk);
    EXPECT_EQ(buttons, static_cast<int>(QMessageBox::Ok));
}

TEST(MessageBoxes, AWorkerThreadGetsTheAnswerShownOnTheUserInterfaceThread) {
    QtMessageService service("Pexora Scan");
    // 0 means no answer yet and keeps the loop below going.
    std::atomic<int> answer{0};
    // Needs no atomic: the timer's slot writes it on this same thread.
    bool shownOnUiThread = false;
    QTimer poll;
    // The worker may ask at any moment, so the box is looked for again and again instead of once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownOnUiThread = box->thread() == qApp->thread();
            box->button(QMessageBox::Cancel)->click();
        }
    });
    poll.start(5);
    std::thread worker([&] { answer = service.Show({9067, "worker", core::kBoxOkCancel}); });
    while (answer == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joined only after the answer is in. Joining earlier would block the thread that has to show
    // the box while the worker waits for it.
    worker.join();
    EXPECT_EQ(answer, core::kAnswerCancel);
    EXPECT_TRUE(shownOnUiThread);
}

} // namespace
} // namespace pexora::qt
