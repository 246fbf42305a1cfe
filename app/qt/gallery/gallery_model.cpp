/*
 * Arranges a list of items as a scrolling grid of equal cells and turns mouse, key and scroll
 * input into selection, scrolling, cell sizing and label editing. RecalcLayout derives columns and
 * rows from the cell and client sizes; hit tests, cell rectangles, paint plans and scrolling rest
 * on those numbers and on scrollPos_, which counts rows, not pixels. Input handlers change the
 * state and invalidate what they touched through the view, which paints from PlanPaint and
 * PlanCell. The owner hears of user changes through Notify. Item indices are plain positions in
 * the list, so they shift when items are removed or reversed.
 */
#include "app/qt/gallery/gallery_model.h"

#include <algorithm>
#include <cstdlib>

#include "app/qt/ui_models/control_geometry.h"

namespace pexora::ui {

using core::BitmapSize;
using core::Point;
using core::Rect;

namespace {

constexpr std::int32_t kResizeCorner = 10;     // side of the square at a cell's bottom-right corner
constexpr int kBottomRightHandle = 2;          // the tracker's handle that a corner resize drags

// Division and remainder rounding toward minus infinity, so that cells above the first visible
// row lie above it.
std::int32_t floorDiv(std::int32_t a, std::int32_t b) {
    // C++ division truncates toward zero: -1 / 4 gives 0 with a remainder and differing signs, so
    // the result is lowered to -1, while -4 / 4 is exact and stays -1.
    const std::int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Rounds up for a count of 0 or more: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, and no items
// give 0.
std::int32_t ceilDiv(std::int32_t a, std::int32_t b) { return (a + b - 1) / b; }

bool overlaps(const Rect& a, const Rect& b) { return !core::Intersect(a, b).isEmpty(); }

// The screen's depth as the copies of new items take it: 1 stays 1, 4 and 8 become 8, deeper 24.
int copyDepthFor(int screenDepth) {
    if (screenDepth == 1) return 1;
    if (screenDepth == 4 || screenDepth == 8) return 8;
    return 24;
}

// Where a key moves the keyboard's item in rows of `columns`: an arrow stops at the first and the
// last item, and without a keyboard's item every key starts at an end. -1 for any other key.
std::int32_t KeyTarget(int key, std::int32_t from, std::int32_t columns, std::int32_t count) {
    std::int32_t to = 0;
    switch (key) {
    case kKeyHome: return count > 0 ? 0 : -1;
    // Without items this is -1, the same answer as for a key that is not handled.
    case kKeyEnd: return count - 1;
    case kKeyLeft: to = from - 1; break;
    case kKeyRight: to = from + 1; break;
    case kKeyUp: to = from - columns; break;
    case kKeyDown: to = from + columns; break;
    default: return -1;
    }
    if (count == 0) return -1;
    if (from < 0) return 0;
    // A step beyond the list is refused, not shortened: with 10 items in 4 columns, Down from 7
    // would reach 11, so the item stays 7. The key still counts as handled.
    return to >= 0 && to < count ? to : from;
}

} // namespace

// Both are held by reference and must outlive the model.
GalleryModel::GalleryModel(GalleryViewPort& view, ControlNoticeSink& sink) : view_(view), sink_(sink) {}

// ---- items ------------------------------------------------------------------------------------

void GalleryModel::AddBitmapItem(const core::CDibBitmap& bitmap, const std::string& label, bool relayout) {
    if (!bitmap.IsValid()) return;
    // Points at the caller's bitmap until a reduced copy has been made, so a failed copy still
    // stores the original.
    const core::CDibBitmap* stored = &bitmap;
    core::CDibBitmap copy;
    if (screenDepthCopies_ && bitmap.HasBits()) {
        // The smaller depth wins, so a copy never gains depth: an 8-bit bitmap on a 32-bit screen
        // gives min(8, 24) = 8, a 24-bit one on an 8-bit screen also 8.
        const int depth = std::min(bitmap.GetBitsPerPixel(), copyDepthFor(view_.ScreenDepth()));
        const BitmapSize size = bitmap.GetSize();
        const Rect whole{0, 0, size.cx, size.cy};
        if (copy.CreateFromRect(bitmap, whole, whole, depth)) stored = &copy;
    }
    items_.push_back(GalleryItem::WithBitmap(*stored, label, temporaryFiles_));
    // With relayout off, a caller can add many items and lay out once; until then the scroll limit
    // does not count the new ones.
    if (relayout) RecalcLayout(true);
}

void GalleryModel::AddItem(const std::string& label, bool relayout) {
    // A label-only item has no bitmap of its own, so it is refused while there is no loader to
    // supply one.
    if (!loader_) return;
    items_.push_back(GalleryItem::LabelOnly(label));
    if (relayout) RecalcLayout(true);
}

void GalleryModel::RemoveItem(std::int32_t index) {
    // The edit must end before the erase, because the edited index could name another item
    // afterwards. Ending it can call the owner, so the index is checked only after that.
    EndLabelEdit();
    if (!ValidIndex(index)) return;
    items_.erase(items_.begin() + index);
    RecalcLayout(true);
}

void GalleryModel::Clear() {
    items_.clear();
    keyboardItem_ = -1;
    view_.Invalidate();
    UpdateScrollBar();
}

// Unlike Clear, this tells the view nothing: the old cells and scroll bar stay on screen until the
// next layout or repaint.
void GalleryModel::DeleteAllItems() {
    items_.clear();
    keyboardItem_ = -1;
}

void GalleryModel::ReverseOrder() {
    std::reverse(items_.begin(), items_.end());
    // Stored indices are mirrored so that they keep naming the same items: of 5 items, index 1
    // becomes 4 - 1 = 3. An index of -1 means none and stays.
    const std::int32_t last = GetCount() - 1;
    if (anchor_ != -1) anchor_ = last - anchor_;
    if (focus_ != -1) focus_ = last - focus_;
    if (ValidIndex(keyboardItem_)) keyboardItem_ = last - keyboardItem_;
    view_.Invalidate();
}

const GalleryItem* GalleryModel::Item(std::int32_t index) const {
    return ValidIndex(index) ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

// ---- queries ----------------------------------------------------------------------------------

bool GalleryModel::IsSelected(std::int32_t index) const { return ValidIndex(index) && items_[static_cast<std::size_t>(index)].selected; }

std::int32_t GalleryModel::GetSelectedCount() const {
    return static_cast<std::int32_t>(std::count_if(items_.begin(), items_.end(), [](const GalleryItem& i) { return i.selected; }));
}

std::int32_t GalleryModel::GetFirstSelected() const {
    for (std::int32_t i = 0; i < GetCount(); ++i)
        if (items_[static_cast<std::size_t>(i)].selected) return i;
    return -1;
}

std::string GalleryModel::GetItemLabel(std::int32_t index) const {
    if (!ValidIndex(index)) return {};
    // A label source takes precedence over the item's own label, so text stored by SetItemLabel is
    // kept but not returned while a source is set.
    if (labelSource_) {
        std::string label;
        labelSource_(index, label);
        return label;
    }
    return items_[static_cast<std::size_t>(index)].label;
}

std::vector<core::ColourRef> GalleryModel::GetItemTextColours(std::int32_t index, bool selected) const {
    // The colour source receives the default already in the list and may replace it, add one
    // colour per label line or empty the list; LayoutLabel handles an empty one.
    std::vector<core::ColourRef> colours{selected ? colours_.highlightText : colours_.buttonText};
    if (colourSource_) colourSource_(index, colours);
    return colours;
}

BitmapSize GalleryModel::GetItemSize(std::int32_t index) const {
    if (!ValidIndex(index)) return {};
    // The size noted when the item was added serves as long as there is no loader. With a loader
    // the size source is asked, and without one the bitmap is loaded just to be measured, which
    // FitCellToLargest then does for each item.
    if (!loader_) return items_[static_cast<std::size_t>(index)].size;
    if (sizeSource_) return sizeSource_(index);
    core::CDibBitmap bitmap;
    return LoadItemBitmap(index, bitmap) ? bitmap.GetSize() : BitmapSize{};
}

// ---- selection --------------------------------------------------------------------------------

bool GalleryModel::SetSelected(std::int32_t index, bool select) {
    // Selecting moves anchor_ and the keyboard's item even if the item was selected already. The
    // result tells only whether the flag changed; no notice is sent here, so callers decide on
    // that.
    if (!ValidIndex(index)) return false;
    if (select) {
        anchor_ = index;
        MoveKeyboardItem(index);
    }
    GalleryItem& item = items_[static_cast<std::size_t>(index)];
    if (item.selected == select) return false;
    item.selected = select;
    RedrawItem(index, false);
    return true;
}

// A removal can leave keyboardItem_ beyond the end of the list; such an index reads as -1 here.
std::int32_t GalleryModel::KeyboardItem() const { return ValidIndex(keyboardItem_) ? keyboardItem_ : -1; }

void GalleryModel::MoveKeyboardItem(std::int32_t index) {
    const std::int32_t old = KeyboardItem();
    // Stored before the redraws, so that PlanCell gives the focus mark to the new cell. Both cells
    // are invalidated, since the mark leaves one and appears in the other.
    keyboardItem_ = index;
    if (old == index) return;
    if (old >= 0) RedrawItem(old, false);
    if (ValidIndex(index)) RedrawItem(index, false);
}

void GalleryModel::SelectAll(bool select) {
    for (GalleryItem& item : items_) item.selected = select;
    view_.Invalidate();
}

void GalleryModel::ClearSelection() {
    const auto [first, end] = VisibleItems();
    for (std::int32_t i = first; i < end; ++i) {
        GalleryItem& item = items_[static_cast<std::size_t>(i)];
        if (!item.selected) continue;
        item.selected = false;
        RedrawItem(i, false);
    }
    // Reaches the selected items scrolled out of view, which the loop skipped. No notice is sent,
    // so a caller that wants the owner told must call Notify.
    SelectAll(false);
}

// ---- images and labels ------------------------------------------------------------------------

void GalleryModel::SetItemLabel(std::int32_t index, const std::string& text) {
    if (!ValidIndex(index)) return;
    items_[static_cast<std::size_t>(index)].label = text;
    RedrawItem(index, false);
}

bool GalleryModel::LoadItemBitmap(std::int32_t index, core::CDibBitmap& bitmap) const {
    // Emptied first, so that a bad index does not leave an earlier picture in the caller's bitmap.
    bitmap = core::CDibBitmap();
    if (!ValidIndex(index)) return false;
    if (loader_) return loader_(index, bitmap);
    return items_[static_cast<std::size_t>(index)].ReadBitmap(bitmap);
}

// ---- settings ---------------------------------------------------------------------------------

void GalleryModel::SetCallbacks(Loader loader, SizeSource sizeSource) {
    // While a loader is set it serves all items, including those that were added with a bitmap. No
    // layout runs here, so new sizes count only from the next RecalcLayout.
    loader_ = std::move(loader);
    sizeSource_ = std::move(sizeSource);
}

void GalleryModel::SetCellRect(const Rect& rect) {
    // Both automatic modes go off first; otherwise RecalcLayout would replace the given cell at
    // once.
    fitToClient_ = false;
    fitToItems_ = false;
    cell_ = rect;
    RecalcLayout(true);
}

// Columns, rows and scroll bar keep their values until the next RecalcLayout. The automatic modes
// are left as they are and may replace the cell then.
void GalleryModel::SetCellRectNoLayout(const Rect& rect) {
    cell_ = rect;
    view_.Invalidate();
}

void GalleryModel::SetAutoFit() {
    fitToItems_ = false;
    fitToClient_ = true;
    RecalcLayout(true);
}

void GalleryModel::SetLabelInside(bool inside) {
    labelInside_ = inside;
    RecalcLayout(true);
}

void GalleryModel::EnableLabelEdit(bool on, std::int32_t maxCharacters) {
    labelEdit_ = on;
    view_.SetEditorLimit(maxCharacters);
}

// The line height sizes cells and label areas, the font height the line step of bottom labels.
// Cells fitted to their items take up a new height at the next RecalcLayout.
void GalleryModel::SetLabelFont(std::int32_t lineHeight, std::int32_t fontHeight) {
    lineHeight_ = lineHeight;
    fontHeight_ = fontHeight;
}

// ---- layout and geometry ----------------------------------------------------------------------

// A cell without width or height would make every division of the layout fail; it counts as 1.
std::int32_t GalleryModel::CellWidth() const { return std::max(1, cell_.width()); }
std::int32_t GalleryModel::CellHeight() const { return std::max(1, cell_.height()); }

void GalleryModel::RecalcLayout(bool redraw) {
    // The cell must be settled first, because the columns and rows below are divisions by it.
    if (fitToClient_) FitCellsToClient();
    else if (fitToItems_) FitCellToLargest();
    const Rect client = view_.ClientRect();
    const std::int32_t width = std::max(0, client.width());
    const std::int32_t height = std::max(0, client.height());
    const std::int32_t oldColumns = columns_;
    columns_ = std::max(1, width / CellWidth());
    // A 330 x 250 client with 100 x 100 cells has 3 columns, 3 visible rows and 2 whole ones.
    // Visible rows, with the cut-off one, serve painting and hit tests; whole rows serve paging
    // and the scroll limit. Each is at least 1, even in a client without size.
    const std::int32_t whole = height / CellHeight();
    visibleRows_ = std::max(1, whole + (height % CellHeight() != 0 ? 1 : 0));
    wholeRows_ = std::max(1, whole);
    if (columns_ != oldColumns) OnCellResized();
    UpdateScrollBar();
    if (redraw) view_.Invalidate();
}

void GalleryModel::FitCellToLargest() {
    std::int32_t largestWidth = 0, largestHeight = 0;
    for (std::int32_t i = 0; i < GetCount(); ++i) {
        const BitmapSize size = GetItemSize(i);
        largestWidth = std::max(largestWidth, size.cx);
        largestHeight = std::max(largestHeight, size.cy);
    }
    // The margins count twice in each direction. With margins of 2, a line height of 16 and a
    // largest image of 100 x 80, the cell is 100 + 8 = 108 wide and 16 + 8 + 80 = 104 high.
    cell_ = {0, 0, largestWidth + 2 * (margins_.left + margins_.right),
             lineHeight_ + 2 * (margins_.top + margins_.bottom) + largestHeight};
}

void GalleryModel::FitCellsToClient() {
    // Provides the cell for an empty gallery, where the loop below does not run.
    FitCellToLargest();
    const Rect client = view_.ClientRect();
    const std::int32_t count = GetCount();
    std::int32_t best = 99999;
    // The number of columns whose cells come nearest to squares wins (the first of equals).
    for (std::int32_t columns = 1; columns <= count; ++columns) {
        // For 6 items in a 400 x 200 client, 1 column gives 400 x 33, 2 give 200 x 66, 3 give 133
        // x 100 and 4 give 100 x 100. The last has a difference of 0, so 4 columns win.
        const std::int32_t width = client.width() / columns;
        const std::int32_t height = client.height() / ceilDiv(count, columns);
        const std::int32_t difference = std::abs(width - height);
        if (difference < best) {
            best = difference;
            cell_ = {0, 0, width, height};
        }
    }
    // Many items in a small client would give tiny cells; the minimum keeps them usable, and the
    // rows that no longer fit are reached by scrolling.
    cell_.right = cell_.left + std::max(cell_.width(), minCellSize_);
    cell_.bottom = cell_.top + std::max(cell_.height(), minCellSize_);
}

void GalleryModel::UpdateScrollBar() {
    // 10 items in 3 columns take 4 rows; with 2 whole rows shown the limit is 2, so the last
    // position shows rows 2 and 3 in full.
    const std::int32_t rows = ceilDiv(GetCount(), columns_);
    scrollLimit_ = std::max(0, rows - wholeRows_);
    // The position may exceed the new limit after a removal or when the client grows.
    const std::int32_t clamped = std::clamp(scrollPos_, 0, scrollLimit_);
    if (clamped != scrollPos_) {
        scrollPos_ = clamped;
        view_.Invalidate();  // the rows shown changed without a scroll
    }
    view_.SetScrollBar(scrollLimit_, scrollPos_, scrollLimit_ != 0);
}

// The strip right of the last column is a miss, while a partly shown bottom row counts. With 100 x
// 100 cells, 3 columns and scrollPos_ 2, the point (250, 130) is in column 2, row 1 and gives 2 +
// (1 + 2) * 3 = 11.
std::int32_t GalleryModel::HitTest(Point p) const {
    if (p.x < 0 || p.y < 0) return -1;
    const std::int32_t column = p.x / CellWidth();
    const std::int32_t row = p.y / CellHeight();
    if (column >= columns_ || row >= visibleRows_) return -1;
    const std::int32_t index = column + (row + scrollPos_) * columns_;
    return index < GetCount() ? index : -1;
}

Rect GalleryModel::CellRect(std::int32_t index) const {
    // Also valid for items above the view: with 4 columns and first visible item 8, index 6 gives
    // k = -2, row -1 and column 2. Truncating division would give row 0 and column -2.
    const std::int32_t k = index - GetFirstVisible();
    const std::int32_t row = floorDiv(k, columns_);
    const std::int32_t column = k - row * columns_;
    Rect r = cell_;
    r.offset(column * CellWidth(), row * CellHeight());
    return r;
}

std::pair<std::int32_t, std::int32_t> GalleryModel::VisibleItems() const {
    const std::int32_t first = GetFirstVisible();
    // The second value is one past the last item and takes in the partly shown row.
    return {first, std::min(GetCount(), first + visibleRows_ * columns_)};
}

bool GalleryModel::IsItemVisible(std::int32_t index) const {
    const auto [first, end] = VisibleItems();
    return index >= first && index < end;
}

Rect GalleryModel::LabelArea(std::int32_t index) const {
    Rect r = Inflated(CellRect(index), -2, -2);
    // Position 1 puts the label at the top and 2 at the bottom; with other values the area has no
    // height.
    const std::int32_t height = lineHeight_ * labelLines_;
    switch (labelPosition_) {
    case 1: r.bottom = r.top + height; break;
    case 2: r.top = r.bottom - height; break;
    default: r.bottom = r.top; break;
    }
    return r;
}

Rect GalleryModel::ImageArea(std::int32_t index) const {
    const Rect cell = CellRect(index);
    Rect r{cell.left + margins_.left, cell.top + margins_.top, cell.right - margins_.right, cell.bottom - margins_.bottom};
    // A label inside the cell takes a line height and one more margin away from the image, which
    // is why PlaceImage needs no overlap test in that case.
    if (labelInside_) {
        if (labelPosition_ == 1) r.top += margins_.top + lineHeight_;
        else if (labelPosition_ == 2) r.bottom -= margins_.bottom + lineHeight_;
    }
    // Margins larger than the cell would turn the rectangle inside out; callers get an empty one
    // instead.
    return r.isEmpty() ? Rect{} : r;
}

Rect GalleryModel::PlaceImage(std::int32_t index, BitmapSize size) const {
    const Rect area = ImageArea(index);
    // The empty result also tells PlanCell to set no image frame.
    if (area.isEmpty() || size.cx <= 0 || size.cy <= 0) return {};
    const Rect image{0, 0, size.cx, size.cy};
    const Rect placed = core::ScaleRectKeepAspect(area, image);
    if (labelInside_ || (labelPosition_ != 1 && labelPosition_ != 2)) return placed;

    // A label drawn over the cell's image area: the image gives way to the text.
    const Rect labelArea = LabelArea(index);
    // The measured text is shrunk by 3 pixels on each side, so a slight touch at its border does
    // not make the image smaller.
    const Rect text = Inflated(view_.MeasureLabel(GetItemLabel(index), labelArea, labelFormat_ | text_format::kNoPrefix), -3, -3);
    const Rect overlap = core::Intersect(text, placed);
    if (overlap.isEmpty()) return placed;
    Rect smaller = placed;
    // For an overlap of 40 x 12, a top label takes 20 pixels off the left and right and 6 off the
    // top and bottom; a bottom label only raises the lower edge by 12 + 4 = 16.
    if (labelPosition_ == 1) smaller = Inflated(placed, -(overlap.width() / 2), -(overlap.height() / 2));
    else smaller.bottom -= overlap.height() + 4;
    // The cut changes the proportions, so the image is fitted again into what is left.
    return smaller.isEmpty() ? Rect{} : core::ScaleRectKeepAspect(smaller, image);
}

// ---- painting ---------------------------------------------------------------------------------

GalleryPaint GalleryModel::PlanPaint(const Rect& clipBox) const {
    GalleryPaint plan;
    const Rect client = view_.ClientRect();
    const std::int32_t first = GetFirstVisible();
    const std::int32_t cells = visibleRows_ * columns_;
    // Runs over all cells of the visible rows, including those after the last item. These become
    // background whatever the clip box is, while items are listed only if they touch it.
    for (std::int32_t k = 0; k < cells; ++k) {
        const std::int32_t index = first + k;
        const Rect cell = CellRect(index);
        if (index >= GetCount()) plan.background.push_back(cell);
        else if (overlaps(cell, clipBox)) plan.items.push_back(index);
    }
    // What lies right of the columns and below the rows.
    const std::int32_t usedWidth = columns_ * CellWidth();
    const std::int32_t usedHeight = visibleRows_ * CellHeight();
    // This strip has the client's full height; the one below ends at the last column, so the two
    // do not overlap in the corner.
    if (client.right > client.left + usedWidth) plan.background.push_back({client.left + usedWidth, client.top, client.right, client.bottom});
    if (client.bottom > client.top + usedHeight)
        plan.background.push_back({client.left, client.top + usedHeight, std::min(client.right, client.left + usedWidth), client.bottom});
    return plan;
}

// The caller supplies the image size, so planning a cell loads no bitmap. A size without width or
// height leaves the image empty and still gives face and label.
CellPaint GalleryModel::PlanCell(std::int32_t index, BitmapSize imageSize) const {
    CellPaint paint;
    paint.index = index;
    paint.cell = CellRect(index);
    paint.face = Inflated(paint.cell, -1, -1);
    paint.selected = IsSelected(index);
    paint.focused = index == KeyboardItem();
    paint.faceColour = paint.selected ? colours_.highlight : colours_.buttonFace;
    paint.image = PlaceImage(index, imageSize);
    if (!paint.image.isEmpty()) paint.imageFrame = Inflated(paint.image, 1, 1);
    paint.label = LayoutLabel(index, paint.selected);
    return paint;
}

std::vector<LabelLine> GalleryModel::LayoutLabel(std::int32_t index, bool selected) const {
    std::vector<LabelLine> lines;
    if (labelPosition_ != 1 && labelPosition_ != 2) return lines;
    const std::string label = GetItemLabel(index);
    std::vector<core::ColourRef> colours = GetItemTextColours(index, selected);
    if (colours.empty()) colours.push_back(colours_.buttonText);  // a colour source that took them all away
    const Rect area = LabelArea(index);
    if (labelPosition_ == 1) {
        // A top label is one block in the first colour, line feeds included; only bottom labels
        // are split.
        lines.push_back({label, area, colours.front(), labelFormat_ | text_format::kNoPrefix | text_format::kVCenter});
        return lines;
    }
    // Bottom labels: one centred line per line feed, each in its own colour (or the last one).
    const std::int32_t step = std::abs(fontHeight_) + 1;
    const std::uint32_t format =
        labelFormat_ | text_format::kNoPrefix | text_format::kSingleLine | text_format::kVCenter | text_format::kCenter;
    std::size_t start = 0;
    // The line is stored before the test for the end, so an empty label still gives one empty line
    // and a trailing line feed gives an empty last one.
    for (std::size_t n = 0;; ++n) {
        const std::size_t end = label.find('\n', start);
        const std::int32_t top = area.top + static_cast<std::int32_t>(n) * step;
        lines.push_back({label.substr(start, end == std::string::npos ? std::string::npos : end - start),
                         {area.left, top, area.right, top + step}, colours[std::min(n, colours.size() - 1)], format});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

void GalleryModel::RedrawItem(std::int32_t index, bool withImage) {
    // Items out of view need no repaint, so callers may pass them, or -1, without checking.
    if (IsItemVisible(index)) view_.InvalidateRect(CellRect(index), withImage);
}

void GalleryModel::InvalidateOutline(const Rect& r) {
    // Invalidating only the edges spares the cells inside a repaint at each mouse move. Callers do
    // it for the old rectangle before replacing it and for the new one afterwards.
    for (const Rect& edge : OutlineEdges(r)) view_.InvalidateRect(edge, false);
}

// ---- scrolling --------------------------------------------------------------------------------

void GalleryModel::OnVScroll(ScrollAction action, std::int32_t position) {
    // A page is the whole rows shown; the bottom is the scroll limit, so that the last row shows whole.
    if (const auto next = ScrollTarget(action, scrollPos_, 1, wholeRows_, scrollLimit_, position)) ScrollTo(*next);
}

void GalleryModel::ScrollTo(std::int32_t position) {
    const std::int32_t next = std::clamp(position, 0, scrollLimit_);
    if (next == scrollPos_) return;
    // Content moves against the scroll position: from row 2 to row 5 with cells 100 high, dy is (2
    // - 5) * 100 = -300, which is upward.
    const std::int32_t dy = (scrollPos_ - next) * CellHeight();
    // Called while scrollPos_ still holds the old row, so cell rectangles asked for during the
    // call describe the content before the move.
    view_.ScrollContent(dy, {0, 0, columns_ * CellWidth(), visibleRows_ * CellHeight()});
    scrollPos_ = next;
    view_.SetScrollBar(scrollLimit_, scrollPos_, scrollLimit_ != 0);
    if (editorVisible_) {
        // The editor lies over a label and has to travel with it; the moved rectangle is kept as
        // the start for the next scroll.
        editorRect_.offset(0, dy);
        view_.MoveEditor(editorRect_);
    }
}

// Only the sign of delta counts: a positive one goes back one row, any other forward one row.
void GalleryModel::ScrollLine(std::int32_t delta) { OnVScroll(delta > 0 ? ScrollAction::LineBack : ScrollAction::LineForward); }

// Brings the item's row to the top as far as the limit allows, whereas EnsureVisible scrolls no
// further than needed.
void GalleryModel::ScrollToItem(std::int32_t index) { ScrollTo(index / columns_); }

void GalleryModel::EnsureVisible(std::int32_t index) {
    if (!ValidIndex(index)) return;
    const std::int32_t row = index / columns_;
    // Whole rows are used, so a cut-off bottom row counts as not visible. With 3 whole rows from
    // row 2, an item in row 6 scrolls to 6 - 3 + 1 = 4, which shows rows 4 to 6.
    if (row >= scrollPos_ + wholeRows_) ScrollTo(row - wholeRows_ + 1);
    else if (row < scrollPos_) ScrollTo(row);
}

// ---- mouse and keys ---------------------------------------------------------------------------

void GalleryModel::Notify(std::int32_t code, std::int32_t value, AcceptFlag* accept) {
    // Nothing is sent while modal_.Continue() holds, and an accept flag then keeps its initial
    // value.
    if (modal_.Continue()) return;
    ControlNotice notice{code, value, {}};
    // The payload is the caller's own flag, so the receiver must answer before OnControlNotice
    // returns; EndLabelEdit reads it right after.
    if (accept) notice.payload = accept;
    sink_.OnControlNotice(notice);
}

bool GalleryModel::OnLButtonDown(Point p, MouseKeys keys) {
    // A label being edited is stored before the click changes anything. This can call the owner,
    // so the hit test comes after it.
    EndLabelEdit();
    const std::int32_t hit = HitTest(p);
    bool taken = false;
    if (pressRelease_ && hit >= 0) {
        view_.SetCapture(true);
        pressed_ = hit;
        ClearSelection();
        SetSelected(hit, true);
        taken = true;
    }
    // Tested before the click selection, so that grabbing a corner does not pass through
    // ClickSelect or start a band.
    if (cornerResize_ && hit >= 0 && InResizeCorner(hit, p)) {
        BeginCornerTrack(hit, p);
        return true;
    }
    if (clickSelection_) {
        ClickSelect(hit, keys);
        taken = true;
        if (multiSelect_ && rubberBand_) {
            band_ = true;
            // The start is kept in content coordinates, so it stays on its item while scrolling: y
            // = 130 at row 2 with cells 100 high is stored as 330, and at row 3 MoveRubberBand
            // gets 330 - 300 = 30.
            bandStart_ = {p.x, p.y + scrollPos_ * CellHeight()};
            bandRect_ = {p.x, p.y, p.x + 1, p.y + 1};
            view_.SetCapture(true);
            InvalidateOutline(bandRect_);
        }
    }
    return taken;
}

bool GalleryModel::OnRButtonDown(Point p, MouseKeys keys) {
    if (!clickSelection_) return false;
    // Selects by the same rules as the left button, but starts no press, resize or band.
    ClickSelect(HitTest(p), keys);
    return true;
}

void GalleryModel::ClickSelect(std::int32_t a, MouseKeys keys) {
    if (a < 0) {
        if (GetSelectedCount() > 0 && clearOnEmptyClick_) {
            ClearSelection();
            Notify(gallery_notice::kSelectionChanged, 0);
        }
        return;
    }
    // Done before the cases below, so the keyboard's item follows the click even where the
    // selection stays as it is.
    MoveKeyboardItem(a);
    if (keys.shift && multiSelect_) {
        // The range from the focus to the clicked item replaces the last range; items selected
        // outside both ranges (by Ctrl) stay selected. A missing end counts as the other end.
        auto range = [](std::int32_t x, std::int32_t y) {
            if (x == -1) x = y;
            if (y == -1) y = x;
            return std::pair{std::min(x, y), std::max(x, y)};
        };
        // focus_ is the fixed end of the range and anchor_ the last clicked one. After a click on
        // 3 and a Shift click on 6, a Shift click on 1 has the old range 3 to 6 and the new range
        // 1 to 3: items 4 to 6 are deselected, 1 and 2 selected.
        const auto [oldFirst, oldLast] = range(anchor_, focus_);
        const auto [newFirst, newLast] = range(focus_, a);
        bool changed = false;
        // The stored ends can be -1 or lie beyond a shortened list, hence the bounds in both
        // loops.
        for (std::int32_t i = std::max(0, oldFirst); i <= oldLast && i < GetCount(); ++i)
            if ((i < newFirst || i > newLast) && items_[static_cast<std::size_t>(i)].selected) {
                items_[static_cast<std::size_t>(i)].selected = false;
                RedrawItem(i, false);
                changed = true;
            }
        for (std::int32_t i = std::max(0, newFirst); i <= newLast && i < GetCount(); ++i)
            if (!items_[static_cast<std::size_t>(i)].selected) {
                items_[static_cast<std::size_t>(i)].selected = true;
                RedrawItem(i, false);
                changed = true;
            }
        // focus_ is left alone, so the next Shift click turns about the same item.
        anchor_ = a;
        if (changed) Notify(gallery_notice::kSelectionChanged, 0);
        return;
    }
    if (keys.control && multiSelect_) {
        if (IsSelected(a) && GetSelectedCount() == 1) return;  // the last selected item stays
        GalleryItem& item = items_[static_cast<std::size_t>(a)];
        item.selected = !item.selected;
        RedrawItem(a, false);
        // Even a Ctrl click that deselects the item makes it the start of the next Shift range.
        anchor_ = focus_ = a;
        Notify(gallery_notice::kSelectionChanged, 0);
        return;
    }
    // Unless reselectOnClick_ is set, a click on one of several selected items keeps them all
    // selected.
    if (!reselectOnClick_ && IsSelected(a)) return;
    ClearSelection();
    // ClearSelection has just removed the flag, so this reports a change even for an item that was
    // already the only one selected.
    const bool changed = SetSelected(a, true);
    anchor_ = focus_ = a;
    RedrawItem(a, false);
    if (changed) Notify(gallery_notice::kSelectionChanged, 0);
}

bool GalleryModel::OnMouseMove(Point p) {
    bool taken = false;
    if (corner_) {
        TrackCorner(p);
        return true;
    }
    if (pressed_ >= 0) {
        // The selection mark follows the pointer: it goes when the pointer leaves the pressed item
        // and returns with it.
        SetSelected(pressed_, HitTest(p) == pressed_);
        taken = true;
    }
    if (band_) {
        MoveRubberBand(p);
        taken = true;
    }
    return taken;
}

void GalleryModel::MoveRubberBand(Point p) {
    // The old outline is invalidated at its place before any scrolling moves the content under it.
    InvalidateOutline(bandRect_);
    const Rect client = view_.ClientRect();
    const std::int32_t before = scrollPos_;
    // At the top or bottom edge each mouse move scrolls one row, with 1 for back and -1 for
    // forward.
    if (p.y <= client.top) ScrollLine(1);
    else if (p.y >= client.bottom - 1) ScrollLine(-1);
    if (scrollPos_ != before) view_.PaintNow();

    const Point start{bandStart_.x, bandStart_.y - scrollPos_ * CellHeight()};
    Rect band = Rect{start.x, start.y, p.x, p.y}.normalized();
    // A purely vertical or horizontal drag would give an empty band that overlaps no cell, so it
    // is made at least 1 pixel thick.
    if (band.width() == 0) band.right = band.left + 1;
    if (band.height() == 0) band.bottom = band.top + 1;

    bool changed = false;
    // Only items in view follow the band; those scrolled out keep their state, so a drag with
    // scrolling can gather more rows than fit the client.
    const auto [first, end] = VisibleItems();
    for (std::int32_t i = first; i < end; ++i) {
        GalleryItem& item = items_[static_cast<std::size_t>(i)];
        const bool inside = overlaps(CellRect(i), band);
        if (item.selected == inside) continue;
        item.selected = inside;
        RedrawItem(i, false);
        changed = true;
    }
    if (changed) Notify(gallery_notice::kSelectionChanged, 0);
    bandRect_ = band;
    InvalidateOutline(bandRect_);
}

bool GalleryModel::OnLButtonUp(Point p) {
    if (corner_) {
        EndCornerTrack(true);
        return true;
    }
    bool taken = false;
    if (pressed_ >= 0) {
        // Releasing the button elsewhere cancels the press. The notice goes out before
        // ClearSelection, so the owner still finds the selection in place.
        if (HitTest(p) == pressed_) Notify(gallery_notice::kPressReleased, pressed_);
        ClearSelection();
        view_.SetCapture(false);
        pressed_ = -1;
        taken = true;
    }
    if (band_) {
        InvalidateOutline(bandRect_);
        view_.SetCapture(false);
        band_ = false;
        taken = true;
    }
    return taken;
}

void GalleryModel::OnLButtonDblClk(Point p) {
    // A double click that opens the label editor is not reported; any other is, with -1 for empty
    // space.
    if (!BeginLabelEdit(p)) Notify(gallery_notice::kDoubleClick, HitTest(p));
}

bool GalleryModel::OnKeyDown(int key) {
    // Resize and editor get their keys before the modal loop, so an Enter that closes the editor
    // does not also end the loop.
    if (corner_ && key == kKeyEscape) {
        EndCornerTrack(false);
        return true;
    }
    if (key == kKeyReturn && labelEdit_ && editorVisible_) {
        EndLabelEdit();
        return true;
    }
    return modal_.OnKeyDown(key);
}

bool GalleryModel::OnNavigationKey(int key, MouseKeys keys) {
    if (key == kKeySpace) {
        const std::int32_t item = KeyboardItem();
        if (!keys.control || item < 0) return false;
        // Goes through the Ctrl click, so the rule that the last selected item stays applies here
        // as well.
        ClickSelect(item, {.control = true});
        return true;
    }
    const std::int32_t target = KeyTarget(key, KeyboardItem(), columns_, GetCount());
    if (target < 0) return false;
    // Ctrl moves only the focus mark; together with Ctrl+Space this allows scattered items to be
    // picked by keyboard.
    if (keys.control) MoveKeyboardItem(target);
    else if (keys.shift && multiSelect_) ClickSelect(target, {.shift = true});
    else SelectAlone(target);
    EnsureVisible(target);
    return true;
}

// The item alone selected, where the next Shift range begins.
void GalleryModel::SelectAlone(std::int32_t index) {
    // Compared before the selection is cleared, so an arrow that cannot move on from the only
    // selected item sends no notice.
    const bool changed = GetSelectedCount() != 1 || !IsSelected(index);
    ClearSelection();
    SetSelected(index, true);
    // SetSelected has already set anchor_, so both ends of the range now lie on this item.
    focus_ = index;
    if (changed) Notify(gallery_notice::kSelectionChanged, 0);
}

CursorChoice GalleryModel::CursorAt(Point p) const {
    const std::int32_t hit = HitTest(p);
    // The same test as in OnLButtonDown, so the resize cursor appears exactly where a press would
    // grab the corner.
    if (cornerResize_ && hit >= 0 && InResizeCorner(hit, p)) return {CursorShape::SizeNWSE};
    return {};
}

void GalleryModel::OnShowWindow(bool shown) {
    if (!shown) {
        EndLabelEdit();
        return;
    }
    const Rect client = view_.ClientRect();
    // A cell 300 high in a client of 200 is cut to 200. A client that has no height yet is
    // ignored, since it would flatten the cell.
    if (client.height() > 0 && cell_.height() > client.height()) cell_.bottom = cell_.top + client.height();
}

void GalleryModel::OnSelectAllCommand() {
    // The user selected everything (the command or its key): the owner hears of it as of a click.
    const bool changed = GetSelectedCount() != GetCount();
    SelectAll(true);
    RecalcLayout(true);
    // An empty gallery or one already fully selected sends nothing, as the counts were equal
    // beforehand.
    if (changed) Notify(gallery_notice::kSelectionChanged, 0);
}

// ---- corner resize ----------------------------------------------------------------------------

bool GalleryModel::InResizeCorner(std::int32_t index, Point p) const {
    const Rect cell = CellRect(index);
    return Contains({cell.right - kResizeCorner, cell.bottom - kResizeCorner, cell.right, cell.bottom}, p);
}

void GalleryModel::BeginCornerTrack(std::int32_t index, Point p) {
    const Rect cell = CellRect(index);
    // The cell serves as both start and current rectangle, and p is kept as the grab point. A
    // label inside the cell raises the least height by one line.
    CornerTrack track{core::CSnapTracker(cell, 0), cell, p, cell, minCellSize_, minCellSize_ + (labelInside_ ? lineHeight_ : 0)};
    track.tracker.SetBoundingRect(view_.ClientRect());
    corner_.emplace(std::move(track));
    view_.SetCapture(true);
    InvalidateOutline(corner_->rect);
}

void GalleryModel::TrackCorner(Point p) {
    CornerTrack& t = *corner_;
    InvalidateOutline(t.rect);
    // Worked out from the start rectangle and the pointer's whole travel, so limits and snapping
    // do not add up over many moves: with the right edge at 100 and a grab at 95, a pointer at 125
    // gives 130, and back at 95 gives 100 again.
    Rect r{t.start.left, t.start.top, t.start.right + (p.x - t.grab.x), t.start.bottom + (p.y - t.grab.y)};
    r.right = std::max(r.right, r.left + t.minWidth);
    r.bottom = std::max(r.bottom, r.top + t.minHeight);
    t.tracker.AdjustRect(kBottomRightHandle, r);
    t.rect = r;
    InvalidateOutline(t.rect);
}

void GalleryModel::EndCornerTrack(bool apply) {
    // A copy, because the reset destroys the track whose rectangles are still needed below.
    const CornerTrack t = *corner_;
    corner_.reset();
    view_.SetCapture(false);
    InvalidateOutline(t.rect);
    if (!apply || t.rect == t.start) return;
    // The tracked rectangle lies where the grabbed cell was, so only its size is taken and the
    // origin returns to 0.
    cell_ = {0, 0, t.rect.width(), t.rect.height()};
    OnCellResized();
    RecalcLayout(false);
    view_.Invalidate();
}

// ---- label editing ----------------------------------------------------------------------------

bool GalleryModel::BeginLabelEdit(Point p) {
    if (!labelEdit_) return false;
    const std::int32_t hit = HitTest(p);
    if (hit < 0) return false;
    const Rect area = LabelArea(hit);
    // The strip that reacts is one pixel taller at top and bottom than the label, matching the
    // editor's outset.
    if (!Contains({area.left, area.top - 1, area.right, area.bottom + 1}, p)) return false;
    editorRect_ = Inflated(area, 1, 1);
    editorVisible_ = true;
    view_.ShowEditor(editorRect_, GetItemLabel(hit));
    Notify(gallery_notice::kLabelEditBegun, 0);
    edited_ = hit;
    return true;
}

void GalleryModel::EndLabelEdit() {
    if (edited_ < 0) return;
    const std::int32_t index = edited_;
    // Cleared before the owner or the view is called, so a nested call made from there returns at
    // once instead of ending the edit twice.
    edited_ = -1;
    const std::string old = ValidIndex(index) ? items_[static_cast<std::size_t>(index)].label : std::string{};
    const std::string text = view_.EditorText();
    if (!text.empty()) {
        // The new text is in place before the owner is asked, so it can read it from the item; a
        // refusal puts the old label back. Empty text changes nothing and is not offered.
        SetItemLabel(index, text);
        AcceptFlag accept;
        Notify(gallery_notice::kLabelEdited, index, &accept);
        if (!accept.accepted) SetItemLabel(index, old);
    }
    editorVisible_ = false;
    view_.HideEditor();
    // Sent after every edit, including refused and empty ones, when the editor is already hidden.
    Notify(gallery_notice::kLabelEditEnded, index);
}

// ---- insertion mark ---------------------------------------------------------------------------

void GalleryModel::SetInsertionMark(std::int32_t mark, std::int32_t dropPosition) {
    // Only stores the values, without a repaint; a mark of -1 stands for the place after the last
    // item.
    insertionMark_ = mark;
    dropPosition_ = dropPosition;
}

void GalleryModel::DropAtInsertionMark() {
    // The mark is a 4-pixel bar at the left of its item's cell, or right of the last cell.
    const bool atEnd = insertionMark_ == -1;
    const Rect cell = CellRect(atEnd ? GetCount() - 1 : insertionMark_);
    const std::int32_t x = atEnd ? cell.right - 4 : cell.left;
    // Invalidates just the bar: for a last cell from 200 to 300 the end mark covers 296 to 300.
    view_.InvalidateRect({x, cell.top, x + 4, cell.bottom}, false);
    // The mark is wiped even when the drop would change nothing.
    if (insertionMark_ == dropPosition_) return;
    // Items go in before the given index, so the end is passed as GetCount().
    OnInsertItems(atEnd ? GetCount() : insertionMark_);
    view_.Invalidate();
}

} // namespace pexora::ui
