/*
 * Passes Qt events on to the image view model and carries out what the model asks of its window in
 * return. Mouse, wheel, keys, timers and scroll bars go in through the handlers; the model answers
 * through the port methods, which set bars, scroll pixels, choose cursors or mark areas for
 * repainting. Waiting repaints gather in pending_, and outlineOnly_ remembers which of them leave
 * the picture alone. paintEvent then takes the model's paint plan and, when only the outline is
 * due, reuses the scaled picture that Picture() kept.
 */
#include "app/qt/image_view/image_ctrl.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cstdlib>

#include "app/qt/control_input.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/dib_draw.h"
#include "app/qt/display.h"
#include "app/qt/modifier_keys.h"
#include "app/qt/notifications.h"

namespace pexora::qt {

namespace {

// Qt counts wheel turns in eighths of a degree, so a notch of 15 degrees is 120; fine wheels and
// touchpads send smaller parts.
constexpr int kWheelNotch = 120;

core::Point PointOf(const QMouseEvent& event) { return ToPoint(event.position().toPoint()); }

ui::ViewMouseKeys KeysOf(const QMouseEvent& event) { return {event.modifiers().testFlag(Qt::ShiftModifier)}; }

} // namespace

// Without keys the control makes and owns its own reader; a reader passed in is only referred to
// and must outlive the control. The order of the members matters: ownKeys_ has to stand before
// keys_, which may refer to it, and model_ comes last, so the timers and pending_ exist for as
// long as the model does.
CImageCtrl::CImageCtrl(QWidget* parent, int id, bool border, const core::ModifierKeys* keys)
    : QAbstractScrollArea(parent),
      ownKeys_(keys ? nullptr : std::make_unique<QtModifierKeys>()),
      keys_(keys ? *keys : *ownKeys_),
      pending_(*viewport()),
      model_(*this, *this) {
    SetControlId(*this, id);
    setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    // Qt's default policy shows bars by itself when the range calls for them; switched off here,
    // they appear only through ShowScrollBar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The picture and the background cover the whole client area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);   // cursors and hover without a button held

    // The timers repeat until StopTimer, and each reports the id by which Timer() finds it.
    connect(&outlineTimer_, &QTimer::timeout, this, [this] { model_.OnTimer(ui::view_timer::kOutline); });
    connect(&modifierTimer_, &QTimer::timeout, this, [this] { model_.OnTimer(ui::view_timer::kModifier); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollBarAction(ui::ScrollAxis::Horizontal, action); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollBarAction(ui::ScrollAxis::Vertical, action); });
}

CImageCtrl::~CImageCtrl() {
    outlineTimer_.stop();
    modifierTimer_.stop();
}

// The parent owns the returned control through Qt's parentage, so the caller must not delete it
// after the parent is gone.
CImageCtrl* CImageCtrl::CreateControl(bool border, const QRect& rect, QWidget& parent, int id) {
    auto* control = new CImageCtrl(&parent, id, border);
    control->setGeometry(rect);
    control->show();
    return control;
}

// Goes through Invalidate, which forgets the kept picture: bits changed in place may leave the
// bitmap's address and generation as they were, and the key alone would then still match.
void CImageCtrl::ImageChanged() { Invalidate(); }

int CImageCtrl::RunModalLoop() {
    return RunPrivateModalLoop(*this, model_.ModalLoop(), [this](int key) { return model_.OnKeyDown(key); });
}

// IsKeyDown reads eventModifiers_ while the call runs. Clearing it afterwards leaves timer ticks
// with the live keyboard only. Calls must not nest, because the inner one would clear the outer
// one's modifiers.
template <typename Call>
void CImageCtrl::WithModifiers(Qt::KeyboardModifiers modifiers, Call call) {
    eventModifiers_ = modifiers;
    call();
    eventModifiers_.reset();
}

// ---- events -----------------------------------------------------------------------------------

void CImageCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Scroll bars that the model shows or hides resize the client area while it recalculates them.
    if (!barsChanging_) model_.OnSize();
}

void CImageCtrl::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    model_.OnShowWindow(true);
}

void CImageCtrl::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    model_.OnShowWindow(false);
}

// Keeps what CursorInClient answers from. Enter brings a position of its own, so the place is
// known before the first move; the base class must still get the event, as it hands painting and
// mouse events to the handlers here.
bool CImageCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Enter) {
        mouseInside_ = true;
        lastMouse_ = ToPoint(static_cast<QEnterEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::Leave) {
        mouseInside_ = false;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CImageCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        WithModifiers(event->modifiers(), [&] { model_.OnLButtonDown(PointOf(*event), KeysOf(*event)); });
    // Accepted for the other buttons too, so that their presses do not travel on to the parent.
    event->accept();
}

void CImageCtrl::mouseMoveEvent(QMouseEvent* event) {
    const core::Point p = PointOf(*event);
    lastMouse_ = p;
    WithModifiers(event->modifiers(), [&] {
        // The cursor is chosen first, as long as no drag holds the mouse.
        if (!model_.IsDragging()) model_.UpdateCursor(p);
        model_.OnMouseMove(p, KeysOf(*event));
    });
    event->accept();
}

void CImageCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) WithModifiers(event->modifiers(), [&] { model_.OnLButtonUp(PointOf(*event)); });
    event->accept();
}

