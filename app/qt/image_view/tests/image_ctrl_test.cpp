// The image view as a window, off screen: the notification sequences of a selection drag, zoom
// clicks and panning; the outline painted from state and marching with its timer; the tools'
// cursors; scroll bars and wheel; hover; the private loop; and at every zoom the picture on the
// screen agreeing with the mapping the owners use.
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/util/modifier_keys.h"
#include "app/qt/control_painting.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/resource_images.h"
#include "app/qt/tests/notification_log.h"
#include "app/qt/tests/shown_on_screen.h"
#include "app/qt/ui_models/tests/test_bitmaps.h"

namespace pexora::qt::testing {
namespace {

using core::Rect;
using Codes = std::vector<int>;
namespace n = notify;

// The notices that come with every move or paint, left out of the sequences.
const std::initializer_list<int> kEveryMove = {n::kViewPaintBegins, n::kViewMouseOver, n::kViewArrowCursor,
                                               n::kViewToolCursor,  n::kViewReverseZoomCursor, n::kViewNoZoomCursor,
                                               n::kViewSelectionStartCursor, n::kViewHandleCursor, n::kViewMoveCursor};

// How far a colour value lies from a coordinate, counted round 256 (the gradient's values wrap).
int Apart(int value, int coordinate) {
    // C++ gives a remainder the sign of its dividend, hence the second + 256. Value 2 against 250
    // is -248, which becomes 8; value 250 against 2 is 248, which the next line turns into 8 the
    // other way round.
    const int d = ((value - coordinate) % 256 + 256) % 256;
    return std::min(d, 256 - d);
}

// Brings both sides of a comparison to one pixel format, since images of different formats do not
// compare equal.
QImage CursorPicture(const QCursor& cursor) { return cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }

// A log window holds the view in its upper 300 x 200 and a plain widget below it, and collects the
// view's notices. A test sets up a picture with Show, sends mouse and key events to the widgets,
// then compares the collected codes, the model's state and the pixels grabbed from the screen. The
// order of the members matters: the view is built with pointers to the log and the keys, and the
// model reference is taken from the finished view.
class ImageCtrlTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the view holds a pointer to it until the parent window
    // has deleted its children.
    core::ScriptedModifierKeys keys;
    NotificationLog parent;
    QWidget elsewhere{&parent};
    CImageCtrl* view = new CImageCtrl(&parent, 2356, false, &keys);
    ui::ImageViewModel& model = view->Model();

