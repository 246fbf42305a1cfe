/*
 * Checks the gallery model without a window, through a fake view that records what the model asks
 * of it and a log of the notices it sends. The tests feed it mouse points, keys and scroll
 * actions, then compare cell rectangles, scroll positions, selected items and notices. Most work
 * with cells of 120 x 120 in a client area of 420 x 300, three columns with two whole rows and
 * half a third, and their expected numbers follow from that. Layout has to be computed before
 * points and cells mean anything, which AddItems does after adding. Tables run independent cases
 * on a new bench each, while a few step lists carry the state from one step to the next.
 */
#include "app/qt/gallery/tests/gallery_fixture.h"

#include <string>
#include <vector>

namespace pexora::ui::testing {
namespace {

using core::Point;
using core::Rect;
namespace notice = gallery_notice;

// ---- layout -----------------------------------------------------------------------------------

TEST(GalleryLayout, ColumnsRowsAndScrollRangeFromTheClientArea) {
    struct Case {
        const char* name;
        int count;
        Rect client;
        int columns, wholeRows, visibleRows, limit;
    };
    // Whole rows round down and visible rows round up: 300 / 120 gives 2 and 3. The limit is the
    // number of rows less the whole ones, so 7 items in 3 columns give 3 - 2 = 1. A window smaller
    // than a cell still counts one column and one whole row, so 3 items can scroll by 2.
    const Case cases[] = {
        {"3.5 x 2.5 cells", 7, {0, 0, 420, 300}, 3, 2, 3, 1},
        {"exactly 3 x 2 cells", 7, {0, 0, 360, 240}, 3, 2, 2, 1},
        {"everything fits", 6, {0, 0, 360, 240}, 3, 2, 2, 0},
        {"smaller than a cell", 3, {0, 0, 50, 50}, 1, 1, 1, 2},
        {"no items", 0, {0, 0, 420, 300}, 3, 2, 3, 0},
    };
    for (const Case& c : cases) {
        GalleryBench b;
        // The client size must be in place before AddItems, which computes the layout from it.
        b.view.client = c.client;
        b.AddItems(c.count);
        EXPECT_EQ(b.gallery.Columns(), c.columns) << c.name;
        EXPECT_EQ(b.gallery.WholeRows(), c.wholeRows) << c.name;
        EXPECT_EQ(b.gallery.VisibleRows(), c.visibleRows) << c.name;
        EXPECT_EQ(b.gallery.ScrollLimit(), c.limit) << c.name;
        EXPECT_EQ(b.view.barLimit, c.limit) << c.name;
        EXPECT_EQ(b.view.barVisible, c.limit != 0) << c.name;
    }
}

TEST_F(GalleryTest, ACellWithoutSizeCountsAsOnePixel) {
    AddItems(7);
    gallery.SetCellRect({0, 0, 0, 0});
    // A width of 0 is taken as 1, which avoids dividing by zero and puts 420 columns in the client
    // area. The 7 items then fill part of one row, so there is nothing to scroll.
    EXPECT_EQ(gallery.Columns(), 420);
    EXPECT_EQ(gallery.HitTest({3, 0}), 3);
    gallery.OnVScroll(ScrollAction::End);
    EXPECT_EQ(gallery.ScrollPosition(), 0);
}

TEST_F(GalleryTest, FitCellToLargestAddsTheMarginsTwiceAndOneLabelLine) {
    gallery.SetLabelFont(13, 12);
    // The widest and the tallest picture are different items, so the two maxima have to be found
    // separately.
    const core::BitmapSize sizes[] = {{105, 40}, {60, 70}, {20, 20}};
    // No picture can be loaded here, which shows that the fit works from the sizes alone.
    gallery.SetCallbacks([](std::int32_t, core::CDibBitmap&) { return false; },
                         [&](std::int32_t i) { return sizes[i]; });
    AddItems(3);
    gallery.FitCellToLargest();
    // Width is 105 + 16 = 121, and height is 70 + 16 = 86 plus the label line of 13.
    EXPECT_EQ(gallery.Cell(), (Rect{0, 0, 121, 13 + 86}));
}

TEST_F(GalleryTest, FitCellsToClientPicksTheMostSquareCellsAndKeepsTheMinimum) {
    view.client = {0, 0, 600, 400};
    AddItems(6);
    gallery.SetAutoFit();
    // Three columns of two rows make 600 / 3 by 400 / 2, exactly square; two columns of three rows
    // would give 300 x 133.
    EXPECT_EQ(gallery.Cell(), (Rect{0, 0, 200, 200}));  // 3 columns of 2 rows
    EXPECT_EQ(gallery.Columns(), 3);

    GalleryBench many;
    many.view.client = {0, 0, 300, 200};
    many.AddItems(40);
    many.gallery.SetAutoFit();
    // Eight columns of five rows would give 300 / 8 = 37 by 200 / 5 = 40. At 60 x 60 just five
    // columns fit, so the 40 items no longer all fit the height.
    EXPECT_EQ(many.gallery.Cell(), (Rect{0, 0, 60, 60}));  // 37 x 40 raised to the minimum
}

// ---- scrolling --------------------------------------------------------------------------------

TEST_F(GalleryTest, TheBottomIsTheScrollLimitSoTheLastRowShowsWhole) {
    AddItems(7);  // 3 columns, 2 whole rows: rows 0-2, the last one partly filled
    gallery.OnVScroll(ScrollAction::End);
    EXPECT_EQ(gallery.ScrollPosition(), 1);
    // The content moves up by one cell height, hence the negative distance. The area below covers
    // three columns and all three visible rows, so it reaches past the window's bottom at 300.
    EXPECT_EQ(view.scrolls, (std::vector<std::int32_t>{-120}));
    EXPECT_EQ(view.scrollArea, (Rect{0, 0, 360, 360}));
    // The point is at 130 + 120 = 250 in the content, in row 2, whose first item is 2 * 3 = 6.
    EXPECT_EQ(gallery.HitTest({10, 130}), 6);
    EXPECT_EQ(gallery.GetFirstVisible(), 3);
    // Six items need just two rows, so the limit drops to 0 and the old position 1 would lie
    // beyond it.
    gallery.RemoveItem(6);  // everything fits again: back to the top
    EXPECT_EQ(gallery.ScrollPosition(), 0);
    EXPECT_FALSE(view.barVisible);
}

TEST_F(GalleryTest, ShowingTheWindowCutsACellTallerThanIt) {
    AddItems(2);
    gallery.SetCellRect({0, 0, 120, 400});
    // The oversized height is cut when the window is shown, so that a whole cell fits; the width
    // is left alone.
    gallery.OnShowWindow(true);
    EXPECT_EQ(gallery.Cell(), (Rect{0, 0, 120, 300}));
}

TEST_F(GalleryTest, ScrollActionsMoveByRowsAndStopAtTheEnds) {
    AddItems(40);  // 14 rows, limit 12
    struct Step {
        ScrollAction action;
        std::int32_t position;
        std::int32_t expected;
    };
    // Each step starts from the position the last one left. A page is two rows (1 to 3), a thumb
    // position of 50 is held to the limit of 12, and EndScroll moves nothing. The middle number
    // matters to the two thumb actions alone.
    const Step steps[] = {
        {ScrollAction::LineBack, 0, 0},        {ScrollAction::LineForward, 0, 1},  {ScrollAction::PageForward, 0, 3},
        {ScrollAction::ThumbTrack, 50, 12},    {ScrollAction::PageForward, 0, 12}, {ScrollAction::PageBack, 0, 10},
        {ScrollAction::EndScroll, 0, 10},      {ScrollAction::Start, 0, 0},        {ScrollAction::ThumbPosition, 7, 7},
    };
    for (const Step& s : steps) {
        gallery.OnVScroll(s.action, s.position);
        EXPECT_EQ(gallery.ScrollPosition(), s.expected) << static_cast<int>(s.action);
        EXPECT_EQ(view.barPosition, s.expected);
    }
    // The sign is that of a mouse wheel: a positive turn goes back a row (7 to 6), a negative one
    // forward.
    gallery.ScrollLine(120);
    EXPECT_EQ(gallery.ScrollPosition(), 6);
    gallery.ScrollLine(-120);
    EXPECT_EQ(gallery.ScrollPosition(), 7);
    // Item 10 is in row 10 / 3 = 3, and that row becomes the top one.
    gallery.ScrollToItem(10);
    EXPECT_EQ(gallery.ScrollPosition(), 3);
}

TEST_F(GalleryTest, EnsureVisibleBringsARowToTheNearerEdge) {
    AddItems(40);
    // With two whole rows, row 6 is the last of them when row 5 is at the top: 6 - 2 + 1 = 5.
    gallery.EnsureVisible(20);  // row 6 becomes the last whole row
    EXPECT_EQ(gallery.ScrollPosition(), 5);
    gallery.EnsureVisible(17);  // row 5 is shown whole: nothing
    EXPECT_EQ(gallery.ScrollPosition(), 5);
    gallery.EnsureVisible(4);   // row 1 becomes the first row
    EXPECT_EQ(gallery.ScrollPosition(), 1);
    // An index past the last item is ignored, not moved to the nearest valid one.
    gallery.EnsureVisible(99);
    EXPECT_EQ(gallery.ScrollPosition(), 1);
}

TEST_F(GalleryTest, ReverseOrderMirrorsAnchorAndFocus) {
    AddItems(7);
    gallery.OnLButtonDown(CentreOf(1), {});
    gallery.SetMultiSelect(true);
    gallery.OnLButtonDown(CentreOf(4), {.shift = true});
    // After the Shift click the anchor is the item just clicked and the focus is the one the range
    // started from.
    ASSERT_EQ(gallery.Anchor(), 4);
    ASSERT_EQ(gallery.Focus(), 1);
    gallery.ReverseOrder();
    // An index i becomes 7 - 1 - i, so 4 turns into 2 and 1 into 5. The selection stays with its
    // items: 1 to 4 become 5 to 2.
    EXPECT_EQ(gallery.Anchor(), 2);
    EXPECT_EQ(gallery.Focus(), 5);
    EXPECT_EQ(gallery.GetItemLabel(0), "Item 6");
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{2, 3, 4, 5}));
}