// Qt sends this in place of the second press, so the model sees press, release, double click,
// release.
void CImageCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        WithModifiers(event->modifiers(), [&] { model_.OnLButtonDblClk(PointOf(*event)); });
    event->accept();
}

void CImageCtrl::wheelEvent(QWheelEvent* event) {
    // Line steps of a zoomed picture, down or across (with Shift or a sideways wheel).
    const QPoint delta = event->angleDelta();
    const bool across = event->modifiers().testFlag(Qt::ShiftModifier) || (delta.y() == 0 && delta.x() != 0);
    const ui::ScrollAxis axis = across ? ui::ScrollAxis::Horizontal : ui::ScrollAxis::Vertical;
    // Parts of a notch add up across events: three deltas of 50 do nothing until the third makes
    // 150, which scrolls one notch and leaves 30. The vertical part counts when both are present.
    wheelRemainder_ += delta.y() != 0 ? delta.y() : delta.x();
    while (std::abs(wheelRemainder_) >= kWheelNotch) {
        const int step = wheelRemainder_ > 0 ? 1 : -1;
        for (int i = 0; i < QApplication::wheelScrollLines(); ++i)
            model_.OnScroll(axis, step > 0 ? ui::ScrollAction::LineBack : ui::ScrollAction::LineForward);
        wheelRemainder_ -= step * kWheelNotch;
    }
    event->accept();
}

void CImageCtrl::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKeyOf(*event);
    // Key 0 means that there is no virtual key for the event, and the model is not asked.
    if (key != 0 && model_.OnKeyDown(key)) return;
    QAbstractScrollArea::keyPressEvent(event);   // arrows and pages scroll; other keys go on to the parent
}

// Qt raises the action after moving the slider position but before changing the value, so
// sliderPosition() is where the user wants to go, which matters while the thumb is dragged.
void CImageCtrl::OnScrollBarAction(ui::ScrollAxis axis, int action) {
    const std::optional<ui::ScrollAction> request = ScrollActionOf(action);
    if (!request) return;
    QScrollBar& bar = axis == ui::ScrollAxis::Horizontal ? *horizontalScrollBar() : *verticalScrollBar();
    model_.OnScroll(axis, *request, bar.sliderPosition());
    const core::Point now = model_.ScrollPosition();
    // Qt takes the bar's value from the slider position once this handler returns; writing the
    // model's position back keeps the bar from making a step of its own that the model limited or
    // refused.
    bar.setSliderPosition(axis == ui::ScrollAxis::Horizontal ? now.x : now.y);
}

// ---- painting ---------------------------------------------------------------------------------

void CImageCtrl::paintEvent(QPaintEvent* event) {
    const QRegion region = event->region();
    // True when the whole repainted region came in through InvalidateRect; a single strip outside
    // it makes this false. It has to be worked out before the region is taken off outlineOnly_.
    const bool outlineOnly = (region - outlineOnly_).isEmpty();
    pending_.Painted(region);
    outlineOnly_ -= region;

    const ui::ImageViewPaint plan = model_.BeginPaint();
    QPainter painter(viewport());
    // Qt erases nothing beneath an opaque viewport, so whatever the picture does not cover has to
    // be filled here.
    QRegion rest(viewport()->rect());
    if (plan.drawImage) {
        const QImage* picture = Picture(plan, outlineOnly);
        if (!picture) return;   // what cannot be drawn leaves the window as it was
        const QRect place = ToQRect(plan.destination);
        painter.drawImage(place.topLeft(), *picture);
        rest -= place;
    }
    const QColor background = ToQColor(plan.background);
    for (const QRect& r : rest) painter.fillRect(r, background);
    if (!plan.outline.empty()) {
        const core::Rect shown = model_.ImageToClientRect(model_.Selection());
        PaintOutlineRuns(painter, plan.outline, model_.AnimatedOutline() ? &shown : nullptr, region.boundingRect());
    }
}

