/*
 * Connects a GalleryModel to a Qt scroll area. Qt events become calls of the model, and the model
 * answers through the functions this class implements for it, asking for repaints, scrolling, the
 * scroll bar's state and the label editor. The model keeps the scroll position, the keyboard item
 * and the layout of the cells; the widget keeps the line edit, the label font and the unused part
 * of a wheel turn. Repaint requests are gathered in pending_, and paintEvent reports the painted
 * region there, then asks the model for a plan and draws it.
 */
#include "app/qt/gallery/gallery_ctrl.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPen>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/qt/accel_helper.h"
#include "app/qt/control_input.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/dib_draw.h"
#include "app/qt/display.h"
#include "app/qt/drawing.h"
#include "app/qt/notifications.h"

namespace pexora::qt {

namespace tf = ui::text_format;

namespace {

constexpr int kLabelPointSize = 9;
constexpr int kWheelNotch = 120;

// The alignment of a label's text-drawing flags. Vertical centring needs a single line.
int TextFlags(std::uint32_t format) {
    int flags = (format & tf::kCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (format & tf::kSingleLine) flags |= Qt::TextSingleLine | ((format & tf::kVCenter) ? Qt::AlignVCenter : Qt::AlignTop);
    else flags |= Qt::AlignTop;
    return flags;
}

// The lines of a label as they are drawn: one per line feed, or all on one line.
QStringList TextLines(const std::string& text, std::uint32_t format) {
    QString all = QString::fromStdString(text);
    // A line feed becomes a space here, so "A\nB" is drawn and measured as "A B".
    if (format & tf::kSingleLine) return {all.replace(QLatin1Char('\n'), QLatin1Char(' '))};
    return all.split(QLatin1Char('\n'));
}

// A path ellipsis keeps both ends of a line that is too long and drops its middle.
QString Elided(const QFontMetrics& metrics, const QString& line, std::uint32_t format, int width) {
    return (format & tf::kPathEllipsis) ? metrics.elidedText(line, Qt::ElideMiddle, width) : line;
}

ui::MouseKeys KeysOf(const QMouseEvent& event) {
    return {event.modifiers().testFlag(Qt::ShiftModifier), event.modifiers().testFlag(Qt::ControlModifier)};
}

core::Point PointOf(const QMouseEvent& event) { return ToPoint(event.position().toPoint()); }

// The keys that move through the items, as the model knows them; 0 for any other.
int NavigationKeyOf(const QKeyEvent& event) {
    static const std::pair<int, int> keys[] = {{Qt::Key_Left, ui::kKeyLeft}, {Qt::Key_Right, ui::kKeyRight},
                                               {Qt::Key_Up, ui::kKeyUp},     {Qt::Key_Down, ui::kKeyDown},
                                               {Qt::Key_Home, ui::kKeyHome}, {Qt::Key_End, ui::kKeyEnd},
                                               {Qt::Key_Space, ui::kKeySpace}};
    for (const auto& [qt, virtualKey] : keys)
        if (event.key() == qt) return virtualKey;
    return 0;
}

} // namespace

CGalleryCtrl::CGalleryCtrl(QWidget* parent, int id)
    : QAbstractScrollArea(parent), pending_(*viewport()), model_(*this, *this) {
    SetControlId(*this, id);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel of the client area is painted by the cells and the background.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);   // the resize corner's cursor

    // One hidden line edit serves the label edits in turn. It is a child of the viewport, so
    // rectangles in client coordinates can be used for it unchanged.
    editor_ = new QLineEdit(viewport());
    SetControlId(*editor_, kEditorId);
    editor_->setAlignment(Qt::AlignCenter);
    editor_->setFrame(false);
    editor_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid black; padding: 0px; }"));
    editor_->hide();
    editor_->installEventFilter(this);

    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &CGalleryCtrl::OnScrollBarAction);
    // This sets the editor's font too, so it has to come after the editor is made.
    TakeFontAndColours();
}

// The viewport owns the editor, which is therefore deleted by the base classes, after model_ is
// gone. Without the filter its last events cannot reach the model.
CGalleryCtrl::~CGalleryCtrl() { editor_->removeEventFilter(this); }