// ---- geometry ---------------------------------------------------------------------------------

TEST_F(GalleryTest, HitTestAndCellsFollowTheScrollPosition) {
    AddItems(7);
    // The misses differ in kind: (130, 250) is an empty cell after the last item, (370, 10) lies
    // right of the columns, and x = -1 must not be rounded into column 0. (10, 299) still hits
    // item 6 in the half-shown row.
    const std::pair<Point, std::int32_t> hits[] = {
        {{10, 10}, 0}, {{250, 130}, 5}, {{130, 250}, -1}, {{370, 10}, -1}, {{-1, 5}, -1}, {{10, 299}, 6},
    };
    for (const auto& [point, expected] : hits) EXPECT_EQ(gallery.HitTest(point), expected) << point.x << "," << point.y;
    gallery.OnVScroll(ScrollAction::End);
    EXPECT_EQ(gallery.HitTest({10, 10}), 3);
    EXPECT_EQ(gallery.HitTest({130, 130}), -1);
    EXPECT_EQ(gallery.CellRect(6), (Rect{0, 120, 120, 240}));
    // A cell scrolled out of view keeps a rectangle, with negative coordinates, and is not
    // reported as empty.
    EXPECT_EQ(gallery.CellRect(0), (Rect{0, -120, 120, 0}));
}