// Needs a model that holds an image, so it is called only when the plan draws one. The returned
// pointer is to picture_ and holds until the next call that draws.
const QImage* CImageCtrl::Picture(const ui::ImageViewPaint& plan, bool outlineOnly) {
    const core::CDibBitmap& image = *model_.Image();
    const core::Rect display = model_.GetImageDisplayRect();
    core::Rect placed = plan.destination;
    // Relative to the display rectangle, a picture that moves as a whole keeps its key: a
    // destination and display both starting at 30, or both at 50, give 0.
    placed.offset(-display.left, -display.top);
    const PictureKey key{&image, image.Generation(), plan.source, placed};
    if (outlineOnly && pictureKey_ == key) return &picture_;
    // Forgotten until the drawing has succeeded, so that after a failure the next paint tries
    // again, even one for the outline only.
    pictureKey_.reset();

    const int width = plan.destination.width(), height = plan.destination.height();
    if (width <= 0 || height <= 0) return nullptr;
    QImage surface(width, height, QImage::Format_RGB32);
    DrawTarget target(surface);
    const core::Rect local{0, 0, width, height};
    const core::BitmapSize size = image.GetSize();
    int drawn = 0;
    // A 400 x 300 bitmap at 200 % in a 400 x 300 window comes here: the source is 200 x 150, but
    // the destination has the bitmap's own size.
    if (size.cx == width && size.cy == height && plan.source != core::Rect{0, 0, size.cx, size.cy}) {
        // Drawn at the bitmap's own size, a bitmap copies from its origin: cut the part out first.
        core::CDibBitmap part;
        drawn = part.CreateFromRect(image, local, plan.source, 24) ? DrawWhole(part, target, local) : 0;
    } else {
        drawn = Draw(image, target, plan.source, local);
    }
    if (!drawn) return nullptr;
    picture_ = std::move(surface);
    pictureKey_ = key;
    return &picture_;
}

// ---- what the model asks ----------------------------------------------------------------------

core::Rect CImageCtrl::ClientRect() const { return ToRect(viewport()->rect()); }

void CImageCtrl::ShowScrollBar(ui::ScrollAxis axis, bool show) {
    const Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    const bool across = axis == ui::ScrollAxis::Horizontal;
    if ((across ? horizontalScrollBarPolicy() : verticalScrollBarPolicy()) == policy) return;
    // Setting the policy can lay out the viewport and call resizeEvent before it returns, so the
    // flag has to be up around exactly this call.
    barsChanging_ = true;
    if (across) setHorizontalScrollBarPolicy(policy);
    else setVerticalScrollBarPolicy(policy);
    barsChanging_ = false;
}

void CImageCtrl::SetScrollBar(ui::ScrollAxis axis, std::int32_t maximum, std::int32_t page, std::int32_t position) {
    QScrollBar& bar = axis == ui::ScrollAxis::Horizontal ? *horizontalScrollBar() : *verticalScrollBar();
    const QSignalBlocker quiet(bar);
    // The range goes first because a Qt slider clamps its value: position 300 set while the
    // maximum is still 100 would end at 100.
    SetScrollRangePage(bar, 0, maximum, page);
    SetScrollPosition(bar, position);
}

void CImageCtrl::ScrollContent(std::int32_t dx, std::int32_t dy) {
    const QRect client = viewport()->rect();
    pending_.Scroll(dx, dy, client);
    // The rectangles gathered so far lie where the outline was before the scroll, so none of them
    // may count as outline-only any longer.
    outlineOnly_ = QRegion();
    viewport()->scroll(dx, dy);
}

// The key goes as well as the region: an InvalidateRect that follows before the paint could make
// it look outline-only, and it would then show the old picture.
void CImageCtrl::Invalidate() {
    outlineOnly_ = QRegion();
    pictureKey_.reset();
    pending_.Invalidate();
}

// Meant for repaints that leave the picture's pixels alone. A bitmap changed under the same
// generation has to go through Invalidate, or the kept picture is shown again.
void CImageCtrl::InvalidateRect(const core::Rect& rect) {
    const QRect r = ToQRect(rect);
    outlineOnly_ += r;
    pending_.Invalidate(r);
}

void CImageCtrl::PaintNow() { pending_.PaintNow(); }

void CImageCtrl::SetCursor(const ui::CursorChoice& cursor) { ApplyCursor(*viewport(), cursor); }

QTimer& CImageCtrl::Timer(int id) { return id == ui::view_timer::kOutline ? outlineTimer_ : modifierTimer_; }

void CImageCtrl::StartTimer(int id, int milliseconds) { Timer(id).start(milliseconds); }

void CImageCtrl::StopTimer(int id) { Timer(id).stop(); }

bool CImageCtrl::IsKeyDown(int key) const {
    // Held when the keyboard holds it now, or held when the mouse event being handled happened.
    const auto inEvent = [this](Qt::KeyboardModifier m) { return eventModifiers_ && eventModifiers_->testFlag(m); };
    // A short Ctrl click may be over before its event is handled: the keyboard then says up, while
    // the event still carries Ctrl.
    if (key == ui::kKeyControl) return keys_.ControlDown() || inEvent(Qt::ControlModifier);
    if (key == ui::kKeyShift) return keys_.ShiftDown() || inEvent(Qt::ShiftModifier);
    return false;
}

std::optional<core::Point> CImageCtrl::CursorInClient() const {
    // While a button is held, Qt goes on sending moves from outside the viewport, so the position
    // is tested besides the flag.
    if (!mouseInside_ || !viewport()->rect().contains(ToQPoint(lastMouse_))) return std::nullopt;
    return lastMouse_;
}

void CImageCtrl::OnControlNotice(const ui::ControlNotice& notice) { NotifyParent(*this, notice); }

} // namespace pexora::qt
