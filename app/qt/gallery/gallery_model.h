// The thumbnail gallery without its window: items in equal cells laid out in rows, vertical
// scrolling by rows, hit testing and the geometry of cells, images and labels, the selection by
// click, Ctrl, Shift, rubber band and press-and-release or by the keyboard (arrows, Home, End,
// Ctrl+Space, as in the desktop's lists of icons), resizing all cells by a cell's corner,
// and the in-place label edit. The widget forwards its events here, paints from the state and
// plans given here, and carries out what the model asks of it through GalleryViewPort; the
// owner hears of the user's actions through the notice sink (codes 1025-1030).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/util/geometry.h"
#include "app/core/util/snap_tracker.h"
#include "app/qt/gallery/gallery_item.h"
#include "app/qt/ui_models/control_notice.h"

namespace pexora::ui {

namespace gallery_notice {
inline constexpr std::int32_t kSelectionChanged = 1025;  // value 0
inline constexpr std::int32_t kDoubleClick = 1026;       // value: the item under the cursor, -1 for none
inline constexpr std::int32_t kLabelEditBegun = 1027;    // value 0
inline constexpr std::int32_t kLabelEdited = 1028;       // value: the item; payload: AcceptFlag*
inline constexpr std::int32_t kLabelEditEnded = 1029;    // value: the item
inline constexpr std::int32_t kPressReleased = 1030;     // value: the item
} // namespace gallery_notice

// Text-drawing flags of the labels, with the values of the drawing call they stand for.
namespace text_format {
inline constexpr std::uint32_t kCenter = 0x1;
inline constexpr std::uint32_t kVCenter = 0x4;
inline constexpr std::uint32_t kSingleLine = 0x20;
inline constexpr std::uint32_t kNoPrefix = 0x800;
inline constexpr std::uint32_t kPathEllipsis = 0x4000;
} // namespace text_format

// The system colours the gallery paints with (the widget fills them from its palette).
struct GalleryColours {
    core::ColourRef highlightText = core::rgb(255, 255, 255);
    core::ColourRef buttonText = core::rgb(0, 0, 0);
    core::ColourRef highlight = core::rgb(0, 120, 215);
    core::ColourRef buttonFace = core::rgb(240, 240, 240);
    core::ColourRef appWorkspace = core::rgb(171, 171, 171);
};

// What the model asks of its window.
class GalleryViewPort {
public:
    virtual ~GalleryViewPort() = default;
    virtual core::Rect ClientRect() const = 0;
    virtual void Invalidate() = 0;
    // A part of the window to paint again; withImage false when only frame, background and label changed.
    virtual void InvalidateRect(const core::Rect& rect, bool withImage) = 0;
    // Paints what is invalid now (the rubber band scrolls and repaints before it moves on).
    virtual void PaintNow() = 0;
    // The content of `area` moves by dy pixels (positive: down).
    virtual void ScrollContent(std::int32_t dy, const core::Rect& area) = 0;
    // Vertical range 0 … limit with a page of 1; the bar is shown only when visible.
    virtual void SetScrollBar(std::int32_t limit, std::int32_t position, bool visible) = 0;
    virtual void SetCapture(bool capture) = 0;
    // The label editor: shown over rect with the text, all of it selected and focused.
    virtual void ShowEditor(const core::Rect& rect, const std::string& text) = 0;
    virtual void MoveEditor(const core::Rect& rect) = 0;
    virtual void HideEditor() = 0;
    virtual std::string EditorText() const = 0;
    virtual void SetEditorLimit(std::int32_t characters) = 0;
    // The label's text rectangle as the text-drawing call measures it within area: left and top
    // of area, width and height of the text.
    virtual core::Rect MeasureLabel(const std::string& text, const core::Rect& area, std::uint32_t format) const = 0;
    // Bits per pixel of the screen (1, 4, 8, 16, 24 or 32).
    virtual int ScreenDepth() const = 0;
};

struct MouseKeys {
    bool shift = false;
    bool control = false;
};

// One line of a label as it is drawn.
struct LabelLine {
    std::string text;
    core::Rect rect;
    core::ColourRef colour = 0;
    std::uint32_t format = 0;
};

// How one item's cell is painted: a raised frame on the cell; the cell deflated by 1 minus the
// image frame filled with the face colour; the image in `image` with a sunken frame around it
// (`imageFrame`); the label lines.
struct CellPaint {
    std::int32_t index = -1;
    core::Rect cell;
    core::Rect face;          // the cell deflated by 1
    core::Rect image;         // empty: no image drawn
    core::Rect imageFrame;    // the image inflated by 1 (empty without an image)
    core::ColourRef faceColour = 0;
    bool selected = false;
    bool focused = false;     // the keyboard's item: the window marks it while it has the focus
    std::vector<LabelLine> label;
};

// The cells to paint for a clip box and what is filled with the background colour.
struct GalleryPaint {
    std::vector<std::int32_t> items;
    std::vector<core::Rect> background;
};

class GalleryModel {
public:
    using Loader = std::function<bool(std::int32_t index, core::CDibBitmap& bitmap)>;
    using SizeSource = std::function<core::BitmapSize(std::int32_t index)>;
    using LabelSource = std::function<void(std::int32_t index, std::string& label)>;
    using ColourSource = std::function<void(std::int32_t index, std::vector<core::ColourRef>& colours)>;