TEST_F(GalleryTest, LabelAndImageAreasByLabelPosition) {
    gallery.SetLabelFont(13, 12);
    AddItems(1);
    struct Case {
        int position;
        bool inside;
        Rect label, imageArea, image100x50;
    };
    // A label inside the cell takes 13 + 4 = 17 pixels from the picture's height of 112, at the
    // bottom for 2 and at the top for 1. The 100 x 50 picture is scaled to 112 x 56 and centred:
    // in the first case 4 + (95 - 56) / 2 = 23. Position 0 has a label area without height.
    const Case cases[] = {
        {2, true, {2, 105, 118, 118}, {4, 4, 116, 99}, {4, 23, 116, 79}},
        {1, true, {2, 2, 118, 15}, {4, 21, 116, 116}, {4, 40, 116, 96}},
        {0, true, {2, 2, 118, 2}, {4, 4, 116, 116}, {4, 32, 116, 88}},
        {2, false, {2, 105, 118, 118}, {4, 4, 116, 116}, {4, 32, 116, 88}},
    };
    for (const Case& c : cases) {
        gallery.SetLabelPosition(c.position);
        gallery.SetLabelInside(c.inside);
        EXPECT_EQ(gallery.LabelArea(0), c.label) << c.position << c.inside;
        EXPECT_EQ(gallery.ImageArea(0), c.imageArea) << c.position << c.inside;
        EXPECT_EQ(gallery.PlaceImage(0, {100, 50}), c.image100x50) << c.position << c.inside;
    }
}

TEST_F(GalleryTest, AnImageGivesWayToALabelDrawnOverIt) {
    gallery.SetLabelFont(13, 12);
    gallery.SetLabelInside(false);
    AddItems(1);  // "Item 0": 42 x 12 pixels, less 3 on every side
    gallery.SetLabelPosition(1);
    // Without a label the picture would run from 4 to 116. The trimmed text is 42 - 6 = 36 wide,
    // so 18 comes off each side: 4 + 18 = 22 and 116 - 18 = 98.
    EXPECT_EQ(gallery.PlaceImage(0, {100, 100}), (Rect{22, 22, 98, 98}));  // half the overlap off each side
    gallery.SetLabelPosition(2);
    // The trimmed text is 12 - 6 = 6 high, so the bottom rises by 10 to 106. The picture stays
    // square at 102 and is centred across the cell, from 9 to 111.
    EXPECT_EQ(gallery.PlaceImage(0, {100, 100}), (Rect{9, 4, 111, 106}));  // the bottom rises by the overlap + 4
}

