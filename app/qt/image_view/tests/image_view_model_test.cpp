/*
 * Drives ImageViewModel through a fake port, with no real window, and checks its state, what it
 * asks of the port and the notices it logs. The fixture builds port, log and view together; Show
 * brings up an image and clears the log, after which a test sends mouse, scroll, timer or key
 * events and compares the notices in order. The numbers rest on a client area of 200 x 200 from
 * which a scroll bar takes 16, and on zoom factors in hundredths of a percent, 10000 being 100 %.
 * SelectionTest adds a 1:1 image and a drag helper, so that its coordinates are client and image
 * pixels at once.
 */
#include "app/qt/image_view/image_view_model.h"
#include "app/qt/image_view/tests/fake_image_view.h"

#include <cstdlib>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "app/qt/ui_models/tests/notice_log.h"
#include "app/qt/ui_models/tests/test_bitmaps.h"

namespace pexora::ui::testing {
namespace {

using core::BitmapSize;
using core::Point;
using core::Rect;
namespace notice = view_notice;

// SetImage takes its bitmap by unique_ptr, so the gradient is put on the heap and handed over. A
// pixel's colour follows from its position, which lets tests recognise a pixel after it has been
// moved.
std::unique_ptr<core::CDibBitmap> MakeImage(std::int32_t width, std::int32_t height) {
    return std::make_unique<core::CDibBitmap>(Gradient(width, height));
}

class ImageViewTest : public ::testing::Test {
protected:
    // Leaves the view visible with the image in the given mode. The log is cleared last, so a test
    // sees only the notices that its own calls cause.
    void Show(std::int32_t width, std::int32_t height, ZoomMode mode = ZoomMode::Fitted) {
        view.SetImage(MakeImage(width, height));
        view.SetZoomMode(mode, true);
        view.OnShowWindow(true);
        log.Clear();
    }