    GalleryModel(GalleryViewPort& view, ControlNoticeSink& sink);
    virtual ~GalleryModel() = default;
    GalleryModel(const GalleryModel&) = delete;
    GalleryModel& operator=(const GalleryModel&) = delete;

    // ---- items ----
    void AddBitmapItem(const core::CDibBitmap& bitmap, const std::string& label, bool relayout);
    // Only with a loader: an item whose bitmap and size the owner supplies.
    void AddItem(const std::string& label, bool relayout);
    void RemoveItem(std::int32_t index);
    void Clear();
    void DeleteAllItems();
    void ReverseOrder();
    const GalleryItem* Item(std::int32_t index) const;

    // ---- queries ----
    std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
    bool IsSelected(std::int32_t index) const;
    std::int32_t GetSelectedCount() const;
    std::int32_t GetFirstSelected() const;
    std::int32_t GetFirstVisible() const { return scrollPos_ * columns_; }
    std::string GetItemLabel(std::int32_t index) const;
    std::vector<core::ColourRef> GetItemTextColours(std::int32_t index, bool selected) const;
    core::BitmapSize GetItemSize(std::int32_t index) const;
    std::uint32_t GetLabelFormat() const { return labelFormat_; }

    // ---- selection ----
    // True when the state changed; selecting also makes the item the anchor.
    bool SetSelected(std::int32_t index, bool select);
    void SelectAll(bool select);
    void ClearSelection();
    std::int32_t Anchor() const { return anchor_; }
    std::int32_t Focus() const { return focus_; }
    // The item the keys move from, marked while the window has the focus: the last one clicked,
    // selected by the owner or reached by a key; -1 before any.
    std::int32_t KeyboardItem() const;

    // ---- images and labels ----
    void SetItemLabel(std::int32_t index, const std::string& text);
    bool GetItemBitmap(std::int32_t index, core::CDibBitmap& bitmap) const { return LoadItemBitmap(index, bitmap); }
    bool LoadItemBitmap(std::int32_t index, core::CDibBitmap& bitmap) const;