TEST_F(GalleryTest, PaintPlansCellsLabelsAndTheBackgroundAround) {
    gallery.SetLabelFont(13, 12);
    // Supplies a single colour for labels of up to three lines, so that running out of colours is
    // covered.
    gallery.SetColourSource([](std::int32_t, std::vector<core::ColourRef>& c) { c.push_back(core::rgb(255, 0, 0)); });
    gallery.AddItem("a\nbb\nccc", false);
    AddItems(3);
    // The area to repaint reaches into cells 0 and 1, so just these are planned although there are
    // four items.
    const GalleryPaint plan = gallery.PlanPaint({0, 0, 200, 100});
    EXPECT_EQ(plan.items, (std::vector<std::int32_t>{0, 1}));
    // Cells 4-8 are empty; right of the 3 columns and below the 3 rows is background.
    EXPECT_EQ(plan.background.size(), 5u + 1u);
    EXPECT_EQ(plan.background.back(), (Rect{360, 0, 420, 300}));

    gallery.OnLButtonDown(CentreOf(0), {});
    const CellPaint cell = gallery.PlanCell(0, {100, 100});
    EXPECT_TRUE(cell.selected);
    EXPECT_EQ(cell.faceColour, gallery.Colours().highlight);
    EXPECT_EQ(cell.face, (Rect{1, 1, 119, 119}));
    EXPECT_EQ(cell.imageFrame, (Rect{cell.image.left - 1, cell.image.top - 1, cell.image.right + 1, cell.image.bottom + 1}));
    ASSERT_EQ(cell.label.size(), 3u);
    EXPECT_EQ(cell.label[0].text, "a");
    // Being selected overrides the first line's colour; the lines after it keep theirs from the
    // colour source.
    EXPECT_EQ(cell.label[0].colour, gallery.Colours().highlightText);
    EXPECT_EQ(cell.label[1].colour, core::rgb(255, 0, 0));
    EXPECT_EQ(cell.label[2].colour, core::rgb(255, 0, 0));  // fewer colours than lines: the last one
    EXPECT_EQ(cell.label[2].text, "ccc");
    // The first line takes the label area, 105 to 118, and each further line goes 13 lower, so the
    // second starts at 118 and runs out of the cell.
    EXPECT_EQ(cell.label[1].rect, (Rect{2, 118, 118, 131}));
    EXPECT_EQ(cell.label[0].format, text_format::kPathEllipsis | text_format::kNoPrefix | text_format::kSingleLine |
                                        text_format::kVCenter | text_format::kCenter);
}

// ---- selection --------------------------------------------------------------------------------

TEST(GallerySelection, ClicksWithAndWithoutModifiers) {
    struct Click {
        std::int32_t item;  // -1: a point outside the items
        MouseKeys keys;
    };
    struct Case {
        const char* name;
        bool reselect;
        bool clearOnEmpty;
        std::vector<Click> before;
        Click click;
        std::vector<std::int32_t> selected;
        bool notified;
    };
    const MouseKeys plain{}, ctrl{.control = true}, shift{.shift = true};
    // Shift replaces the range it made before and does not add to it: 1 to 5 followed by Shift on
    // 3 leaves 1 to 3. Items picked with Ctrl outside that range stay, so 0, then Ctrl on 5, then
    // Shift on 6 gives 0, 5 and 6. Ctrl cannot take the last selected item away.
    const Case cases[] = {
        {"plain click", false, true, {}, {2, plain}, {2}, true},
        {"plain click on a selected item", false, true, {{1, plain}, {3, ctrl}}, {3, plain}, {1, 3}, false},
        {"plain click on a selected item, reselecting", true, true, {{1, plain}, {3, ctrl}}, {3, plain}, {3}, true},
        {"ctrl on the only selected item", false, true, {{4, plain}}, {4, ctrl}, {4}, false},
        {"ctrl takes one of two away", false, true, {{1, plain}, {2, ctrl}}, {1, ctrl}, {2}, true},
        {"shift after ctrl keeps the ctrl item", false, true, {{0, plain}, {5, ctrl}}, {6, shift}, {0, 5, 6}, true},
        {"shift narrows the last range", false, true, {{1, plain}, {5, shift}}, {3, shift}, {1, 2, 3}, true},
        {"shift on the same range", false, true, {{2, plain}}, {2, shift}, {2}, false},
        {"empty click clears", false, true, {{1, plain}, {2, ctrl}}, {-1, plain}, {}, true},
        {"empty click kept", false, false, {{1, plain}}, {-1, plain}, {1}, false},
        {"empty click with nothing selected", false, true, {}, {-1, plain}, {}, false},
    };
    for (const Case& c : cases) {
        GalleryBench b;
        b.AddItems(7);
        b.gallery.SetMultiSelect(true);
        b.gallery.SetReselectOnClick(c.reselect);
        b.gallery.SetClearOnEmptyClick(c.clearOnEmpty);
        auto click = [&](const Click& k) {
            // x = 400 is right of the three columns, which end at 360, so the click hits no item.
            b.gallery.OnLButtonDown(k.item < 0 ? Point{400, 10} : b.CentreOf(k.item), k.keys);
        };
        for (const Click& k : c.before) click(k);
        // The clicks that set the case up send notices too; clearing them leaves those of the
        // click under test.
        b.log.Clear();
        click(c.click);
        EXPECT_EQ(b.Selected(), c.selected) << c.name;
        // A click that changes the selection sends exactly one notice, and one that leaves it as
        // it was sends none.
        EXPECT_EQ(b.log.Codes(), c.notified ? std::vector<std::int32_t>{notice::kSelectionChanged} : std::vector<std::int32_t>{})
            << c.name;
    }
}