    // The view is constructed from the port and the log, so both must be declared before it;
    // members are destroyed in reverse order, and the view goes first.
    FakeImageView port;
    NoticeLog log;
    ImageViewModel view{port, log};
};

// ---- display, zoom and scrolling -------------------------------------------------------------

TEST_F(ImageViewTest, ZoomedImagesGetScrollBarsOnlyWhereTheyExceedTheWindow) {
    Show(100, 60, ZoomMode::Zoomed);
    EXPECT_FALSE(port.bars[ScrollAxis::Horizontal]);
    EXPECT_FALSE(port.bars[ScrollAxis::Vertical]);
    // An image smaller than the window is centred: (200 - 100) / 2 = 50 from the left and (200 -
    // 60) / 2 = 70 from the top.
    EXPECT_EQ(view.GetImageDisplayRect(), (Rect{50, 70, 150, 130}));

    view.SetZoom(30000, false);  // 300 x 180: wider only
    EXPECT_TRUE(port.bars[ScrollAxis::Horizontal]);
    // The horizontal bar leaves 200 - 16 = 184 of height, still enough for 180, so the second bar
    // is not needed and the horizontal page keeps the full 200.
    EXPECT_FALSE(port.bars[ScrollAxis::Vertical]);
    EXPECT_EQ(port.ranges[ScrollAxis::Horizontal].maximum, 300);
    EXPECT_EQ(port.ranges[ScrollAxis::Horizontal].page, 200);

    view.SetZoomMode(ZoomMode::Fitted, true);
    EXPECT_FALSE(port.bars[ScrollAxis::Horizontal]);
    EXPECT_FALSE(port.bars[ScrollAxis::Vertical]);
    view.OnScroll(ScrollAxis::Horizontal, ScrollAction::LineForward);
    // The log has not been cleared since Show, so this also proves that the zoom and mode changes
    // above report nothing, besides the scroll that fitted mode ignores.
    EXPECT_TRUE(log.notices.empty());

    // 195 x 195 fits in 200 x 200; 205 x 195 needs the horizontal bar, which makes the window too
    // low for 195: both bars, each page the client area that the other leaves.
    view.SetZoomMode(ZoomMode::Zoomed, true);
    // Back to 100 %, so that the image sizes below are also the sizes on the screen.
    view.SetZoom(10000, false);
    view.SetImage(MakeImage(195, 195));
    EXPECT_FALSE(port.bars[ScrollAxis::Horizontal]);
    EXPECT_FALSE(port.bars[ScrollAxis::Vertical]);
    view.SetImage(MakeImage(205, 195));
    EXPECT_TRUE(port.bars[ScrollAxis::Horizontal]);
    EXPECT_TRUE(port.bars[ScrollAxis::Vertical]);
    EXPECT_EQ(port.ranges[ScrollAxis::Vertical].page, 184);
    EXPECT_EQ(port.ranges[ScrollAxis::Horizontal].page, 184);
}

// Runs one sequence of scroll actions on a single axis; each step starts from the position that
// the step before it left, so the order of the table matters.
TEST_F(ImageViewTest, ScrollActionsClampAndReportOnlyChanges) {
    Show(100, 100, ZoomMode::Zoomed);
    view.SetZoom(30000, false);  // 300 x 300 in 184 x 184: limit 300 - 184 + 1
    struct Step {
        ScrollAction action;
        std::int32_t position;
        std::int32_t expected;
    };
    // A line is 8 pixels. The page step from 8 would pass the limit and stops at 300 - 184 + 1 =
    // 117, where a further line changes nothing. EndScroll ignores its position and keeps 40, and
    // a thumb position of -5 is raised to 0.
    const Step steps[] = {
        {ScrollAction::LineBack, 0, 0},      {ScrollAction::LineForward, 0, 8}, {ScrollAction::PageForward, 0, 117},
        {ScrollAction::LineForward, 0, 117}, {ScrollAction::Start, 0, 0},       {ScrollAction::End, 0, 117},
        {ScrollAction::ThumbTrack, 40, 40},  {ScrollAction::EndScroll, 0, 40},  {ScrollAction::ThumbPosition, -5, 0},
    };
    std::size_t changes = 0;
    std::int32_t last = 0;
    for (const Step& s : steps) {
        view.OnScroll(ScrollAxis::Vertical, s.action, s.position);
        EXPECT_EQ(view.ScrollPosition().y, s.expected) << static_cast<int>(s.action);
        // Only a real change moves the content and the bar. The content moves against the scroll
        // position: going from 0 to 8 shifts it by 0 - 8 = -8, that is, upwards.
        if (s.expected != last) {
            ++changes;
            EXPECT_EQ(port.contentMoves.back(), (Point{0, last - s.expected}));
            EXPECT_EQ(port.ranges[ScrollAxis::Vertical].position, s.expected);
        }
        last = s.expected;
    }
    // One notice for each change and none for the steps that stay put: six for this table.
    EXPECT_EQ(log.Codes(), std::vector<std::int32_t>(changes, notice::kVScrolled));
    EXPECT_EQ(view.GetImageDisplayRect().top, 0);
}

// Checks the anchor of a zoom click by mapping the cursor to an image pixel before the click and
// mapping that pixel back afterwards.
TEST_F(ImageViewTest, ZoomClicksRespectTheLimitsAndKeepThePixelUnderTheCursor) {
    Show(400, 400, ZoomMode::Zoomed);
    view.SetZoomLimits(10000, 80000);
    view.SetToolMode(view_tool::kZoomInDouble);
    view.SetZoom(80000, false);
    // At 800 % the image is 3200 pixels wide and high, so 1000 lies well inside the scroll range
    // and the later correction of the position is not cut off at an end.
    view.OnScroll(ScrollAxis::Horizontal, ScrollAction::ThumbPosition, 1000);
    view.OnScroll(ScrollAxis::Vertical, ScrollAction::ThumbPosition, 1000);
    log.Clear();
    const Point cursor{90, 110};
    Point pixel;
    // With the scroll position at 1000 the cursor lies on pixel (136, 138): 1090 / 8 and 1110 / 8,
    // rounded down.
    ASSERT_TRUE(view.ClientToPixel(cursor, pixel));

    view.OnLButtonDown(cursor, {});  // at the limit: nothing but the press notice
    EXPECT_EQ(view.Zoom(), 80000);
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kButtonDown}));

    port.keys.insert(kKeyControl);
    view.OnLButtonDown(cursor, {});  // Ctrl reverses: halved
    EXPECT_EQ(view.Zoom(), 40000);
    const Point back = view.PixelToClient(pixel);
    // Pixel 136 starts at 544 when the zoom is 400 %, so the horizontal position has to come near
    // 544 - 90 = 454. Whole pixels are lost in rounding, hence the tolerance of 1.
    EXPECT_LE(std::abs(back.x - cursor.x), 1);
    EXPECT_LE(std::abs(back.y - cursor.y), 1);
    EXPECT_NE(view.ScrollPosition(), (Point{1000, 1000}));

    port.keys.clear();
    log.Clear();
    view.OnLButtonDblClk(cursor);  // a double click zooms as well
    EXPECT_EQ(view.Zoom(), 80000);
    // Only the first notice is compared, because the zoom may move the scroll position and report
    // that after the double click.
    EXPECT_EQ(log.Codes().front(), notice::kDoubleClick);

    // In fitted mode a press does not zoom.
    view.SetZoomMode(ZoomMode::Fitted, true);
    // Fitted mode keeps the stored factor, so Zoom still answers 80000 although the image is drawn
    // at another size.
    view.OnLButtonDown(cursor, {});
    EXPECT_EQ(view.Zoom(), 80000);
}

