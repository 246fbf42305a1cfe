// The gallery as a window, off screen: clicks with and without Ctrl and Shift, the rubber band
// with its scrolling, the corner resize, the label editor, select-all, wheel, scroll bar and keys,
// and the private loop, each seen in the notifications its parent gets and in what the window
// shows afterwards.
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/qt/accel_helper.h"
#include "app/qt/control_painting.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/tests/notification_log.h"
#include "app/qt/tests/shown_on_screen.h"
#include "tests/support/temp_dir.h"

namespace pexora::qt::testing {
namespace {

using Items = std::vector<std::int32_t>;

// Item i's picture is of one colour, its own.
QColor ItemColour(int i) { return QColor((40 + 23 * i) % 256, (200 + 71 * i) % 256, (90 + 131 * i) % 256); }

// EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void; a failed
// Create is reported and the bitmap still goes back to the caller.
core::CDibBitmap Plain(int i) {
    core::CDibBitmap bitmap;
    EXPECT_EQ(bitmap.Create({60, 40}, 24, nullptr, {}, ToColourRef(ItemColour(i))), 1);
    return bitmap;
}

QPoint Centre(const core::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Colours as drawn: thumbnails are resized bicubically, which may move a plain colour by one.
bool Near(const QColor& a, const QColor& b, int reach = 0) {
    // Compares channel by channel and leaves alpha out. With the default reach of 0 the colours
    // must be equal, which suits faces and backgrounds.
    return std::abs(a.red() - b.red()) <= reach && std::abs(a.green() - b.green()) <= reach &&
           std::abs(a.blue() - b.blue()) <= reach;
}

// Text as an input method hands it over (Japanese is typed through one).
void Type(QWidget& editor, const QString& text) {
    // sendEvent delivers before it returns, so the event can live on the stack. The committed text
    // replaces whatever is selected in the editor, as typed text would.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&editor, &event);
}

// Member order matters: TMPDIR points into tmp before the gallery is built, and model is a
// reference into the gallery, so it has to come after it. The tests drive the widget with real Qt
// events, then read the state from model and the notifications from parent.
class GalleryCtrlTest : public ::testing::Test {
protected:
    pexora::testing::TempDir tmp;
    pexora::testing::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    NotificationLog parent;
    CGalleryCtrl* gallery = new CGalleryCtrl(&parent, 2160);
    ui::GalleryModel& model = gallery->Model();

    void SetUp() override {
        // With cells of 120 x 120 this leaves three columns with a strip beside them, and two
        // whole rows with half a third (300 / 120 = 2.5). The item numbers and mouse points in the
        // tests depend on these sizes.
        parent.resize(420, 300);
        gallery->setGeometry(0, 0, 420, 300);
        model.SetMultiSelect(true);
        model.SetCellRect({0, 0, 120, 120});
        parent.show();
        parent.activateWindow();
        // Focus checks such as hasFocus and the dotted mark need an active window, so a test stops
        // here if the window never becomes one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    }

    void AddItems(int count) {
        // Labels count from 1 while indexes count from 0: item 1 is "Frame 2". The layout is
        // computed once, after the last item is in.
        for (int i = 0; i < count; ++i) model.AddBitmapItem(Plain(i), "Frame " + std::to_string(i + 1), false);
        model.RecalcLayout(true);
    }
    // Mouse events go to the viewport, whose coordinates are those of the cells; key events go to
    // the gallery itself.
    QWidget* Surface() { return gallery->viewport(); }
    QPoint CellCentre(int index) { return Centre(model.CellRect(index)); }

    // CellCentre follows the scroll position, so the item must be in view, or the click lands
    // outside the surface.
    void Click(int index, Qt::KeyboardModifiers keys = {}, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(Surface(), button, keys, CellCentre(index));
    }
    Items Selected() const {
        Items out;
        for (std::int32_t i = 0; i < model.GetCount(); ++i)
            if (model.IsSelected(i)) out.push_back(i);
        return out;
    }

    // Every item in the visible rows shows its own picture, selected faces the highlight, the rest
    // of the client area the background.
    void ExpectWindowShowsTheModel() {
        const QImage shown = ShownOnScreen(*Surface());
        // The range runs from the first visible item through the visible rows, the partly shown
        // one included, and stops at the last item. Unscrolled with 12 items and 3 x 3 visible
        // cells, that is items 0 to 8.
        const auto [first, end] = std::pair(model.GetFirstVisible(), std::min(model.GetCount(), model.GetFirstVisible() + model.VisibleRows() * model.Columns()));
        for (std::int32_t i = first; i < end; ++i) {
            const core::Rect image = model.PlaceImage(i, model.GetItemSize(i));
            // Clipping the image to the client area first keeps the probe inside the grabbed
            // picture. The third row starts at 240, so the middle of an unclipped image there
            // could fall at or below the window's end at 300.
            const QPoint middle = Centre(core::Intersect(image, ToRect(Surface()->rect())));
            EXPECT_TRUE(Near(shown.pixelColor(middle), ItemColour(i), 1)) << "item " << i << " at scroll " << model.ScrollPosition();
            const core::Rect cell = model.CellRect(i);
            // Two pixels in from the corner is past the cell's edge and past the focus mark, which
            // runs one pixel in. A row that starts too low for this probe is skipped, because
            // pixelColor needs a point inside the image.
            if (cell.top + 2 < Surface()->height()) {
                const QColor face = gallery->palette().color(model.IsSelected(i) ? QPalette::Highlight : QPalette::Button);
                EXPECT_TRUE(Near(shown.pixelColor(cell.left + 2, cell.top + 2), face)) << "face of item " << i;
            }
        }
        const int right = model.Columns() * model.Cell().width();
        // Three columns of 120 end at 360, so the probe is at x = 361. Columns that fill the whole
        // width leave no strip to look at.
        if (right < Surface()->width()) {
            EXPECT_TRUE(Near(shown.pixelColor(right + 1, 5), AppWorkspaceColour(gallery->palette())));
        }
    }
};

TEST_F(GalleryCtrlTest, ClicksWithCtrlAndShiftSelectAndTellTheParentEachChange) {
    AddItems(12);
    Click(2);
    EXPECT_EQ(Selected(), (Items{2}));
    ASSERT_EQ(parent.received.size(), 1u);
    // The id is the one given to the gallery's constructor, which is how a parent tells its
    // controls apart.
    EXPECT_EQ(parent.received[0].controlId, 2160);
    EXPECT_EQ(parent.received[0].code, notify::kGallerySelectionChanged);
    EXPECT_EQ(parent.received[0].value, 0);

    Click(5, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (Items{2, 5}));
    Click(8, Qt::ShiftModifier);   // from the last Ctrl click; the item selected before stays
    EXPECT_EQ(Selected(), (Items{2, 5, 6, 7, 8}));
    // Ctrl on an item already selected takes it out and leaves the others alone.
    Click(2, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (Items{5, 6, 7, 8}));
    // One notice for each of the four clicks so far, however many items a click changed: the Shift
    // click added three and still counts once.
    EXPECT_EQ(parent.Count(notify::kGallerySelectionChanged), 4);

    Click(6);   // a plain click on a selected item changes nothing
    EXPECT_EQ(Selected(), (Items{5, 6, 7, 8}));
    EXPECT_EQ(parent.received.size(), 4u);
    ExpectWindowShowsTheModel();

    // Item 3 is outside the selection, so the right button replaces the selection as a plain left
    // click would.
    Click(3, {}, Qt::RightButton);
    EXPECT_EQ(Selected(), (Items{3}));
    EXPECT_EQ(parent.Count(notify::kGallerySelectionChanged), 5);
    ExpectWindowShowsTheModel();
}

TEST_F(GalleryCtrlTest, TheRubberBandSelectsTheCellsItTouchesAndScrollsAtTheBottomEdge) {
    model.SetRubberBand(true);
    AddItems(30);   // 3 columns, 2 whole rows of 3 visible, 10 rows
    ASSERT_EQ(model.Columns(), 3);
    // The band runs from (10, 10) to the centre of item 4 at (180, 180). It touches columns 0 and
    // 1 in rows 0 and 1, which gives items 0, 1, 3 and 4.
    QTest::mousePress(Surface(), Qt::LeftButton, {}, {10, 10});
    QTest::mouseMove(Surface(), CellCentre(4));
    EXPECT_EQ(Selected(), (Items{0, 1, 3, 4}));

    // At the bottom row of pixels the view scrolls a row and the band keeps its start.
    QTest::mouseMove(Surface(), {180, 299});
    EXPECT_EQ(model.ScrollPosition(), 1);
    EXPECT_EQ(gallery->verticalScrollBar()->value(), 1);
    // After one row of scrolling, y = 299 is 299 + 120 = 419 in the content, which is row 3. Two
    // columns over rows 0 to 3 make these eight items, including those of row 0, now out of view.
    EXPECT_EQ(Selected(), (Items{0, 1, 3, 4, 6, 7, 9, 10}));
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, {180, 299});
    EXPECT_FALSE(model.RubberBand());
    // A lower bound, so further selection changes on the way do not fail the test.
    EXPECT_GE(parent.Count(notify::kGallerySelectionChanged), 3);
    ExpectWindowShowsTheModel();   // no band left behind, the scrolled rows in place
}

TEST_F(GalleryCtrlTest, DraggingACellCornerResizesEveryCellAndEscapeCancels) {
    AddItems(7);
    QTest::mouseMove(Surface(), {115, 115});
    EXPECT_EQ(Surface()->cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mouseMove(Surface(), {60, 60});
    // Away from the corner the viewport has no cursor of its own set, rather than an arrow set on
    // it, so it falls back to the inherited one.
    EXPECT_FALSE(Surface()->testAttribute(Qt::WA_SetCursor));

    QTest::mousePress(Surface(), Qt::LeftButton, {}, {115, 115});
    QTest::mouseMove(Surface(), {145, 135});
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, {145, 135});
    // The cell grows by the distance dragged, not to the pointer: 120 + (145 - 115) = 150 and 120
    // + (135 - 115) = 140. The width of the window then holds two columns.
    EXPECT_EQ(model.Cell(), (core::Rect{0, 0, 150, 140}));
    EXPECT_EQ(model.Columns(), 2);
    ExpectWindowShowsTheModel();

    QTest::mousePress(Surface(), Qt::LeftButton, {}, {145, 135});
    QTest::mouseMove(Surface(), {220, 200});
    // Escape comes while the button is still down, so the release that follows must not apply the
    // size. Without the cancel the cell would become 225 x 205.
    QTest::keyClick(gallery, Qt::Key_Escape);
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, {220, 200});
    EXPECT_EQ(model.Cell(), (core::Rect{0, 0, 150, 140}));
    EXPECT_TRUE(parent.received.empty());   // resizing cells selects nothing
}

TEST_F(GalleryCtrlTest, TheLabelEditorStoresWhatIsTypedAndTheParentMayRefuseIt) {
    AddItems(6);
    model.EnableLabelEdit(true, 20);
    // Starts an edit with a double click in the middle of the item's label. The lambda returns a
    // value, so it can only EXPECT the editor; the first caller asserts the pointer before using
    // it.
    const auto edit = [&](int index) {
        QTest::mouseDClick(Surface(), Qt::LeftButton, {}, Centre(model.LabelArea(index)));
        auto* editor = Control<QLineEdit>(*Surface(), CGalleryCtrl::kEditorId);   // the editor lives on the client area
        EXPECT_NE(editor, nullptr);
        return editor;
    };

    QLineEdit* editor = edit(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->text(), QStringLiteral("Frame 2"));
    // The whole text starts selected, so what is typed replaces the label instead of being added
    // to it.
    EXPECT_EQ(editor->selectedText(), editor->text());
    EXPECT_EQ(parent.Count(notify::kGalleryLabelEditBegins), 1);
    parent.Clear();
    Type(*editor, QStringLiteral("夕焼け"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(model.GetItemLabel(1), "夕焼け");
    // The parent is offered the new text before it hears that the edit is over, and both notices
    // carry the item's index.
    ASSERT_EQ(parent.Codes(), (std::vector<int>{notify::kGalleryLabelEdited, notify::kGalleryLabelEditEnded}));
    EXPECT_EQ(parent.received[0].value, 1);
    EXPECT_EQ(parent.received[1].value, 1);

    // A refusing parent keeps the old label; an empty text is not offered at all.
    parent.refuseLabels = true;
    edit(1);
    Type(*editor, QStringLiteral("X"));
    // Clearing after the typing drops the notice that the edit began, leaving just what the key
    // causes. The pointer from the first edit is used throughout, so the test relies on one editor
    // being shown and hidden again.
    parent.Clear();
    QTest::keyClick(editor, Qt::Key_Enter);
    EXPECT_EQ(model.GetItemLabel(1), "夕焼け");
    EXPECT_EQ(parent.Codes(), (std::vector<int>{notify::kGalleryLabelEdited, notify::kGalleryLabelEditEnded}));
    edit(1);
    // With the whole text selected, a single Backspace leaves the editor empty.
    QTest::keyClick(editor, Qt::Key_Backspace);
    parent.Clear();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(model.GetItemLabel(1), "夕焼け");
    EXPECT_EQ(parent.Codes(), (std::vector<int>{notify::kGalleryLabelEditEnded}));

    // Escape is not the editor's: it goes on to the owner (a dialog closes), the edit stays open.
    edit(2);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(parent.keys, (std::vector<int>{Qt::Key_Escape}));

    // Clicking elsewhere ends an edit too; a double click off the labels is reported with its item.
    parent.refuseLabels = false;
    edit(3);
    Type(*editor, QStringLiteral("Y"));
    // Pressing on another cell stores the text as Enter does. The parent accepts labels again by
    // now, so "Y" stays.
    Click(4);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(model.GetItemLabel(3), "Y");
    parent.Clear();
    QTest::mouseDClick(Surface(), Qt::LeftButton, {}, Centre(model.PlaceImage(5, model.GetItemSize(5))));
    // Last can give null, so the assertion has to come before the next line reads through the
    // pointer.
    ASSERT_NE(parent.Last(notify::kGalleryDoubleClick), nullptr);
    EXPECT_EQ(parent.Last(notify::kGalleryDoubleClick)->value, 5);
    EXPECT_EQ(parent.Count(notify::kGalleryLabelEditBegins), 0);
}

TEST_F(GalleryCtrlTest, SelectAllByKeyOrCommandSelectsEveryItemAndTellsTheParent) {
    EXPECT_FALSE(gallery->CanSelectAll());
    AddItems(5);
    EXPECT_TRUE(gallery->CanSelectAll());
    gallery->setFocus();
    QTest::keyClick(gallery, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (Items{0, 1, 2, 3, 4}));
    EXPECT_EQ(parent.Codes(), (std::vector<int>{notify::kGallerySelectionChanged}));
    ExpectWindowShowsTheModel();

    // Clearing through the model sends the parent nothing, so the count of 2 below is one for the
    // key and one for the command. It also gives the command something to change.
    model.ClearSelection();
    CommandEvent command(CGalleryCtrl::kSelectAllCommand);
    QApplication::sendEvent(gallery, &command);
    EXPECT_EQ(model.GetSelectedCount(), 5);
    EXPECT_EQ(parent.Count(notify::kGallerySelectionChanged), 2);
}

TEST_F(GalleryCtrlTest, WheelScrollBarAndKeysScrollByRowsAndTheWindowFollows) {
    AddItems(30);
    // 30 items in 3 columns make 10 rows, of which 2 fit whole, so 10 - 2 = 8 is the furthest top
    // row.
    ASSERT_EQ(model.ScrollLimit(), 8);
    QScrollBar& bar = *gallery->verticalScrollBar();
    EXPECT_EQ(gallery->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(bar.maximum(), 8);
    EXPECT_EQ(bar.pageStep(), model.WholeRows());
    // The turn is given as an angle, with an empty pixel delta; 120 is one notch, and negative
    // values scroll down.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(100, 100), Surface()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Surface(), &event);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::int32_t position;
    };
    // The steps form a chain, each starting where the one before ended. Four turns of -60 add up
    // to two notches (1 to 3), and a page is two rows (2 to 4). The position is checked in the
    // model, the bar and the picture.
    const Step steps[] = {
        {"wheel toward the user", [&] { wheel(-120); }, 1},
        {"two notches in small turns", [&] { for (int i = 0; i < 4; ++i) wheel(-60); }, 3},
        {"wheel away", [&] { wheel(120); }, 2},
        {"page down on the bar", [&] { bar.triggerAction(QAbstractSlider::SliderPageStepAdd); }, 4},
        {"to the bottom", [&] { bar.triggerAction(QAbstractSlider::SliderToMaximum); }, 8},
        {"page up key", [&] { QTest::keyClick(gallery, Qt::Key_PageUp); }, 6},
        {"page down key", [&] { QTest::keyClick(gallery, Qt::Key_PageDown); }, 8},
        {"thumb dragged", [&] { bar.setSliderDown(true); bar.setSliderPosition(2); bar.setSliderDown(false); }, 2},
        {"first item made visible", [&] { model.EnsureVisible(0); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(model.ScrollPosition(), step.position);
        EXPECT_EQ(bar.value(), step.position);
        ExpectWindowShowsTheModel();
    }
    // Scrolling by itself changes no selection, so the parent hears nothing.
    EXPECT_TRUE(parent.received.empty());
}

TEST_F(GalleryCtrlTest, ArrowsAndShiftArrowsSelectTellTheParentAndTheFocusMarkFollows) {
    AddItems(12);
    gallery->setFocus();
    Click(1);
    QTest::keyClick(gallery, Qt::Key_Right);
    QTest::keyClick(gallery, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (Items{2, 3}));
    // One each for the click, the plain arrow and the Shift arrow; the total below shows that no
    // other notice came with them.
    EXPECT_EQ(parent.Count(notify::kGallerySelectionChanged), 3);
    EXPECT_EQ(parent.received.size(), 3u);
    // Ctrl+Down moves the mark one row, from item 3 to 6, without selecting; Ctrl+Space then adds
    // item 6 to the selection.
    QTest::keyClick(gallery, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(gallery, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (Items{2, 3, 6}));
    EXPECT_EQ(model.KeyboardItem(), 6);
    ExpectWindowShowsTheModel();

    // The dotted mark runs just inside the raised edge of the keyboard's item alone, and goes
    // with the focus.
    const auto marked = [&](std::int32_t index) {
        const QImage shown = ShownOnScreen(*Surface());
        const core::Rect cell = model.CellRect(index);
        const QColor face = gallery->palette().color(model.IsSelected(index) ? QPalette::Highlight : QPalette::Button);
        int off = 0;
        // Counts pixels off the face colour along the line just inside the top edge; a dotted line
        // gives many, so more than ten tells it from stray ones.
        for (int x = cell.left + 1; x < cell.right - 1; ++x) off += !Near(shown.pixelColor(x, cell.top + 1), face);
        return off > 10;
    };
    EXPECT_TRUE(marked(6));
    // Item 3 is selected and held the mark earlier, which shows that the mark has moved and does
    // not come with selection.
    EXPECT_FALSE(marked(3));
    gallery->clearFocus();
    EXPECT_FALSE(marked(6));
}

TEST_F(GalleryCtrlTest, ThePrivateLoopEndsOnEnterOrEscapeAndKeepsItsNoticesBack) {
    AddItems(4);
    // RunModalLoop blocks, so the input has to be queued beforehand; a zero timer fires once the
    // loop handles events.
    QTimer::singleShot(0, [&] {
        Click(1);
        // The key goes to the parent, not the gallery, and still ends the loop, with 2 for Escape.
        QTest::keyClick(&parent, Qt::Key_Escape);
    });
    EXPECT_EQ(gallery->RunModalLoop(), 2);
    EXPECT_EQ(Selected(), (Items{1}));
    EXPECT_TRUE(parent.received.empty());

    QTimer::singleShot(0, [&] { QTest::keyClick(gallery, Qt::Key_Return); });
    EXPECT_EQ(gallery->RunModalLoop(), 1);
    // Exactly one notice arrives: the loop has stopped holding them back, and the change made
    // inside it is not sent late.
    Click(2);
    EXPECT_EQ(parent.Codes(), (std::vector<int>{notify::kGallerySelectionChanged}));
}

} // namespace
} // namespace pexora::qt::testing