// Seven items in rows of three: 0 1 2 / 3 4 5 / 6.
TEST(GallerySelection, KeysMoveTheKeyboardItemAndSelectAsClicksDo) {
    struct Key {
        int key;
        MouseKeys keys;
    };
    struct Case {
        const char* name;
        bool multi;
        // This click selects the item as well, so the keys start from a selection and not just
        // from a mark.
        std::int32_t clicked;  // a plain click before the keys; -1 for none
        std::vector<Key> keys;
        std::vector<std::int32_t> selected;
        std::int32_t keyboardItem;
        std::size_t notices;
    };
    const MouseKeys plain{}, ctrl{.control = true}, shift{.shift = true};
    // Up and Down move by 3. Down from 5 would reach 8, past the last item, so it stays and sends
    // nothing. With Shift+End from 1 the range is 1 to 6, and Shift+Up then ends it at 6 - 3 = 3.
    // Ctrl with an arrow sends no notice because it leaves the selection alone.
    const Case cases[] = {
        {"right selects the next item alone", true, 1, {{kKeyRight, plain}}, {2}, 2, 1},
        {"down goes a row", true, 1, {{kKeyDown, plain}}, {4}, 4, 1},
        {"arrows stop at the first item", true, 0, {{kKeyLeft, plain}, {kKeyUp, plain}}, {0}, 0, 0},
        {"down from the last full row stays", true, 5, {{kKeyDown, plain}}, {5}, 5, 0},
        {"end and home", true, 3, {{kKeyEnd, plain}, {kKeyHome, plain}}, {0}, 0, 2},
        {"the first key starts at the first item", true, -1, {{kKeyRight, plain}}, {0}, 0, 1},
        {"shift extends from the plain selection", true, 1, {{kKeyRight, shift}, {kKeyDown, shift}}, {1, 2, 3, 4, 5}, 5, 2},
        {"shift back narrows the range", true, 1, {{kKeyEnd, shift}, {kKeyUp, shift}}, {1, 2, 3}, 3, 2},
        {"ctrl moves the mark alone, ctrl+space adds", true, 1,
         {{kKeyRight, ctrl}, {kKeyRight, ctrl}, {kKeySpace, ctrl}}, {1, 3}, 3, 1},
        {"ctrl+space takes an item away", true, 1, {{kKeyRight, shift}, {kKeySpace, ctrl}}, {1}, 2, 2},
        {"ctrl+space keeps the only selected item", true, 1, {{kKeySpace, ctrl}}, {1}, 1, 0},
        {"shift after ctrl+space keeps the earlier items", true, 0,
         {{kKeyRight, ctrl}, {kKeyRight, ctrl}, {kKeySpace, ctrl}, {kKeyDown, shift}}, {0, 2, 3, 4, 5}, 5, 2},
        {"without multiple selection shift moves plainly", false, 1, {{kKeyRight, shift}}, {2}, 2, 1},
    };
    for (const Case& c : cases) {
        GalleryBench b;
        b.AddItems(7);
        // The expected items of Up and Down hold just for rows of three, so another layout would
        // make every case below meaningless.
        ASSERT_EQ(b.gallery.Columns(), 3);
        b.gallery.SetMultiSelect(c.multi);
        if (c.clicked >= 0) b.gallery.OnLButtonDown(b.CentreOf(c.clicked), plain);
        b.log.Clear();
        // A navigation key counts as handled even when the mark cannot move, so a caller does not
        // pass it on.
        for (const Key& k : c.keys) EXPECT_TRUE(b.gallery.OnNavigationKey(k.key, k.keys)) << c.name;
        EXPECT_EQ(b.Selected(), c.selected) << c.name;
        EXPECT_EQ(b.gallery.KeyboardItem(), c.keyboardItem) << c.name;
        // Round brackets build a vector of that many equal codes; braces would make a list of two
        // numbers.
        EXPECT_EQ(b.log.Codes(), std::vector<std::int32_t>(c.notices, notice::kSelectionChanged)) << c.name;
        // Exactly one cell is drawn with the mark: the keyboard's item, whether it is selected or
        // not.
        for (std::int32_t i = 0; i < 7; ++i) EXPECT_EQ(b.gallery.PlanCell(i, {}).focused, i == c.keyboardItem) << c.name;
    }
}