void CGalleryCtrl::TakeFontAndColours() {
    // The window's face at 9 points; a line is the height of "123" and one pixel.
    labelFont_ = font();
    // The size is set on a copy, because setting the widget's own font would raise another font
    // change and lead back here through changeEvent.
    labelFont_.setPointSize(kLabelPointSize);
    editor_->setFont(labelFont_);
    model_.SetLabelFont(GetDigitsTextHeight(labelFont_, viewport()) + 1, QFontInfo(labelFont_).pixelSize());

    const QPalette& p = palette();
    ui::GalleryColours colours;
    colours.highlightText = ToColourRef(p.color(QPalette::HighlightedText));
    colours.buttonText = ToColourRef(p.color(QPalette::ButtonText));
    colours.highlight = ToColourRef(p.color(QPalette::Highlight));
    colours.buttonFace = ToColourRef(p.color(QPalette::Button));
    colours.appWorkspace = ToColourRef(AppWorkspaceColour(p));
    model_.SetColours(colours);
}

void CGalleryCtrl::SelectAllCommand() { model_.OnSelectAllCommand(); }

int CGalleryCtrl::RunModalLoop() {
    return RunPrivateModalLoop(*this, model_.ModalLoop(), [this](int key) { return model_.OnKeyDown(key); });
}

// ---- events -----------------------------------------------------------------------------------

bool CGalleryCtrl::event(QEvent* event) {
    // The type is checked before the cast, as only a CommandEvent may be read as one; other
    // commands go on to the base class.
    if (event->type() == CommandEvent::type() && static_cast<CommandEvent*>(event)->command() == kSelectAllCommand) {
        SelectAllCommand();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool CGalleryCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = VirtualKeyOf(static_cast<QKeyEvent&>(*event));
            // The model sees a key before the line edit does. A key it uses stops here, and the
            // others reach the edit as ordinary typing.
            if (key != 0 && model_.OnKeyDown(key)) return true;
        } else if (event->type() == QEvent::FocusOut) {
            // The focus change is reported but not swallowed, so the line edit still handles it.
            model_.OnEditorKillFocus();
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CGalleryCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The viewport has its new size by now, and ClientRect gives it to the model when asked.
    model_.OnSize();
}

void CGalleryCtrl::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    model_.OnShowWindow(true);
}

void CGalleryCtrl::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    model_.OnShowWindow(false);
}

void CGalleryCtrl::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        TakeFontAndColours();
        // The layout comes after the new font, because MeasureLabel works with labelFont_.
        model_.RecalcLayout(true);
    }
}

void CGalleryCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) model_.OnLButtonDown(PointOf(*event), KeysOf(*event));
    else if (event->button() == Qt::RightButton) model_.OnRButtonDown(PointOf(*event), KeysOf(*event));
    event->accept();   // a click on the gallery never reaches the window under it
}

void CGalleryCtrl::mouseMoveEvent(QMouseEvent* event) {
    const core::Point p = PointOf(*event);
    model_.OnMouseMove(p);
    // While a button is held the cursor is left alone, so it does not change in the middle of a
    // drag.
    if (event->buttons() == Qt::NoButton) ApplyCursor(*viewport(), model_.CursorAt(p));
    event->accept();
}

void CGalleryCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) model_.OnLButtonUp(PointOf(*event));
    event->accept();
}

void CGalleryCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) model_.OnLButtonDblClk(PointOf(*event));
    event->accept();
}

void CGalleryCtrl::wheelEvent(QWheelEvent* event) {
    // One row per notch, up for a wheel turned away from the user.
    wheelRemainder_ += event->angleDelta().y();
    // Fine-grained wheels send less than a notch at a time, so the rest is carried over: three
    // turns of 50 add up to 150, which scrolls one row and keeps 30. A single turn of 240 scrolls
    // two rows.
    while (std::abs(wheelRemainder_) >= kWheelNotch) {
        const int step = wheelRemainder_ > 0 ? 1 : -1;
        model_.ScrollLine(step);
        wheelRemainder_ -= step * kWheelNotch;
    }
    event->accept();
}

void CGalleryCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAllCommand();
        return;
    }
    const ui::MouseKeys modifiers{event->modifiers().testFlag(Qt::ShiftModifier), event->modifiers().testFlag(Qt::ControlModifier)};
    // Navigation comes first because it needs the Shift and Control state, which OnKeyDown is not
    // given. A navigation key the model declines is still offered to OnKeyDown, and after that to
    // the base class.
    if (const int navigation = NavigationKeyOf(*event); navigation != 0 && model_.OnNavigationKey(navigation, modifiers)) return;
    const int key = VirtualKeyOf(*event);
    if (key != 0 && model_.OnKeyDown(key)) return;
    QAbstractScrollArea::keyPressEvent(event);   // pages scroll; other keys go on to the parent
}

void CGalleryCtrl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RedrawKeyboardItem();
}

