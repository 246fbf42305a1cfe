// The eyedropper values dialog off screen, driven by keyboard and mouse: push and pull on leaving
// a box, the range check on OK, monochrome film's grey levels, Cancel without any check, and the
// window's place kept in its slot.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/core_context.h"
#include "app/main/eyedropper_dialog.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {
namespace {

using namespace mainui;

// Opens the dialog on two packed colours, works it through focus, keys and clicks, and checks the
// colours it writes back on OK. A colour holds red in its lowest byte, then green, then blue. The
// dialog changes the fixture's black and white themselves, so they must outlive it. Leaving a box
// settles its value against the same channel of the other colour, which is why the order of focus
// changes matters in these tests. A dialog that was not accepted leaves both colours alone, so a
// test can open another from the same start.
class EyedropperView : public ::testing::Test {
protected:
    // Declared before context, which is given a pointer to it, so it is destroyed after context.
    core::ScriptedMessages messages;
    core::CoreContext context;
    std::uint32_t black = 0x0A141E;   // red 30, green 20, blue 10
    std::uint32_t white = 0xF0E6DC;   // red 220, green 230, blue 240
    // Declared last, so it goes first, while the colours and the context it was built on still
    // exist.
    std::unique_ptr<CEyedropperDialog> dialog;

    void SetUp() override { context.setMessageService(&messages); }
    void open() {
        // The new dialog is built before the previous one is destroyed by the assignment.
        dialog = std::make_unique<CEyedropperDialog>(context, black, white);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    QLineEdit* box(int id) const { return qt::Control<QLineEdit>(*dialog, id); }
    QString text(int id) const { return box(id)->text(); }
    // Setting the focus leaves the previous box, which triggers its push or pull; the value typed
    // here waits until this box is left in turn.
    void type(int id, const char* value) {
        box(id)->setFocus();
        box(id)->selectAll();
        QTest::keyClicks(box(id), value);
    }
    // Goes to whichever widget has the focus, so the tests also follow where Tab and a refused OK
    // put it.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
};

TEST_F(EyedropperView, OpensWithTheColoursInTheirBoxes) {
    open();
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("スポイト値設定"));
    const std::pair<int, const char*> shown[] = {{kBlackRedBox, "30"}, {kBlackGreenBox, "20"}, {kBlackBlueBox, "10"},
                                                 {kWhiteRedBox, "220"}, {kWhiteGreenBox, "230"}, {kWhiteBlueBox, "240"}};
    for (const auto& [id, value] : shown) EXPECT_EQ(text(id), value) << id;
}

TEST_F(EyedropperView, LeavingABoxPushesWhiteUpOrPullsBlackDown) {
    struct Case {
        const char* what;
        int first;  // typed into first, then Tab leaves it
        const char* firstValue;
        int second;
        const char* secondValue;
        int left;   // the box left last
        const char* blackGreen;
        const char* whiteGreen;
    };
    // White is kept at least 2 above black, and the box left last wins. Black left at 200 against
    // white 150 pushes white to 202; white left at 150 against black 200 pulls black to 148.
    const Case cases[] = {
        {"black left", kWhiteGreenBox, "150", kBlackGreenBox, "200", kBlackGreenBox, "200", "202"},
        {"white left", kBlackGreenBox, "200", kWhiteGreenBox, "150", kWhiteGreenBox, "148", "150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        // The first box is left while the other one still has room.
        type(c.first, c.firstValue);
        box(kBlackRedBox)->setFocus();
        type(c.second, c.secondValue);
        key(Qt::Key_Tab);
        EXPECT_EQ(text(kBlackGreenBox), c.blackGreen);
        EXPECT_EQ(text(kWhiteGreenBox), c.whiteGreen);
        EXPECT_TRUE(messages.shown().empty());
    }
}

TEST_F(EyedropperView, OkChecksTheRangesAndPacksTheColours) {
    open();
    type(kWhiteBlueBox, "255");
    type(kBlackBlueBox, "254");
    // Black may go up to 253, since white has to be 2 higher and ends at 255. So 254 is refused
    // with a message instead of pushing white.
    key(Qt::Key_Return);   // the default button, OK: the box is left, its value refused
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "0 から 253 までの整数を入力してください。");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(box(kBlackBlueBox)->hasFocus());

    type(kBlackBlueBox, "253");
    key(Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(messages.shown().size(), 1u);
    // The accepted 253 is 0xFD in the top byte, blue; green and red keep their opening values.
    EXPECT_EQ(black, 0xFD141Eu);
    EXPECT_EQ(white, 0xFFE6DCu);
}

TEST_F(EyedropperView, MonochromeFilmShowsOnlyTheGreyLevelsAndPacksThemIntoAllChannels) {
    // Set before the dialog is opened, which then uses the green boxes for the grey levels.
    context.SetCurrentFilm(core::film::k35mm, core::film::kWithoutGlass, core::film::kMonoNegative);
    open();
    for (int id : {kBlackRedBox, kBlackBlueBox, kWhiteRedBox, kWhiteBlueBox, kBlackRedLabel, kBlackGreenLabel,
                   kBlackBlueLabel, kWhiteRedLabel, kWhiteGreenLabel, kWhiteBlueLabel})
        EXPECT_FALSE(qt::FindControl(*dialog, id)->isVisible()) << id;
    EXPECT_TRUE(box(kBlackGreenBox)->isVisible());
    type(kBlackGreenBox, "10");
    type(kWhiteGreenBox, "240");
    QTest::mouseClick(qt::Control<QPushButton>(*dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Grey 10 is 0x0A in each byte, replacing the different red and blue the colour started with.
    EXPECT_EQ(black, 0x0A0A0Au);
    EXPECT_EQ(white, 0xF0F0F0u);
}

TEST_F(EyedropperView, CancelWithABoxThatDoesNotReadClosesSilently) {
    for (const bool byMouse : {true, false}) {
        SCOPED_TRACE(byMouse ? "Cancel clicked" : "Escape");
        open();
        type(kWhiteRedBox, "x1");
        if (byMouse) QTest::mouseClick(qt::Control<QPushButton>(*dialog, 2), Qt::LeftButton);
        else key(Qt::Key_Escape);
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        // Rejected is also the result of a dialog that has not been closed, so this line is what
        // proves it closed.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(messages.shown().empty());
        EXPECT_EQ(white, 0xF0E6DCu);
    }
}

TEST_F(EyedropperView, TheKeyboardVisitsEveryBoxInOrderAndEnterTakesTheValues) {
    open();
    box(kBlackRedBox)->setFocus();
    box(kBlackRedBox)->selectAll();
    // Black gets 1, 2, 3 and white 251, 252, 253, each as red, green, blue. The gaps are wide
    // enough that leaving a box never moves its partner, so a wrong tab order would show in the
    // packed colours.
    for (const char* value : {"1", "2", "3", "251", "252", "253"}) {
        QTest::keyClicks(QApplication::focusWidget(), value);
        key(Qt::Key_Tab);   // Tab selects the next box's text, so typing replaces it
    }
    EXPECT_EQ(QApplication::focusWidget(), qt::FindControl(*dialog, 1));
    key(Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(black, 0x030201u);
    EXPECT_EQ(white, 0xFDFCFBu);
}

TEST_F(EyedropperView, TheWindowReopensWhereItWasClosed) {
    open();
    // Moved away from where it opened, so that a default position cannot pass for the remembered
    // one.
    dialog->move(dialog->pos() + QPoint(40, 30));
    const QPoint place = dialog->pos();
    // Closed by rejecting, which shows that the place is stored without the values being accepted.
    dialog->reject();
    ASSERT_TRUE(context.GetPreferences().WindowRectValid(core::pref::kSlotEyedropper));
    open();
    EXPECT_EQ(dialog->pos(), place);
}

} // namespace
} // namespace pexora::app