// The second argument of SetZoom asks for the centre to be kept. Pixel 92 lies in the centre at
// 100 % and starts at 92 * 2.5 = 230 at 250 %, so the view must scroll to about 230 - 92 = 138.
TEST_F(ImageViewTest, SetZoomCanKeepTheCentrePixel) {
    Show(400, 300, ZoomMode::Zoomed);
    Point before;
    view.ClientToPixel({92, 92}, before);  // the centre of the client area left by both bars
    view.SetZoom(25000, true);
    Point after;
    view.ClientToPixel({92, 92}, after);
    EXPECT_LE(std::abs(after.x - before.x), 1);
    EXPECT_LE(std::abs(after.y - before.y), 1);
    EXPECT_NE(view.ScrollPosition(), (Point{0, 0}));
}

// The image follows the hand, so the scroll position runs against the mouse: 20 to the left raises
// x from 300 to 320, and 30 down lowers y from 300 to 270. The capture lasts from the press to the
// release.
TEST_F(ImageViewTest, PanningScrollsByTheDraggedImagePixels) {
    Show(400, 400, ZoomMode::Zoomed);
    view.SetToolMode(view_tool::kHand);
    view.SetZoom(20000, false);
    view.OnScroll(ScrollAxis::Horizontal, ScrollAction::ThumbPosition, 300);
    view.OnScroll(ScrollAxis::Vertical, ScrollAction::ThumbPosition, 300);
    log.Clear();
    view.OnLButtonDown({100, 100}, {});
    EXPECT_TRUE(port.captured);
    view.OnMouseMove({80, 130}, {});  // 10 image pixels left, 15 down at 200 %
    EXPECT_EQ(view.ScrollPosition(), (Point{320, 270}));
    view.OnLButtonUp({80, 130});
    EXPECT_FALSE(port.captured);
    EXPECT_EQ(port.cursor.shape, CursorShape::Arrow);
    // The order is part of the contract: the press is reported before the pan it starts, and a
    // move on both axes reports the horizontal scroll first.
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kButtonDown, notice::kPanStarted, notice::kHScrolled,
                                                      notice::kVScrolled, notice::kPanEnded}));

    view.SetZoomMode(ZoomMode::Fitted, true);  // the hand pans only zoomed images
    log.Clear();
    view.OnLButtonDown({100, 100}, {});
    EXPECT_FALSE(port.captured);
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kButtonDown}));
}

// ---- selection --------------------------------------------------------------------------------

class SelectionTest : public ImageViewTest {
protected:
    void SetUp() override {
        Show(200, 200);  // fitted 1:1, so client and image pixels agree
        view.SetToolMode(view_tool::kSelection);
        log.Clear();
    }
    // A complete drag with a single move. Shift is passed with the move and not with the press, so
    // the minimum size has to be chosen while dragging.
    void Drag(Point from, Point to, bool shift = false) {
        view.OnLButtonDown(from, {});
        view.OnMouseMove(to, {shift});
        view.OnLButtonUp(to);
    }
    static LoggedNotice Logged(std::int32_t code, const Rect& r) { return {code, 0, r}; }
};

// The press point stays fixed and the selection grows from it towards the cursor until it has the
// minimum size, 16 with Shift and 4 without, or meets the edge of the image.
TEST_F(SelectionTest, ANewSelectionIsAtLeastTheMinimumAwayFromThePress) {
    struct Case {
        const char* name;
        Point from, to;
        bool shift;
        Rect expected;
    };
    // Right and bottom are exclusive. Rightward, 50 + 16 = 66 replaces 55; leftward, 50 - 16 = 34
    // replaces 45; upward by one pixel, 50 - 4 = 46 replaces 49. In the last case 190 + 16 = 206
    // is cut to 200, so the image edge wins over the minimum.
    const Case cases[] = {
        {"rightward with Shift", {50, 50}, {55, 90}, true, {50, 50, 66, 90}},
        {"leftward with Shift", {50, 50}, {45, 90}, true, {34, 50, 50, 90}},
        {"upward without Shift", {50, 50}, {90, 49}, false, {50, 46, 90, 50}},
        {"large", {20, 30}, {120, 130}, false, {20, 30, 120, 130}},
        {"clamped to the image", {190, 190}, {195, 199}, true, {190, 190, 200, 200}},
    };
    for (const Case& c : cases) {
        // Without this the press could land on the selection of the previous case and move or
        // resize it instead of starting a new one.
        view.SetSelection({}, true);
        log.Clear();
        Drag(c.from, c.to, c.shift);
        EXPECT_EQ(view.Selection(), c.expected) << c.name;
        // The press carries an empty rectangle; the single move and the release both carry the
        // final selection.
        EXPECT_EQ(log.notices, (std::vector<LoggedNotice>{{notice::kButtonDown, 0, {}},
                                                          Logged(notice::kSelectionChanging, c.expected),
                                                          Logged(notice::kSelectionDragEnded, c.expected)}))
            << c.name;
    }
    // The minimum in force is still that of the last case, which was dragged with Shift.
    EXPECT_EQ(view.MinimumSelection(), (BitmapSize{16, 16}));
}