    void SetUp() override {
        parent.resize(300, 260);
        view->setGeometry(0, 0, 300, 200);
        elsewhere.setGeometry(0, 200, 300, 60);
        parent.show();
        parent.activateWindow();
        // A failed assertion here makes gtest skip the test body, so no test sends input to a
        // window that never became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    }
    // A picture whose pixel (x, y) is red x, green y.
    void Show(int width, int height, ui::ZoomMode mode) {
        model.SetImage(std::make_unique<core::CDibBitmap>(ui::testing::Gradient(width, height)));
        model.SetZoomMode(mode, true);
        // Drops the notices that setting up the picture caused, so that a test's sequence begins
        // with its own first action.
        parent.Clear();
    }
    // Mouse events go to the viewport, the child of the scroll area that shows the picture; keys
    // are sent to the view itself.
    QWidget* Surface() { return view->viewport(); }
    Codes Sequence() const { return parent.CodesWithout(kEveryMove); }

    // Every few pixels of the client area show the image pixel that the view maps them to (the
    // stretch may pick a neighbour), or the background off the picture.
    void ExpectPictureMatchesTheMapping() {
        const QImage shown = ShownOnScreen(*Surface());
        const Rect display = model.GetImageDisplayRect();
        // A client pixel covers image pixels; the stretch may take any of them or the next one.
        const core::BitmapSize image = model.Image()->GetSize();
        // Enlarged or at full size the tolerance is 1. Shrunk, it is 1 plus the image pixels per
        // client pixel, rounded up: 250 pixels shown on 25 give 1 + (250 + 24) / 25 = 11. The
        // display must be at least one pixel each way, or this divides by zero.
        const auto reach = [](int picture, int shown) { return shown >= picture ? 1 : 1 + (picture + shown - 1) / shown; };
        const int reachX = reach(image.cx, display.width());
        const int reachY = reach(image.cy, display.height());
        for (int y = 1; y < shown.height(); y += 7)
            for (int x = 1; x < shown.width(); x += 7) {
                const QColor colour = shown.pixelColor(x, y);
                core::Point pixel;
                if (!model.ClientToPixel({x, y}, pixel)) {
                    // The background is checked just outside the display rectangle. A point inside
                    // it that maps to no pixel is passed over.
                    if (x < display.left || x >= display.right || y < display.top || y >= display.bottom) {
                        EXPECT_EQ(colour, Qt::white) << x << "," << y;
                    }
                    continue;
                }
                // A failure leaves this helper at the first wrong pixel instead of reporting
                // hundreds; the calling test goes on, which is why the zoom is part of the
                // message.
                ASSERT_LE(Apart(colour.red(), pixel.x), reachX) << x << "," << y << " zoom " << model.Zoom();
                ASSERT_LE(Apart(colour.green(), pixel.y), reachY) << x << "," << y << " zoom " << model.Zoom();
            }
    }
};

TEST_F(ImageCtrlTest, SelectionDragsReportEachStepAndTheirEnd) {
    Show(300, 200, ui::ZoomMode::Fitted);   // one image pixel per client pixel
    model.SetToolMode(ui::view_tool::kSelection);
    QTest::mousePress(Surface(), Qt::LeftButton, {}, {50, 40});
    QTest::mouseMove(Surface(), {80, 60});
    QTest::mouseMove(Surface(), {120, 100});
    // The release repeats the position of the last move, and the sequence holds two dragging
    // notices for two moves: the release adds the closing notice but no further step.
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, {120, 100});
    EXPECT_EQ(Sequence(), (Codes{n::kViewButtonDown, n::kViewSelectionDragging, n::kViewSelectionDragging,
                                 n::kViewSelectionDragged}));
    EXPECT_EQ(parent.received.back().controlId, 2356);
    EXPECT_EQ(parent.Last(n::kViewSelectionDragging)->rect, (Rect{50, 40, 120, 100}));
    EXPECT_EQ(parent.Last(n::kViewSelectionDragged)->rect, (Rect{50, 40, 120, 100}));
    EXPECT_EQ(model.Selection(), (Rect{50, 40, 120, 100}));

    // Moving it past the right edge stops it flush there.
    parent.Clear();
    QTest::mousePress(Surface(), Qt::LeftButton, {}, {90, 70});
    // The press at (90, 70) is inside the selection and clear of its handles, so this moves it.
    // 200 pixels to the right would give 250 to 320; the image ends at 300, so the selection stops
    // at 230 to 300 with its width of 70 kept.
    QTest::mouseMove(Surface(), {290, 70});
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, {290, 70});
    EXPECT_EQ(model.Selection(), (Rect{230, 40, 300, 100}));
    EXPECT_EQ(Sequence(), (Codes{n::kViewButtonDown, n::kViewSelectionDragging, n::kViewSelectionDragged}));

    // Its left handle drags the left edge alone.
    parent.Clear();
    QTest::mousePress(Surface(), Qt::LeftButton, {}, {232, 70});
    // The press was 2 pixels inside the edge at 230, yet the edge ends at 180 and not at 178: it
    // goes to the cursor and does not keep the distance. The 5 pixels downward change nothing, as
    // a side handle moves along one axis.
    QTest::mouseMove(Surface(), {180, 75});
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, {180, 75});
    EXPECT_EQ(model.Selection(), (Rect{180, 40, 300, 100}));
    // The code of the press is still readable after the release.
    EXPECT_EQ(model.HitCodeOfPress(), ui::hit_code::kLeft);
    EXPECT_EQ(Sequence(), (Codes{n::kViewButtonDown, n::kViewSelectionDragging, n::kViewSelectionDragged}));
}