    // ---- settings ----
    void SetCallbacks(Loader loader, SizeSource sizeSource);
    void SetLabelSource(LabelSource source) { labelSource_ = std::move(source); }
    void SetColourSource(ColourSource source) { colourSource_ = std::move(source); }
    void SetCellRect(const core::Rect& rect);
    void SetCellRectNoLayout(const core::Rect& rect);
    void SetAutoFit();
    void SetFitCellsToItems(bool on) { fitToItems_ = on; }
    void SetMultiSelect(bool on) { multiSelect_ = on; }
    void SetClearOnEmptyClick(bool on) { clearOnEmptyClick_ = on; }
    void SetCornerResize(bool on) { cornerResize_ = on; }
    void SetLabelPosition(std::int32_t position) { labelPosition_ = position; }
    void SetLabelInside(bool inside);
    void EnableLabelEdit(bool on, std::int32_t maxCharacters);
    void SetRubberBand(bool on) { rubberBand_ = on; }
    void SetReselectOnClick(bool on) { reselectOnClick_ = on; }
    void SetClickSelection(bool on) { clickSelection_ = on; }
    void SetPressReleaseMode(bool on) { pressRelease_ = on; }
    void SetTemporaryFileStorage(bool on) { temporaryFiles_ = on; }
    void SetScreenDepthCopies(bool on) { screenDepthCopies_ = on; }
    void SetStretchImages(bool on) { stretchImages_ = on; }
    void SetMargins(const core::Rect& margins) { margins_ = margins; }
    void SetMinimumCellSize(std::int32_t size) { minCellSize_ = size; }
    void SetLabelFormat(std::uint32_t format) { labelFormat_ = format; }
    // From the widget's label font: the line height (the height of "123" plus 1) and the font's height.
    void SetLabelFont(std::int32_t lineHeight, std::int32_t fontHeight);
    void SetColours(const GalleryColours& colours) { colours_ = colours; }

    const core::Rect& Cell() const { return cell_; }
    std::int32_t Columns() const { return columns_; }
    std::int32_t WholeRows() const { return wholeRows_; }
    std::int32_t VisibleRows() const { return visibleRows_; }
    std::int32_t ScrollPosition() const { return scrollPos_; }
    std::int32_t ScrollLimit() const { return scrollLimit_; }
    std::int32_t LabelLineHeight() const { return lineHeight_; }
    bool StretchImages() const { return stretchImages_; }
    const GalleryColours& Colours() const { return colours_; }

    // ---- layout and geometry ----
    void RecalcLayout(bool redraw);
    void FitCellToLargest();
    void FitCellsToClient();
    void UpdateScrollBar();
    std::int32_t HitTest(core::Point point) const;
    core::Rect CellRect(std::int32_t index) const;
    core::Rect LabelArea(std::int32_t index) const;
    core::Rect ImageArea(std::int32_t index) const;
    // Where a bitmap of that size is drawn in the item's cell.
    core::Rect PlaceImage(std::int32_t index, core::BitmapSize size) const;

    // ---- painting ----
    GalleryPaint PlanPaint(const core::Rect& clipBox) const;
    CellPaint PlanCell(std::int32_t index, core::BitmapSize imageSize) const;
    std::vector<LabelLine> LayoutLabel(std::int32_t index, bool selected) const;
    // The rubber band (client coordinates) and the corner tracker's rectangle while they last.
    std::optional<core::Rect> RubberBand() const { return band_ ? std::optional(bandRect_) : std::nullopt; }
    std::optional<core::Rect> TrackerRect() const { return corner_ ? std::optional(corner_->rect) : std::nullopt; }

    // ---- scrolling ----
    void OnVScroll(ScrollAction action, std::int32_t position = 0);
    // delta > 0 scrolls one row up, otherwise one row down.
    void ScrollLine(std::int32_t delta);
    void ScrollToItem(std::int32_t index);
    void EnsureVisible(std::int32_t index);

    // ---- events from the widget ----
    // True when the click was taken; otherwise the widget does its default handling.
    bool OnLButtonDown(core::Point point, MouseKeys keys);
    bool OnRButtonDown(core::Point point, MouseKeys keys);
    bool OnMouseMove(core::Point point);
    bool OnLButtonUp(core::Point point);
    void OnLButtonDblClk(core::Point point);
    // True when the key was used (and is to be swallowed).
    bool OnKeyDown(int key);
    // Arrows (Up and Down by a row), Home and End move the keyboard's item and select it alone;
    // with Shift the range from where the last plain selection began to it is selected, as a
    // Shift click selects it; with Ctrl only the item moves. Ctrl+Space selects or deselects the
    // keyboard's item as a Ctrl click does. A change of the selection is notified as a click's.
    // True when the key was used.
    bool OnNavigationKey(int key, MouseKeys keys);
    CursorChoice CursorAt(core::Point point) const;
    void OnSize() { RecalcLayout(false); }
    void OnShowWindow(bool shown);
    void OnEditorKillFocus() { EndLabelEdit(); }
    // The select-all command and whether it is enabled; a change of the selection is notified.
    void OnSelectAllCommand();
    bool CanSelectAll() const { return !items_.empty(); }