// The rule is a function from the Shift state to the limits, so it can be checked by itself, as in
// the first lines, or be replaced in the view, as below.
TEST_F(SelectionTest, TheMinimumRuleIsTheProgramsToChoose) {
    const std::pair<bool, BitmapSize> model8Small[] = {{true, {8, 8}}, {false, {2, 2}}};
    for (const auto& [shift, size] : model8Small) EXPECT_EQ(MainProgramSelectionRule(8, true)(shift).minimum, size);
    EXPECT_EQ(MainProgramSelectionRule(8, false)(false).minimum, (BitmapSize{4, 4}));
    EXPECT_EQ(MainProgramSelectionRule(9, true)(true).minimum, (BitmapSize{16, 16}));

    view.SetSelectionDragRule([](bool) { return SelectionDragLimits{{1, 1}}; });
    // The width of 1 is already there, from 50 to 51. The height is 0 and must become 1; since the
    // cursor is not below the press, the top goes to 49.
    Drag({50, 50}, {51, 50});  // no lower than the press: the minimum height goes upward
    EXPECT_EQ(view.Selection(), (Rect{50, 49, 51, 50}));
}

// A press slightly inside an edge takes hold of it, and the edge then goes to the cursor itself:
// grabbed at 52 and dragged to 30, the left edge ends at 30 and not at 28.
TEST_F(SelectionTest, HandlesResizeNoSmallerThanTheMinimum) {
    view.SetSelection({50, 50, 150, 150}, false);
    log.Clear();
    Drag({52, 100}, {30, 100});  // left edge out
    EXPECT_EQ(view.Selection(), (Rect{30, 50, 150, 150}));
    Drag({30, 100}, {148, 100});  // left edge past the right one: stops 4 short of it
    // The right edge stays at 150, so the left one can get no further than 150 - 4 = 146; it does
    // not cross over and turn the selection round.
    EXPECT_EQ(view.Selection(), (Rect{146, 50, 150, 150}));
    // The code of the press can still be read after the button has been released.
    EXPECT_EQ(view.HitCodeOfPress(), hit_code::kLeft);
    view.SetSelection({50, 50, 150, 150}, false);
    // The right edge follows to 180, while 240 lies below the image and the bottom stops at 200.
    Drag({148, 148}, {180, 240});  // bottom-right corner, clamped to the image
    EXPECT_EQ(view.Selection(), (Rect{50, 50, 180, 200}));
}

// A move keeps the size of 100 x 50 and shifts the whole rectangle back when it would leave the
// image.
TEST_F(SelectionTest, MovesStopFlushWithTheImageEdge) {
    view.SetSelection({50, 50, 150, 100}, false);
    log.Clear();
    view.OnLButtonDown({100, 75}, {});
    // A shift by 80 and -5 would give 130 to 230 across; the right edge is held at 200, so the
    // left one becomes 100.
    view.OnMouseMove({180, 70}, {});
    EXPECT_EQ(view.Selection(), (Rect{100, 45, 200, 95}));
    view.OnMouseMove({180, 70}, {});  // the same pixel again: ignored
    view.OnMouseMove({5, 200}, {});
    EXPECT_EQ(view.Selection(), (Rect{0, 150, 100, 200}));
    // Ends the drag without a button release: the capture is given up and the end is reported just
    // the same. The repeated pixel above adds no notice, so two changes are logged for three
    // moves.
    view.EndDrag();
    EXPECT_FALSE(port.captured);
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kButtonDown, notice::kSelectionChanging,
                                                      notice::kSelectionChanging, notice::kSelectionDragEnded}));
}