TEST_F(GalleryTest, KeysStartWhereTheOwnerSelectedScrollToTheItemAndLeaveOtherKeys) {
    AddItems(30);
    gallery.SetMultiSelect(true);
    // Selected by the owner, without a click; Right has to start from item 4 and not from the
    // first one.
    gallery.SetSelected(4, true);
    ASSERT_TRUE(gallery.OnNavigationKey(kKeyRight, {}));
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{5}));
    ASSERT_TRUE(gallery.OnNavigationKey(kKeyEnd, {}));
    EXPECT_EQ(gallery.ScrollPosition(), gallery.ScrollLimit());
    EXPECT_EQ(gallery.KeyboardItem(), 29);
    // Space without Ctrl and Enter outside the private loop are left unhandled, so whoever holds
    // the gallery can use them.
    EXPECT_FALSE(gallery.OnNavigationKey(kKeySpace, {}));
    EXPECT_FALSE(gallery.OnNavigationKey(kKeyReturn, {}));
    gallery.ReverseOrder();
    // The mark moves with its item: 30 - 1 - 29 = 0.
    EXPECT_EQ(gallery.KeyboardItem(), 0);
    gallery.Clear();
    EXPECT_EQ(gallery.KeyboardItem(), -1);
    // With no items there is nowhere to go, so even Home is refused.
    EXPECT_FALSE(gallery.OnNavigationKey(kKeyHome, {}));
}

TEST_F(GalleryTest, WithoutMultipleSelectionModifiersClickPlainly) {
    AddItems(7);
    gallery.OnLButtonDown(CentreOf(1), {});
    gallery.OnLButtonDown(CentreOf(3), {.shift = true});
    gallery.OnRButtonDown(CentreOf(5), {.control = true});
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{5}));
    // Shift, Ctrl and the right button each replace the selection here, so three clicks make three
    // changes.
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>(3, notice::kSelectionChanged)));
}

TEST_F(GalleryTest, RubberBandSelectsTheCellsItTouchesAndScrollsAtTheBottom) {
    AddItems(40);
    gallery.SetMultiSelect(true);
    gallery.SetRubberBand(true);
    gallery.OnLButtonDown({5, 5}, {});
    EXPECT_TRUE(view.captured);
    // A press alone already gives a band of one pixel, so it is never an empty rectangle.
    EXPECT_EQ(gallery.RubberBand(), (Rect{5, 5, 6, 6}));
    log.Clear();

    // x = 250 lies in column 2, which starts at 240, and y = 130 in row 1, so the band touches the
    // first six cells.
    gallery.OnMouseMove({250, 130});
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(gallery.RubberBand(), (Rect{5, 5, 250, 130}));
    gallery.OnMouseMove({250, 131});  // the same cells: no notice
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kSelectionChanged}));

    // At the bottom edge the view scrolls a row; the band keeps its start in the content.
    gallery.OnMouseMove({250, 299});
    EXPECT_EQ(gallery.ScrollPosition(), 1);
    EXPECT_EQ(view.scrolls, (std::vector<std::int32_t>{-120}));
    EXPECT_EQ(view.paintsNow, 1);
    // The start moves up with the content, 5 - 120 = -115. The bottom is at 299 + 120 = 419 in the
    // content, in row 3, so four rows of three make the twelve items below.
    EXPECT_EQ(gallery.RubberBand(), (Rect{5, -115, 250, 299}));
    std::vector<std::int32_t> expected(12);
    for (int i = 0; i < 12; ++i) expected[i] = i;
    EXPECT_EQ(Selected(), expected);

    // Back to a single column: items scrolled out of view keep their state.
    gallery.OnMouseMove({5, 10});
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    gallery.OnLButtonUp({5, 10});
    EXPECT_FALSE(view.captured);
    EXPECT_FALSE(gallery.RubberBand());
    // After the release a move is no longer taken, although the band's start was never reset by
    // the test.
    EXPECT_FALSE(gallery.OnMouseMove({250, 250}));
}

TEST_F(GalleryTest, PressAndReleaseReportsAReleaseOverThePressedItem) {
    AddItems(7);
    gallery.SetPressReleaseMode(true);
    gallery.OnLButtonDown(CentreOf(2), {});
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{2}));
    EXPECT_TRUE(view.captured);
    // The pressed item looks selected just while the pointer is over it, as a push button does;
    // the item under the pointer is not selected in its place.
    gallery.OnMouseMove(CentreOf(4));
    EXPECT_EQ(Selected(), std::vector<std::int32_t>{});
    gallery.OnMouseMove(CentreOf(2));
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{2}));
    gallery.OnLButtonUp(CentreOf(2));
    // The whole press, with its moves, gives this single notice carrying the item's index. The
    // temporary selection changes are not reported.
    EXPECT_EQ(log.notices, (std::vector<LoggedNotice>{{notice::kPressReleased, 2, {}}}));
    EXPECT_EQ(Selected(), std::vector<std::int32_t>{});
    EXPECT_FALSE(view.captured);

    gallery.OnLButtonDown(CentreOf(2), {});
    gallery.OnLButtonUp(CentreOf(3));  // released elsewhere: nothing reported
    EXPECT_EQ(log.notices.size(), 1u);
}