TEST_F(ImageCtrlTest, ZoomClicksKeepThePixelUnderTheCursorAndStopAtTheLimits) {
    Show(300, 200, ui::ZoomMode::Zoomed);
    model.SetZoomLimits(10000, 80000);
    model.SetToolMode(ui::view_tool::kZoomInDouble);
    const QPoint at(100, 50);
    core::Point before;
    ASSERT_TRUE(model.ClientToPixel({100, 50}, before));

    // Doubling makes the picture 600 x 400. Pixel (100, 50) now begins at (200, 100) in it, so the
    // view has to scroll by about (100, 50) to keep it under the cursor, which accounts for one
    // scroll notice on each axis.
    QTest::mouseClick(Surface(), Qt::LeftButton, {}, at);
    EXPECT_EQ(model.Zoom(), 20000);
    EXPECT_EQ(Sequence(), (Codes{n::kViewButtonDown, n::kViewScrolledAcross, n::kViewScrolledDown}));
    core::Point after;
    ASSERT_TRUE(model.ClientToPixel({100, 50}, after));
    EXPECT_EQ(after, before);
    // The bars of the widget and the scroll position of the model are kept separately and must
    // agree after a zoom.
    EXPECT_EQ(view->horizontalScrollBar()->value(), model.ScrollPosition().x);
    EXPECT_EQ(view->verticalScrollBar()->value(), model.ScrollPosition().y);
    ExpectPictureMatchesTheMapping();

    // Here Ctrl travels with the click event while keys.control stays false; the cursor test sets
    // the scripted keys instead.
    QTest::mouseClick(Surface(), Qt::LeftButton, Qt::ControlModifier, at);   // Ctrl reverses
    EXPECT_EQ(model.Zoom(), 10000);

    model.SetZoom(80000, false);
    parent.Clear();
    QTest::mouseClick(Surface(), Qt::LeftButton, {}, at);   // at the limit: nothing at all
    EXPECT_EQ(model.Zoom(), 80000);
    EXPECT_EQ(Sequence(), (Codes{n::kViewButtonDown}));
    // Ctrl leads away from the upper limit, so the same click that did nothing a moment ago now
    // halves the zoom.
    QTest::mouseClick(Surface(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_EQ(model.Zoom(), 40000);
}

TEST_F(ImageCtrlTest, PanningScrollsByTheDraggedPixelsBetweenItsStartAndEnd) {
    Show(300, 200, ui::ZoomMode::Zoomed);
    model.SetToolMode(ui::view_tool::kHand);
    model.SetZoom(20000, false);   // 600 x 400 in 300 x 200, less the bars
    QTest::mousePress(Surface(), Qt::LeftButton, {}, {150, 120});
    QTest::mouseMove(Surface(), {110, 90});
    QTest::mouseMove(Surface(), {70, 60});
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, {70, 60});
    const Codes sequence = Sequence();
    // Stops the test before the indexing below could run past a short sequence. How many scroll
    // notices lie between start and end is left open, hence the lower bounds.
    ASSERT_GE(sequence.size(), 4u);
    EXPECT_EQ(sequence.front(), n::kViewButtonDown);
    EXPECT_EQ(sequence[1], n::kViewPanStarted);
    EXPECT_EQ(sequence.back(), n::kViewPanEnded);
    EXPECT_GE(parent.Count(n::kViewScrolledAcross), 1);
    EXPECT_GE(parent.Count(n::kViewScrolledDown), 1);
    // The picture followed the hand: what was under the press lies under the release.
    core::Point pixel;
    ASSERT_TRUE(model.ClientToPixel({70, 60}, pixel));
    // The press at (150, 120) with no scroll yet is on pixel (75, 60) at 200 %. Dragging by (-80,
    // -60) scrolls to (80, 60), and the release point gives (70 + 80) / 2 = 75 and (60 + 60) / 2 =
    // 60.
    EXPECT_NEAR(pixel.x, 75, 1);
    EXPECT_NEAR(pixel.y, 60, 1);
    EXPECT_EQ(view->horizontalScrollBar()->value(), model.ScrollPosition().x);
    EXPECT_EQ(Surface()->cursor().shape(), Qt::ArrowCursor);
    ExpectPictureMatchesTheMapping();
}

TEST_F(ImageCtrlTest, TheOutlineIsPaintedFromStateAndMarchesWithItsTimer) {
    Show(300, 200, ui::ZoomMode::Fitted);
    model.SetSelection({50, 40, 150, 120}, false);
    // The dash pattern of the phase shown: dark dashes of 4 over a light line along the top edge.
    // (A beat of the timer between the grab and the reading of the phase is waited out.)
    const auto dashesShown = [&] {
        // Differs from any phase that is not negative, so the loop takes at least one picture; it
        // ends when the phase read before the grab is still current after it.
        int phase = -1;
        QImage shown;
        while (phase != model.OutlinePhase()) {
            phase = model.OutlinePhase();
            shown = ShownOnScreen(*Surface());
        }
        std::string pattern, expected;
        // Sixteen pixels are two periods of 8. In phase 3 the expected string is
        // "...####....####.".
        for (int x = 50; x < 66; ++x) {
            const QColor c = shown.pixelColor(x, 40);
            // A colour that is neither black nor white becomes '?', which cannot match the
            // expected string.
            pattern += c == Qt::black ? '#' : c == Qt::white ? '.' : '?';
            // The first condition keeps the pixels before the first dash light; without it their
            // negative remainders would pass the test for less than 4.
            expected += x >= 50 + phase && (x - 50 - phase) % 8 < 4 ? '#' : '.';
        }
        return std::tuple(pattern, expected, phase);
    };
    const auto [now, expectedNow, phase] = dashesShown();
    EXPECT_EQ(now, expectedNow);
    // Longer than one beat, so the phase has moved on. The second pattern is compared with the
    // phase current at that time, not with a fixed number of steps.
    QTest::qWait(ui::view_timer::kOutlineMs + 100);
    const auto [later, expectedLater, laterPhase] = dashesShown();
    EXPECT_NE(laterPhase, phase);
    EXPECT_EQ(later, expectedLater);

    // A moved selection leaves the picture as it was where the outline stood.
    model.SetSelection({60, 50, 160, 130}, false);
    QImage shown = ShownOnScreen(*Surface());
    // The row of the old top edge, left of where the moved selection begins: the gradient's own
    // colour, with its constant blue of 7, must be back.
    for (int x = 50; x < 60; ++x) EXPECT_EQ(shown.pixelColor(x, 40), QColor(x, 40, 7)) << x;

    // The static outline inverts what lies under it.
    model.SetAnimatedOutline(false);
    shown = ShownOnScreen(*Surface());
    // A step of 9 against a dash period of 8 visits every position within the period, so a line
    // that was still dashed would show up here.
    for (int x = 60; x < 160; x += 9) EXPECT_EQ(shown.pixelColor(x, 50), QColor(255 - x, 255 - 50, 255 - 7)) << x;
}

TEST_F(ImageCtrlTest, EachToolShowsItsCursorAndSaysSo) {
    Show(300, 200, ui::ZoomMode::Zoomed);
    struct Case {
        const char* where;
        // Run at the start of its case. The view is shared by all cases, so each one sets the
        // tool, cursors and zoom or selection it depends on.
        std::function<void()> set;
        QPoint at;
        int cursorId;          // one of ours, or -1
        Qt::CursorShape shape; // the system's, when not ours
        int code;
    };
    const auto selection = [&] {
        model.SetToolMode(ui::view_tool::kSelection);
        model.SetToolCursors(2354, -1, -1);
        model.SetSelection({50, 40, 150, 120}, false);
    };
    const auto zoom = [&](std::int32_t zoomNow, bool ctrl) {
        // Copies zoomNow and ctrl, which are gone by the time a case calls the returned function;
        // the model and the keys are reached through this.
        return [=, this] {
            model.SetToolMode(ui::view_tool::kZoomInDouble);
            model.SetToolCursors(2195, 2358, 2025);
            model.SetZoomLimits(10000, 80000);
            model.SetZoom(zoomNow, false);
            keys.control = ctrl;
        };
    };
    // The selection is 50 to 150 across with the right end excluded, so x = 149 is its last
    // column. Ctrl turns zooming in into zooming out, which is why 10000, the lower limit, gives
    // the no-zoom cursor with Ctrl and 80000, the upper one, without.
    const Case cases[] = {
        {"selection: outside it", selection, {20, 20}, 2354, Qt::BitmapCursor, n::kViewSelectionStartCursor},
        {"selection: 3 pixels inside its top-left corner", selection, {53, 43}, -1, Qt::SizeFDiagCursor, n::kViewHandleCursor},
        {"selection: on its right edge", selection, {149, 80}, -1, Qt::SizeHorCursor, n::kViewHandleCursor},
        {"selection: inside", selection, {100, 80}, -1, Qt::SizeAllCursor, n::kViewMoveCursor},
        {"selection: all of the image", [&] { selection(); model.SelectAll(); }, {100, 80}, -1, Qt::ArrowCursor, n::kViewArrowCursor},
        {"hand", [&] { model.SetToolMode(ui::view_tool::kHand); model.SetToolCursors(2135, -1, -1); }, {100, 80}, 2135, Qt::BitmapCursor, n::kViewToolCursor},
        {"zoom in", zoom(10000, false), {100, 80}, 2195, Qt::BitmapCursor, n::kViewToolCursor},
        {"zoom out with Ctrl", zoom(20000, true), {100, 80}, 2358, Qt::BitmapCursor, n::kViewReverseZoomCursor},
        {"Ctrl at the lower limit", zoom(10000, true), {100, 80}, 2025, Qt::BitmapCursor, n::kViewNoZoomCursor},
        {"at the upper limit", zoom(80000, false), {100, 80}, 2025, Qt::BitmapCursor, n::kViewNoZoomCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c.set();
        // Several cases share the point (100, 80). Going to the neighbouring pixel first makes the
        // move to the point a real one, and clearing in between leaves the notices of that second
        // move.
        QTest::mouseMove(Surface(), {c.at.x() + 1, c.at.y()});
        parent.Clear();
        QTest::mouseMove(Surface(), c.at);
        const QCursor cursor = Surface()->cursor();
        EXPECT_EQ(cursor.shape(), c.shape);
        // The shape says no more than that the cursor is a picture; the pixels tell one picture
        // from another.
        if (c.cursorId != -1) {
            EXPECT_EQ(CursorPicture(cursor), CursorPicture(LoadCursor(c.cursorId)));
        }
        ASSERT_NE(parent.Last(c.code), nullptr);
        // The cases that are not about zoom do not set the key, so a held Ctrl must not carry over
        // into them.
        keys.control = false;
    }

    // The zoom tools watch the modifier key: holding Ctrl turns the cursor without a move.
    zoom(20000, false)();
    QTest::mouseMove(Surface(), {100, 80});
    QTest::qWait(ui::view_timer::kModifierMs + 100);   // the timer has seen the key up
    parent.Clear();
    keys.control = true;
    QTest::qWait(ui::view_timer::kModifierMs + 100);
    EXPECT_EQ(CursorPicture(Surface()->cursor()), CursorPicture(LoadCursor(2358)));
    // Only the paint notice is filtered here, because kEveryMove would also remove the cursor
    // codes in question. Exactly one notice is expected: the change is reported, not each beat
    // with the key down.
    EXPECT_EQ(parent.CodesWithout({n::kViewPaintBegins}), (Codes{n::kViewReverseZoomCursor}));

    // Every cursor of the view is one of our pictures.
    for (const int id : {2354, 2135, 2195, 2358, 2025, 2003, 2197})
        EXPECT_EQ(LoadCursor(id).shape(), Qt::BitmapCursor) << id;
}

TEST_F(ImageCtrlTest, ScrollBarsWheelAndKeysScrollAZoomedPicture) {
    Show(400, 300, ui::ZoomMode::Zoomed);
    model.SetZoom(20000, false);   // 800 x 600 in 300 x 200
    QScrollBar& across = *view->horizontalScrollBar();
    QScrollBar& down = *view->verticalScrollBar();
    ASSERT_TRUE(across.isVisible());
    ASSERT_TRUE(down.isVisible());
    // Taken while both bars are visible, so it is already smaller than the view by their
    // thickness; the expectations below build on it.
    const QRect client = Surface()->rect();
    // The range ends one past the plain overhang: with a client 284 wide the maximum is 517, not
    // 516.
    EXPECT_EQ(across.maximum(), 800 - client.width() + 1);
    EXPECT_EQ(down.maximum(), 600 - client.height() + 1);
    EXPECT_EQ(across.pageStep(), client.width());

    const auto wheel = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
        // The pixel delta is left empty and the movement given as an angle, where 120 is one notch
        // of a usual wheel.
        QWheelEvent event(QPointF(50, 50), Surface()->mapToGlobal(QPointF(50, 50)), QPoint(), delta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(Surface(), &event);
    };
    // A system setting, so the expected positions are computed from it: a line is 8 pixels, and 3
    // lines make a notch scroll 24.
    const int lines = QApplication::wheelScrollLines();
    struct Step {
        const char* what;
        std::function<void()> act;
        core::Point scroll;
    };
    // Each step starts where the one before ended. With 3 lines the positions begin (0, 24), (24,
    // 24), then one client width further across; the last two steps go up by 8 and back to the
    // left edge.
    const Step steps[] = {
        {"wheel toward the user", [&] { wheel({0, -120}, {}); }, {0, 8 * lines}},
        {"wheel with Shift", [&] { wheel({0, -120}, Qt::ShiftModifier); }, {8 * lines, 8 * lines}},
        {"page across on the bar", [&] { across.triggerAction(QAbstractSlider::SliderPageStepAdd); }, {8 * lines + client.width(), 8 * lines}},
        {"to the bottom", [&] { down.triggerAction(QAbstractSlider::SliderToMaximum); }, {8 * lines + client.width(), down.maximum()}},
        {"arrow up key", [&] { QTest::keyClick(view, Qt::Key_Up); }, {8 * lines + client.width(), down.maximum() - 8}},
        {"to the left", [&] { across.triggerAction(QAbstractSlider::SliderToMinimum); }, {0, down.maximum() - 8}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(model.ScrollPosition(), step.scroll);
        EXPECT_EQ(across.value(), step.scroll.x);
        EXPECT_EQ(down.value(), step.scroll.y);
        ExpectPictureMatchesTheMapping();
    }
    // A notch reports each line separately, and the jump to the bottom and the arrow key add one
    // each: 5 for 3 lines. Across, the page and the jump to the left do the same. The count runs
    // from Show, so setting the zoom must add none.
    EXPECT_EQ(parent.Count(n::kViewScrolledDown), lines + 2);
    EXPECT_EQ(parent.Count(n::kViewScrolledAcross), lines + 2);

    model.SetZoomMode(ui::ZoomMode::Fitted, true);
    EXPECT_FALSE(across.isVisible());
    EXPECT_FALSE(down.isVisible());
    ExpectPictureMatchesTheMapping();
}

TEST_F(ImageCtrlTest, EveryZoomShowsThePixelsTheMappingNames) {
    Show(250, 180, ui::ZoomMode::Fitted);
    ExpectPictureMatchesTheMapping();
    model.SetZoomMode(ui::ZoomMode::Zoomed, true);
    // From a tenth, where 250 x 180 shrinks to 25 x 18 amid background, to eight times, where it
    // overflows the window; 13300 and 7500 do not divide evenly and exercise the rounding.
    for (const std::int32_t zoom : {1000, 5000, 7500, 10000, 13300, 20000, 35000, 80000}) {
        model.SetZoom(zoom, true);
        ExpectPictureMatchesTheMapping();
    }
}

TEST_F(ImageCtrlTest, HoverReportsMovesOverTheViewAndOnceThatTheMouseLeft) {
    Show(300, 200, ui::ZoomMode::Fitted);
    model.SetHoverTracking(true);
    QTest::mouseMove(Surface(), {30, 30});
    QTest::mouseMove(Surface(), {40, 30});
    EXPECT_EQ(parent.Count(n::kViewMouseOver), 2);
    // Goes to a sibling in the same window, so the mouse leaves the view without leaving the
    // application.
    QTest::mouseMove(&elsewhere, {10, 10});
    QTest::qWait(ui::view_timer::kOutlineMs + 100);
    EXPECT_EQ(parent.Count(n::kViewMouseLeft), 1);
    // A second wait of the same length shows that leaving is not reported again while the mouse
    // stays away.
    QTest::qWait(ui::view_timer::kOutlineMs + 100);
    EXPECT_EQ(parent.Count(n::kViewMouseLeft), 1);
}

TEST_F(ImageCtrlTest, ThePrivateLoopEndsOnEnterOrEscape) {
    Show(300, 200, ui::ZoomMode::Fitted);
    // Queued before the call, because RunModalLoop does not return until its loop ends; the key
    // press then arrives from inside that loop. It goes to the other widget, so the loop must
    // notice keys that are not sent to the view.
    QTimer::singleShot(0, [&] { QTest::keyClick(&elsewhere, Qt::Key_Return); });
    EXPECT_EQ(view->RunModalLoop(), 1);
    QTimer::singleShot(0, [&] { QTest::keyClick(view, Qt::Key_Escape); });
    EXPECT_EQ(view->RunModalLoop(), 2);
}

} // namespace
} // namespace pexora::qt::testing