// What counts is the resulting rectangle, not the mouse position: 146 and 147 both end with the
// top at 150 - 4 = 146, so the second move is silent although the cursor did move.
TEST_F(SelectionTest, AResizeStepThatChangesNothingIsNotReported) {
    view.SetSelection({50, 50, 150, 150}, false);
    log.Clear();
    view.OnLButtonDown({100, 52}, {});  // top edge
    view.OnMouseMove({100, 146}, {});   // stops 4 above the bottom
    view.OnMouseMove({100, 147}, {});   // still 4 above: unchanged
    view.OnLButtonUp({100, 147});
    EXPECT_EQ(view.Selection(), (Rect{50, 146, 150, 150}));
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kButtonDown, notice::kSelectionChanging,
                                                      notice::kSelectionDragEnded}));
}

TEST_F(SelectionTest, NewSelectionsNeedTheRightAndAVisibleImagePoint) {
    view.SetSelection({50, 50, 60, 60}, false);
    view.SetSelectionEnabled(false);
    // The drag begins on the image but outside the selection, where it would start a new one; with
    // that right withdrawn it neither takes the capture nor touches the old selection.
    Drag({100, 100}, {150, 150});
    EXPECT_EQ(view.Selection(), (Rect{50, 50, 60, 60}));
    EXPECT_FALSE(port.captured);

    view.SetSelectionEnabled(true);
    view.SetSelectionResizable(false);
    // The shift of 20 in both directions carries 50 to 70 and 60 to 80, and the size of 10 x 10 is
    // kept.
    Drag({51, 51}, {71, 71});  // a handle zone, but resizing is off: the selection moves
    EXPECT_EQ(view.Selection(), (Rect{70, 70, 80, 80}));
}

// Column 183 is the last one of the 184 visible, so the move scrolls by one line of 8 to the
// right. Row 100 is far from the edges and y stays 0.
TEST_F(SelectionTest, DraggingAtTheWindowEdgeScrollsAZoomedImage) {
    view.SetImage(MakeImage(400, 400));
    view.SetZoomMode(ZoomMode::Zoomed, true);  // 184 x 184 visible
    view.SetSelection({10, 10, 50, 50}, false);
    log.Clear();
    const int paints = port.paintsNow;
    view.OnLButtonDown({48, 48}, {});  // bottom-right corner
    view.OnMouseMove({183, 100}, {});
    EXPECT_EQ(view.ScrollPosition(), (Point{8, 0}));
    // One immediate paint belongs to the step that scrolls; it is counted against the value taken
    // before the press, because the setup may have painted already.
    EXPECT_EQ(port.paintsNow, paints + 1);
    // The scroll is reported before the selection change that follows from it.
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kButtonDown, notice::kHScrolled, notice::kSelectionChanging}));
    EXPECT_TRUE(view.OutlineShown());
}

// The result says whether the rectangle lies within the image, not whether anything changed: the
// repeated call answers 1 again. A rectangle reaching to 220 in an image of 200 answers 0 and is
// nevertheless stored uncut.
TEST_F(SelectionTest, SetSelectionTellsWhetherItFitsTheImage) {
    EXPECT_EQ(view.SetSelection({10, 10, 20, 20}, false), 1);
    EXPECT_EQ(view.SetSelection({10, 10, 20, 20}, false), 1);
    EXPECT_EQ(view.SetSelection({190, 10, 220, 20}, false), 0);
    EXPECT_EQ(view.Selection(), (Rect{190, 10, 220, 20}));
    EXPECT_EQ(view.SelectAll(), 1);
    EXPECT_EQ(view.Selection(), (Rect{0, 0, 200, 200}));

    ImageViewModel empty(port, log);
    // With no image there is nothing to fit into, so the selection is refused and stays empty.
    EXPECT_EQ(empty.SetSelection({1, 1, 2, 2}, true), 0);
    EXPECT_EQ(empty.Selection(), Rect{});
}

// ---- cursors ----------------------------------------------------------------------------------