TEST_F(GalleryTest, DraggingACellCornerResizesEveryCell) {
    gallery.SetLabelFont(13, 12);
    AddItems(7);
    // The grip is the last 10 pixels of the cell each way: 110 to 119 is inside, 109 is not.
    EXPECT_EQ(gallery.CursorAt({115, 115}).shape, CursorShape::SizeNWSE);
    EXPECT_EQ(gallery.CursorAt({110, 119}).shape, CursorShape::SizeNWSE);
    EXPECT_EQ(gallery.CursorAt({109, 109}).shape, CursorShape::Default);

    EXPECT_TRUE(gallery.OnLButtonDown({115, 115}, {}));
    EXPECT_TRUE(log.notices.empty());  // the corner takes the click: no selection
    gallery.OnMouseMove({145, 125});
    // The distance dragged is added to the cell, 30 and 10 pixels here, and the outline shows the
    // new size. The cells themselves change on release.
    EXPECT_EQ(gallery.TrackerRect(), (Rect{0, 0, 150, 130}));
    gallery.OnLButtonUp({145, 125});
    EXPECT_EQ(gallery.Cell(), (Rect{0, 0, 150, 130}));
    EXPECT_EQ(gallery.Columns(), 2);
    EXPECT_FALSE(gallery.TrackerRect());

    // Not below the minimum cell size (plus a label line inside the cell).
    gallery.OnLButtonDown({145, 125}, {});
    gallery.OnMouseMove({20, 20});
    gallery.OnLButtonUp({20, 20});
    // The drag asks for 150 - 125 = 25 by 130 - 105 = 25. Both are raised to 60, and the height
    // gets the label line of 13 on top.
    EXPECT_EQ(gallery.Cell(), (Rect{0, 0, 60, 73}));

    // Escape gives the drag up; with corner resize off the corner is a plain click.
    gallery.OnLButtonDown({55, 68}, {});
    gallery.OnMouseMove({200, 200});
    EXPECT_TRUE(gallery.OnKeyDown(kKeyEscape));
    EXPECT_EQ(gallery.Cell(), (Rect{0, 0, 60, 73}));
    gallery.SetCornerResize(false);
    gallery.OnLButtonDown({55, 68}, {});
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{0}));
}

// ---- label editing ----------------------------------------------------------------------------

class GalleryLabelEditTest : public GalleryTest {
protected:
    // The font is set before any label is measured or hit, since the label areas these tests click
    // depend on the line height of 13.
    GalleryLabelEditTest() {
        gallery.SetLabelFont(13, 12);
        gallery.EnableLabelEdit(true, 31);
        AddItems(7);
    }
    // A point on item 1's bottom label.
    static constexpr Point kLabelOf1{180, 110};
};

TEST_F(GalleryLabelEditTest, DoubleClickOnALabelEditsItAndEnterStoresTheText) {
    EXPECT_EQ(view.editorLimit, 31);
    gallery.OnLButtonDblClk(kLabelOf1);
    EXPECT_TRUE(view.editorVisible);
    // The label area of item 1, (122, 105) to (238, 118), grown by one pixel on each side.
    EXPECT_EQ(view.editorRect, (Rect{121, 104, 239, 119}));
    EXPECT_EQ(view.editorText, "Item 1");
    EXPECT_EQ(gallery.EditedItem(), 1);
    // The model reads the text back from the view when the edit ends, so setting it here stands
    // for typing.
    view.editorText = "Renamed";
    EXPECT_TRUE(gallery.OnKeyDown(kKeyReturn));
    EXPECT_EQ(gallery.GetItemLabel(1), "Renamed");
    EXPECT_FALSE(view.editorVisible);
    // The opening notice carries 0 and not the item; the two that follow carry its index, 1.
    EXPECT_EQ(log.notices, (std::vector<LoggedNotice>{{notice::kLabelEditBegun, 0, {}},
                                                      {notice::kLabelEdited, 1, {}},
                                                      {notice::kLabelEditEnded, 1, {}}}));
    EXPECT_FALSE(gallery.OnKeyDown(kKeyReturn));  // nothing edited any more
}