void CGalleryCtrl::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    RedrawKeyboardItem();
}

// The focus mark comes and goes with the focus.
void CGalleryCtrl::RedrawKeyboardItem() {
    // A negative index means that there is no keyboard item, and so nothing to redraw.
    if (const std::int32_t item = model_.KeyboardItem(); item >= 0) pending_.Invalidate(ToQRect(model_.CellRect(item)));
}

void CGalleryCtrl::OnScrollBarAction(int action) {
    const std::optional<ui::ScrollAction> request = ScrollActionOf(action);
    if (!request) return;
    QScrollBar& bar = *verticalScrollBar();
    // Qt sends this signal after moving the slider position but before taking it over as the bar's
    // value. The position written back below is therefore the one that becomes the value.
    model_.OnVScroll(*request, bar.sliderPosition());
    bar.setSliderPosition(model_.ScrollPosition());   // where the model went, not where the bar thought
}

// ---- painting ---------------------------------------------------------------------------------

void CGalleryCtrl::paintEvent(QPaintEvent* event) {
    const QRegion region = event->region();
    pending_.Painted(region);
    QPainter painter(viewport());
    painter.setFont(labelFont_);
    // The plan covers the bounding rectangle, so it can name cells lying between separate damaged
    // parts. PaintCell gets the exact region as well and skips reading the bitmaps of those cells.
    const ui::GalleryPaint plan = model_.PlanPaint(ToRect(region.boundingRect()));
    for (const std::int32_t index : plan.items) PaintCell(painter, index, region);
    const QColor background = ToQColor(model_.Colours().appWorkspace);
    for (const core::Rect& r : plan.background) painter.fillRect(ToQRect(r), background);
    // The rubber band and the tracker come last so that they lie on top of the cells.
    if (const auto band = model_.RubberBand()) PaintMarchingAnts(painter, *band, 0, region.boundingRect());
    if (const auto tracker = model_.TrackerRect()) PaintMarchingAnts(painter, *tracker, 0, region.boundingRect());
}