TEST_F(SelectionTest, CursorsOverTheSelectionAndAroundIt) {
    constexpr std::int32_t kStart = 2354;
    // The first number is the forward cursor, here used for starting a selection; -1 leaves the
    // other two unset.
    view.SetToolCursors(kStart, -1, -1);
    view.SetSelection({50, 50, 150, 150}, false);
    struct Case {
        const char* name;
        std::optional<Point> point;
        CursorChoice cursor;
        std::int32_t code;
    };
    const Case cases[] = {
        {"3 pixels inside the top-left corner", Point{53, 53}, {CursorShape::SizeNWSE}, notice::kHandleCursor},
        {"right edge", Point{148, 100}, {CursorShape::SizeWE}, notice::kHandleCursor},
        {"inside", Point{100, 100}, {CursorShape::SizeAll}, notice::kMoveCursor},
        {"outside, on the image", Point{20, 20}, {CursorShape::Resource, kStart}, notice::kSelectionStartCursor},
        {"outside the client area", std::nullopt, {CursorShape::Arrow}, notice::kArrowCursor},
    };
    for (const Case& c : cases) {
        log.Clear();
        view.UpdateCursor(c.point);
        EXPECT_EQ(port.cursor, c.cursor) << c.name;
        EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{c.code})) << c.name;
    }
    // The selection now fills the image and has no room to move, so its inside shows the arrow
    // instead of the move cursor.
    view.SelectAll();  // a selection that cannot move shows the arrow
    log.Clear();
    view.UpdateCursor(Point{100, 100});
    EXPECT_EQ(port.cursor, (CursorChoice{CursorShape::Arrow}));
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kArrowCursor}));
    view.SetSelection({}, true);  // no selection: the arrow everywhere
    view.UpdateCursor(Point{20, 20});
    EXPECT_EQ(port.cursor, (CursorChoice{CursorShape::Arrow}));
}

// The three cursors are forward, reverse with Ctrl, and unable when the next step would pass a
// zoom limit. The limits here run from 100 % to 800 %.
TEST_F(ImageViewTest, ZoomToolCursorsFollowTheModifierAndTheLimits) {
    Show(100, 100, ZoomMode::Zoomed);
    view.SetToolMode(view_tool::kZoomInDouble);
    // The zoom tool needs a timer because a change of Ctrl alone brings no mouse event to the
    // view.
    EXPECT_EQ(port.timers[view_timer::kModifier], 150);
    view.SetToolCursors(2195, 2358, 2025);
    view.SetZoomLimits(10000, 80000);
    // OnTimer is given no position, so the port has to say where the cursor is.
    port.cursorInClient = Point{100, 100};

    view.UpdateCursor(Point{100, 100});
    EXPECT_EQ(port.cursor, (CursorChoice{CursorShape::Resource, 2195}));
    view.UpdateCursor(Point{1, 1});  // off the image
    EXPECT_EQ(port.cursor, (CursorChoice{CursorShape::Arrow}));
    port.keys.insert(kKeyControl);
    view.OnTimer(view_timer::kModifier);  // the key changed: the cursor follows
    EXPECT_EQ(port.cursor, (CursorChoice{CursorShape::Resource, 2025}));  // 50 % is below the limit
    view.OnTimer(view_timer::kModifier);  // unchanged: no new cursor
    // From 200 % the halved zoom is 100 %, exactly the lower limit and therefore allowed, so the
    // reverse cursor takes the place of the unable one.
    view.SetZoom(20000, false);
    view.UpdateCursor(Point{100, 100});
    EXPECT_EQ(port.cursor, (CursorChoice{CursorShape::Resource, 2358}));
    // Four cursor changes in all; the second timer tick with Ctrl still held adds nothing.
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kForwardCursor, notice::kArrowCursor, notice::kUnableCursor,
                                                      notice::kReverseCursor}));

    view.SetToolCursors(2195, 2358, -1);  // an unset cursor leaves the current one
    // Ctrl is still down and half of 100 % is again too small, but the unable cursor is now unset:
    // the old one stays and no notice is sent.
    view.SetZoom(10000, false);
    log.Clear();
    view.UpdateCursor(Point{100, 100});
    EXPECT_EQ(port.cursor, (CursorChoice{CursorShape::Resource, 2358}));
    EXPECT_TRUE(log.notices.empty());

    // The hand has no use for the modifier: its timer is stopped and the forward cursor appears
    // even though Ctrl is still held.
    view.SetToolMode(view_tool::kHand);
    EXPECT_EQ(port.timers.count(view_timer::kModifier), 0u);
    view.UpdateCursor(Point{100, 100});
    EXPECT_EQ(port.cursor, (CursorChoice{CursorShape::Resource, 2195}));
}

// ---- rotation, mirroring, colour ---------------------------------------------------------------