TEST_F(GalleryLabelEditTest, AnEmptyTextKeepsTheLabelAndARefusalRestoresIt) {
    gallery.OnLButtonDblClk(kLabelOf1);
    view.editorText.clear();
    gallery.OnKeyDown(kKeyReturn);
    EXPECT_EQ(gallery.GetItemLabel(1), "Item 1");
    // An empty text is dropped before the owner is asked, so there is no notice of an edited
    // label, though the end of the edit is still reported.
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kLabelEditBegun, notice::kLabelEditEnded}));

    log.Clear();
    log.Refuse();
    gallery.OnLButtonDblClk(kLabelOf1);
    view.editorText = "Refused";
    gallery.OnLButtonDown(CentreOf(5), {});  // a click ends the edit too
    EXPECT_EQ(gallery.GetItemLabel(1), "Item 1");
    // The edit is closed completely before the click selects anything, so the owner sees its end
    // ahead of the selection change.
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{notice::kLabelEditBegun, notice::kLabelEdited,
                                                      notice::kLabelEditEnded, notice::kSelectionChanged}));
}

TEST_F(GalleryLabelEditTest, DoubleClicksElsewhereAreReportedWithTheItem) {
    gallery.OnLButtonDblClk(CentreOf(1));  // on the image
    // A double click beside the items is reported too, with -1 for the item.
    gallery.OnLButtonDblClk({400, 10});    // on no item
    gallery.EnableLabelEdit(false, 31);
    // With editing off the label is no longer special, and the same point gives an ordinary double
    // click on item 1.
    gallery.OnLButtonDblClk(kLabelOf1);
    EXPECT_EQ(log.notices, (std::vector<LoggedNotice>{{notice::kDoubleClick, 1, {}},
                                                      {notice::kDoubleClick, -1, {}},
                                                      {notice::kDoubleClick, 1, {}}}));
    EXPECT_FALSE(view.editorVisible);
}

TEST_F(GalleryLabelEditTest, TheEditorScrollsWithTheCellsAndHidingEndsTheEdit) {
    // Item 3's cell starts at y = 120, which puts its label at 225 to 238.
    gallery.OnLButtonDblClk({60, 230});  // item 3's label, second row
    ASSERT_EQ(gallery.EditedItem(), 3);
    // A copy, because the fake view overwrites its rectangle when the editor moves.
    const Rect before = view.editorRect;
    gallery.OnVScroll(ScrollAction::LineForward);
    // One line is one row of 120, and the editor moves up with its cell, staying over the label
    // even when that leaves the view.
    EXPECT_EQ(view.editorRect, (Rect{before.left, before.top - 120, before.right, before.bottom - 120}));
    gallery.OnShowWindow(false);
    EXPECT_FALSE(view.editorVisible);
    EXPECT_EQ(log.Codes().back(), notice::kLabelEditEnded);
}

TEST_F(GalleryTest, ThePrivateModalLoopSilencesNoticesAndEndsOnEnterOrEscape) {
    AddItems(7);
    gallery.ModalLoop().Begin();
    gallery.OnLButtonDown(CentreOf(2), {});
    // The selection changes as usual inside the loop; just the notices are held back.
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{2}));
    EXPECT_TRUE(log.notices.empty());
    EXPECT_FALSE(gallery.OnKeyDown('A'));
    EXPECT_TRUE(gallery.OnKeyDown(kKeyEscape));
    EXPECT_FALSE(gallery.ModalLoop().Continue());
    // Escape gives 2 and Enter gives 1, and Begin starts a new run after an earlier one has ended.
    EXPECT_EQ(gallery.ModalLoop().Result(), 2);
    gallery.ModalLoop().Begin();
    EXPECT_TRUE(gallery.OnKeyDown(kKeyReturn));
    EXPECT_EQ(gallery.ModalLoop().Result(), 1);
    // Enter was taken a moment ago because the loop ran; with the loop ended and no edit open it
    // is left unhandled.
    EXPECT_FALSE(gallery.OnKeyDown(kKeyReturn));
}

TEST_F(GalleryTest, SelectAllCommandNeedsItemsAndTellsTheOwnerOfAChange) {
    EXPECT_FALSE(gallery.CanSelectAll());
    AddItems(4);
    EXPECT_TRUE(gallery.CanSelectAll());
    // SetSelected sends no notice, so the single one checked below comes from the command, which
    // adds the three other items.
    gallery.SetSelected(1, true);
    gallery.OnSelectAllCommand();
    EXPECT_EQ(gallery.GetSelectedCount(), 4);
    EXPECT_EQ(gallery.GetFirstSelected(), 0);
    // The owner keeps its own state from the selection: it hears of the change, and only of one.
    EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{gallery_notice::kSelectionChanged}));
    // Everything is selected already, so the command changes nothing and stays silent.
    gallery.OnSelectAllCommand();
    EXPECT_EQ(log.notices.size(), 1u);
    gallery.ClearSelection();
    EXPECT_EQ(gallery.GetFirstSelected(), -1);
}

} // namespace
} // namespace pexora::ui::testing