    // ---- label editing ----
    bool BeginLabelEdit(core::Point point);
    void EndLabelEdit();
    std::int32_t EditedItem() const { return edited_; }

    // ---- the private modal loop ----
    PrivateModalLoop& ModalLoop() { return modal_; }

    // ---- insertion mark ----
    void SetInsertionMark(std::int32_t mark, std::int32_t dropPosition);
    void DropAtInsertionMark();

protected:
    // Hooks for derived galleries; nothing overrides them yet.
    virtual void OnInsertItems(std::int32_t /*position*/) {}
    virtual void OnCellResized() {}

private:
    struct CornerTrack {
        core::CSnapTracker tracker;
        core::Rect start;
        core::Point grab;
        core::Rect rect;
        std::int32_t minWidth = 0;
        std::int32_t minHeight = 0;
    };

    bool ValidIndex(std::int32_t index) const { return index >= 0 && index < GetCount(); }
    std::int32_t CellWidth() const;
    std::int32_t CellHeight() const;
    // The items in the visible rows: [first, end).
    std::pair<std::int32_t, std::int32_t> VisibleItems() const;
    bool IsItemVisible(std::int32_t index) const;
    void RedrawItem(std::int32_t index, bool withImage);
    void Notify(std::int32_t code, std::int32_t value, AcceptFlag* accept = nullptr);
    void ClickSelect(std::int32_t hit, MouseKeys keys);
    void SelectAlone(std::int32_t index);
    void MoveKeyboardItem(std::int32_t index);
    void ScrollTo(std::int32_t position);
    bool InResizeCorner(std::int32_t index, core::Point point) const;
    void BeginCornerTrack(std::int32_t index, core::Point point);
    void TrackCorner(core::Point point);
    void EndCornerTrack(bool apply);
    void MoveRubberBand(core::Point point);
    void InvalidateOutline(const core::Rect& rect);

    GalleryViewPort& view_;
    ControlNoticeSink& sink_;

    Loader loader_;
    LabelSource labelSource_;
    ColourSource colourSource_;
    SizeSource sizeSource_;
    bool temporaryFiles_ = true;
    bool screenDepthCopies_ = false;
    bool fitToClient_ = false;
    bool fitToItems_ = false;
    std::vector<GalleryItem> items_;
    std::int32_t columns_ = 1;
    std::int32_t visibleRows_ = 1;
    std::int32_t wholeRows_ = 1;
    std::int32_t lineHeight_ = 12;
    std::int32_t fontHeight_ = 12;
    std::int32_t labelLines_ = 1;
    std::int32_t anchor_ = -1;
    std::int32_t focus_ = -1;
    std::int32_t keyboardItem_ = -1;
    core::Rect margins_{4, 4, 4, 4};
    std::int32_t minCellSize_ = 60;
    core::Rect cell_{0, 0, 120, 120};
    std::uint32_t labelFormat_ = text_format::kPathEllipsis;
    GalleryColours colours_;
    bool multiSelect_ = false;
    bool reselectOnClick_ = false;
    bool rubberBand_ = false;
    bool cornerResize_ = true;
    bool clickSelection_ = true;
    bool clearOnEmptyClick_ = true;
    bool pressRelease_ = false;
    bool stretchImages_ = false;
    bool labelEdit_ = false;
    std::int32_t labelPosition_ = 2;
    bool labelInside_ = true;
    std::int32_t edited_ = -1;
    bool editorVisible_ = false;
    core::Rect editorRect_;
    PrivateModalLoop modal_;
    std::int32_t insertionMark_ = -1;
    std::int32_t dropPosition_ = -1;
    std::int32_t pressed_ = -1;
    bool band_ = false;
    core::Point bandStart_;   // content coordinates: y includes the scroll offset
    core::Rect bandRect_;     // client coordinates
    std::optional<CornerTrack> corner_;
    std::int32_t scrollPos_ = 0;
    std::int32_t scrollLimit_ = 0;
};

} // namespace pexora::ui