TEST_F(ImageViewTest, RotationTurnsTheSelectionWithTheImage) {
    struct Case {
        std::int32_t degrees;
        Rect expected;
    };
    for (const Case c : {Case{90, {120, 10, 180, 50}}, Case{270, {20, 250, 80, 290}}}) {
        // A fresh image for each angle, since the rotation replaces the 300 x 200 one with one of
        // 200 x 300.
        Show(300, 200);
        view.SetSelection({10, 20, 50, 80}, false);
        const std::int64_t corner = view.Image()->GetPixel(10, 20);
        log.Clear();
        view.RotateImage(c.degrees);
        EXPECT_EQ(view.Image()->GetSize(), (BitmapSize{200, 300})) << c.degrees;
        EXPECT_EQ(view.Selection(), c.expected) << c.degrees;
        // The selection's top-left pixel is the matching corner pixel of the turned selection.
        const Rect& s = view.Selection();
        // Right and bottom are exclusive, hence the - 1: pixel (10, 20) goes to (179, 10) at 90
        // degrees and to (20, 289) at 270.
        const std::int64_t turned = c.degrees == 90 ? view.Image()->GetPixel(s.right - 1, s.top)
                                                    : view.Image()->GetPixel(s.left, s.bottom - 1);
        EXPECT_EQ(turned, corner) << c.degrees;
        EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kRotated}));
    }
}

// Mirroring swaps and reflects the edges: across, 10 to 50 becomes 300 - 50 = 250 to 300 - 10 =
// 290; down, 20 to 80 becomes 200 - 80 = 120 to 200 - 20 = 180.
TEST_F(ImageViewTest, MirroringMirrorsANonEmptySelectionAndSaysWhichWay) {
    Show(300, 200);
    struct Case {
        bool h, v;
        Rect expected;
        std::vector<std::int32_t> codes;
    };
    const Case cases[] = {
        {true, false, {250, 20, 290, 80}, {notice::kMirroredLeftRight}},
        {false, true, {10, 120, 50, 180}, {notice::kMirroredTopBottom}},
        {true, true, {250, 120, 290, 180}, {notice::kMirroredBoth}},
    };
    for (const Case& c : cases) {
        view.SetSelection({10, 20, 50, 80}, false);
        log.Clear();
        view.FlipImage(c.h, c.v);
        EXPECT_EQ(view.Selection(), c.expected);
        EXPECT_EQ(log.Codes(), c.codes);
        // The same flip again restores the image for the next case; its notice is dropped by the
        // Clear there.
        view.FlipImage(c.h, c.v);
    }
    view.SetSelection({}, true);
    log.Clear();
    const std::int64_t before = view.Image()->GetPixel(0, 0);
    view.FlipImage(true, false);
    EXPECT_NE(view.Image()->GetPixel(0, 0), before);  // the image is mirrored all the same
    EXPECT_TRUE(log.notices.empty());
}

// At 200 % the client point (21, 41) falls on pixel (10, 20), whose gradient colour is made of x,
// y and 7.
TEST_F(ImageViewTest, PixelColourAndMappingWithoutAnImage) {
    Show(100, 100);  // fitted at 200 %
    core::ColourRef colour = 0;
    ASSERT_TRUE(view.GetPixelColor({21, 41}, colour));
    EXPECT_EQ(colour, core::rgb(10, 20, 7));
    // Red is in the lowest byte: 0x0A is 10, 0x14 is 20, and 7 is the blue on top.
    EXPECT_EQ(colour, 0x07140Au);
    Point pixel;
    // The client area runs from 0 to 199, so 200 is the first column outside it.
    EXPECT_FALSE(view.ClientToPixel({200, 50}, pixel));

    ImageViewModel empty(port, log);
    EXPECT_FALSE(empty.ClientToPixel({5, 5}, pixel));
    // Failure also overwrites the output with (-1, -1), so a value from an earlier call cannot be
    // mistaken for a hit.
    EXPECT_EQ(pixel, (Point{-1, -1}));
    EXPECT_FALSE(empty.GetPixelColor({5, 5}, colour));
    EXPECT_EQ(empty.GetImageDisplayRect(), Rect{});
    Rect r;
    empty.ClientToImageRect({0, 0, 10, 10}, r);
    EXPECT_EQ(r, Rect{});

    core::CDibBitmap borrowed = Gradient(50, 50, 100);  // shown, not owned
    empty.SetBorrowedImage(&borrowed);
    // The 50 x 50 image is fitted at 400 %, which puts (4, 4) on pixel (1, 1); the third argument
    // of Gradient adds 100 to the red.
    ASSERT_TRUE(empty.GetPixelColor({4, 4}, colour));
    EXPECT_EQ(colour, core::rgb(101, 1, 7));
}