void CGalleryCtrl::PaintCell(QPainter& painter, std::int32_t index, const QRegion& region) {
    const ui::CellPaint cell = model_.PlanCell(index, model_.GetItemSize(index));
    Draw3dRect(painter, cell.cell, Qt::white, Qt::black);

    // The bitmap is read only when its place is to be painted; one that cannot be read leaves
    // the face colour there.
    const QRect imageFrame = ToQRect(cell.imageFrame);
    const bool imageToPaint = !cell.image.isEmpty() && region.intersects(imageFrame);
    core::CDibBitmap bitmap;
    const bool loaded = imageToPaint && model_.LoadItemBitmap(index, bitmap);
    QRegion face(ToQRect(cell.face));
    if (loaded || !imageToPaint) face -= imageFrame;
    const QColor faceColour = ToQColor(cell.faceColour);
    for (const QRect& r : face) painter.fillRect(r, faceColour);
    // Labels are drawn before the picture, so where the two overlap the picture covers the text.
    for (const ui::LabelLine& line : cell.label) PaintLabel(painter, line);
    if (cell.focused && hasFocus()) {
        // A dotted frame just inside the cell's raised edge, in the colour of the label's text on
        // that face.
        const QRect mark = ToQRect(cell.face).adjusted(0, 0, -1, -1);
        painter.setPen(QPen(ToQColor(cell.selected ? model_.Colours().highlightText : model_.Colours().buttonText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen reaches one pixel further right and down than its
        // rectangle, which is why the mark was shortened by one each way.
        painter.drawRect(mark);
    }
    if (!loaded) return;

    Draw3dRect(painter, cell.imageFrame, Qt::black, Qt::white);
    QImage surface(cell.image.width(), cell.image.height(), QImage::Format_RGB32);
    // The picture is composed on a surface of its own, with coordinates starting at 0, and then
    // copied into the cell. The face colour shows wherever the drawing leaves the surface
    // untouched.
    surface.fill(faceColour);
    // The target keeps its default depth of 24 bits, so thumbnails are not dithered, whatever
    // ScreenDepth reports.
    DrawTarget target(surface);
    const core::BitmapSize size = bitmap.GetSize();
    const core::Rect whole{0, 0, size.cx, size.cy};
    const core::Rect place{0, 0, cell.image.width(), cell.image.height()};
    // Stretching here means the plain nearest-neighbour stretch; otherwise a 24-bit picture of
    // another size is resized bicubically.
    if (model_.StretchImages()) DrawWhole(bitmap, target, place);
    else DrawSmooth(bitmap, target, whole, place);
    painter.drawImage(QPoint(cell.image.left, cell.image.top), surface);
}

void CGalleryCtrl::PaintLabel(QPainter& painter, const ui::LabelLine& line) {
    const QRect rect = ToQRect(line.rect);
    const QFontMetrics metrics(labelFont_);
    QStringList lines = TextLines(line.text, line.format);
    // Each line is shortened by itself, since the ellipsis works on a single line of text; the
    // lines are joined again for drawing.
    for (QString& text : lines) text = Elided(metrics, text, line.format, rect.width());
    painter.setPen(ToQColor(line.colour));
    painter.drawText(rect, TextFlags(line.format), lines.join(QLatin1Char('\n')));
}

// ---- what the model asks ----------------------------------------------------------------------

core::Rect CGalleryCtrl::ClientRect() const { return ToRect(viewport()->rect()); }

void CGalleryCtrl::Invalidate() { pending_.Invalidate(); }

// A cell is painted whole: its bitmap is read again even when only its face changed, which keeps
// the image right when a label that gives way to it changed.
void CGalleryCtrl::InvalidateRect(const core::Rect& rect, bool) { pending_.Invalidate(ToQRect(rect)); }

void CGalleryCtrl::PaintNow() { pending_.PaintNow(); }

void CGalleryCtrl::ScrollContent(std::int32_t dy, const core::Rect& area) {
    // Areas still waiting to be painted have to move by the same distance as the pixels, or they
    // would be repainted in the wrong place.
    pending_.Scroll(0, dy, ToQRect(area));
    viewport()->scroll(0, dy, ToQRect(area));
}

// The bar's signals are blocked while it is set, so the scroll area does not react to a position
// that came from the model; moving the pixels is left to ScrollContent.
void CGalleryCtrl::SetScrollBar(std::int32_t limit, std::int32_t position, bool visible) {
    QScrollBar& bar = *verticalScrollBar();
    {
        // The thumb is as long as the whole rows shown; the last position is the limit.
        const QSignalBlocker quiet(bar);
        // The page is at least 1, even when the window is too low for one whole row.
        const int page = std::max(1, model_.WholeRows());
        // The page is added here because SetScrollRangePage takes it off again: with limit 20 and
        // page 4 it gets 23 and sets the last position to 23 - 4 + 1 = 20.
        SetScrollRangePage(bar, 0, limit + page - 1, page);
        bar.setSingleStep(1);
        SetScrollPosition(bar, position);
    }
    const Qt::ScrollBarPolicy policy = visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // Changing the policy can resize the viewport, which calls the model's OnSize through
    // resizeEvent. Setting it only when it differs keeps the two from calling each other in
    // circles.
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void CGalleryCtrl::ShowEditor(const core::Rect& rect, const std::string& text) {
    editor_->setGeometry(ToQRect(rect));
    editor_->setText(QString::fromStdString(text));
    editor_->show();
    // The focus is given after the editor is shown, as a hidden widget cannot take it; with the
    // whole text selected, typing replaces the old label.
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->selectAll();
}

void CGalleryCtrl::MoveEditor(const core::Rect& rect) { editor_->setGeometry(ToQRect(rect)); }

void CGalleryCtrl::HideEditor() {
    // The focus stays with the gallery rather than wandering to the next window.
    if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
    // Moving the focus away sends the editor a focus-out, so the model's OnEditorKillFocus can run
    // from inside this function, before the editor is hidden.
    editor_->hide();
}

std::string CGalleryCtrl::EditorText() const { return editor_->text().toStdString(); }

void CGalleryCtrl::SetEditorLimit(std::int32_t characters) {
    editor_->setMaxLength(characters > 0 ? characters : 32767);   // 0: as long as an edit allows
}

core::Rect CGalleryCtrl::MeasureLabel(const std::string& text, const core::Rect& area, std::uint32_t format) const {
    const QFontMetrics metrics(labelFont_);
    const QStringList lines = TextLines(text, format);
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    if (format & tf::kPathEllipsis) width = std::min(width, std::max(0, area.width()));
    const int height = static_cast<int>(lines.size()) * metrics.height();
    return {area.left, area.top, area.left + width, area.top + height};
}

int CGalleryCtrl::ScreenDepth() const {
    const QScreen* s = screen();
    // A widget without a screen is taken as true colour.
    return s ? s->depth() : 24;
}

void CGalleryCtrl::OnControlNotice(const ui::ControlNotice& notice) { NotifyParent(*this, notice); }

} // namespace pexora::qt