// Points in the margin must be refused before the division by the zoom: at (19, 59) the offset is
// -1, and -1 / 8 is 0 in integers, which would pass for pixel (0, 0).
TEST_F(ImageViewTest, OnlyPointsOnThePictureNameAPixel) {
    Show(20, 10, ZoomMode::Zoomed);
    view.SetZoom(80000, false);  // 160 x 80, centred in 200 x 200
    ASSERT_EQ(view.GetImageDisplayRect(), (Rect{20, 60, 180, 140}));
    struct Case {
        Point client;
        bool onPicture;
        Point pixel;
    };
    // A pixel covers 8 client pixels, so 27 still belongs to pixel 0 and 28 begins pixel 1. Points
    // 179 and 139 are the last on the picture, 180 and 140 the first beyond it.
    const Case cases[] = {
        {{20, 60}, true, {0, 0}},    {{179, 139}, true, {19, 9}}, {{27, 67}, true, {0, 0}},  {{28, 68}, true, {1, 1}},
        {{15, 100}, false, {}},      {{2, 2}, false, {}},         {{19, 59}, false, {}},     {{100, 55}, false, {}},
        {{180, 100}, false, {}},     {{100, 140}, false, {}},
    };
    for (const Case& c : cases) {
        Point pixel;
        core::ColourRef colour = 0;
        EXPECT_EQ(view.ClientToPixel(c.client, pixel), c.onPicture) << c.client.x << "," << c.client.y;
        EXPECT_EQ(view.GetPixelColor(c.client, colour), c.onPicture) << c.client.x << "," << c.client.y;
        if (c.onPicture) {
            EXPECT_EQ(pixel, c.pixel) << c.client.x << "," << c.client.y;
        }
    }
}

// ---- timers, hover and painting ---------------------------------------------------------------

TEST_F(ImageViewTest, TheOutlineMarchesAndHoverEndsWhenTheCursorLeaves) {
    Show(200, 200);
    EXPECT_EQ(port.timers[view_timer::kOutline], 300);
    view.SetHoverTracking(true);
    view.OnMouseMove({10, 10}, {});
    view.OnTimer(view_timer::kOutline);  // no selection: the phase stays
    EXPECT_EQ(view.OutlinePhase(), 0);
    view.SetSelection({10, 10, 40, 40}, false);
    // Nine ticks end at phase 1, one step into the second round of eight.
    for (int i = 0; i < 9; ++i) view.OnTimer(view_timer::kOutline);
    EXPECT_EQ(view.OutlinePhase(), 1);
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kMouseOver, notice::kMouseLeft}));

    // Switching the animation off returns the phase to 0 and holds it there; the outline is then
    // one run for each side of the rectangle.
    view.SetAnimatedOutline(false);
    EXPECT_EQ(view.OutlinePhase(), 0);
    view.OnTimer(view_timer::kOutline);
    EXPECT_EQ(view.OutlinePhase(), 0);
    EXPECT_EQ(view.OutlineRuns().size(), 4u);

    view.OnShowWindow(false);
    EXPECT_EQ(port.timers.count(view_timer::kOutline), 0u);
}

// BeginPaint works out what to draw and reports the start of the painting; the drawing is left to
// whoever receives the result.
TEST_F(ImageViewTest, PaintingDrawsTheVisiblePartAndAnnouncesItself) {
    Show(100, 100, ZoomMode::Zoomed);
    view.SetZoom(40000, false);  // 400 x 400 in 184 x 184
    view.OnScroll(ScrollAxis::Horizontal, ScrollAction::ThumbPosition, 100);
    view.SetSelection({30, 30, 40, 40}, false);
    log.Clear();
    const ImageViewPaint paint = view.BeginPaint();
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kPaintBegins}));
    ASSERT_TRUE(paint.drawImage);
    // The visible part grown by 4 pixels on every side, in whole image pixels.
    EXPECT_EQ(paint.source, (Rect{24, 0, 72, 47}));
    // The source mapped back to the client area: 24 * 4 - 100 = -4 and 72 * 4 - 100 = 188. The
    // outline below starts at 30 * 4 - 100 = 20 and 30 * 4 = 120.
    EXPECT_EQ(paint.destination, (Rect{-4, 0, 188, 188}));
    EXPECT_EQ(paint.outline.front(), (PixelRun{20, 120, 4, false}));

    ImageViewModel empty(port, log);
    EXPECT_FALSE(empty.BeginPaint().drawImage);
}

// The return value of OnKeyDown tells whether the key was used up: 'X' is passed on, while Enter
// ends the loop with result 1.
TEST_F(ImageViewTest, ThePrivateModalLoopEndsOnEnterOrEscape) {
    view.ModalLoop().Begin();
    EXPECT_FALSE(view.OnKeyDown('X'));
    EXPECT_TRUE(view.OnKeyDown(kKeyReturn));
    EXPECT_EQ(view.ModalLoop().Result(), 1);
    EXPECT_FALSE(view.ModalLoop().Continue());
}

} // namespace
} // namespace pexora::ui::testing
