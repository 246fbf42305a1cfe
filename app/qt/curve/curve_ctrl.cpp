/*
 * Passes settings and mouse input on to a CurveModel and paints the scene the model builds from
 * them. The widget keeps no curve data of its own: most setters change the model and then ask for
 * a repaint, and paintEvent fetches a new scene. Mouse positions take the same way, and moves also
 * refresh the two read-out labels. Notices arriving at OnControlNotice are handed to the parent
 * widget.
 */
#include "app/qt/curve/curve_ctrl.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include "app/qt/dialog_builder.h"
#include "app/qt/drawing.h"
#include "app/qt/notifications.h"
#include "app/qt/resource_images.h"

namespace pexora::qt {
namespace {

QPoint pointOf(PixelPoint p) { return {p.x, p.y}; }

// A rectangle given by its edges, right and bottom excluded.
QRect edges(const CurveScene::Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

} // namespace

// The other constructor builds the members before its body runs, so the model is ready by the time
// of the first call on it.
CCurveCtrl::CCurveCtrl(QWidget* parent) : CCurveCtrl(ownModel_, parent) {}

CCurveCtrl::CCurveCtrl(CurveModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // The read-outs follow the mouse without a button held.
    setMouseTracking(true);
    model_.SetClientSize(width(), height());
    UpdateCursor();
}

void CCurveCtrl::Create(const QRect& rect, QWidget& parent, int id) {
    // The side comes from the width alone; the height of the rectangle is not used.
    const int side = CurveModel::CreateSide(rect.width());
    // A hidden window gets its resize event only when shown; the model needs its size now.
    model_.SetClientSize(side, side);
    CreateChildControl(*this, parent, id, QRect(rect.x(), rect.y(), side, side));
}

bool CCurveCtrl::SetMode(int mode) {
    const bool converted = model_.SetMode(mode);
    // The cursor shape is taken from the model and has to be set again after a change of mode.
    UpdateCursor();
    update();
    return converted;
}

void CCurveCtrl::SetChannel(int channel) {
    model_.SetChannel(channel);
    update();
}

void CCurveCtrl::SetLevels(const std::array<core::LevelsSetting, 4>& levels) {
    model_.SetLevels(levels);
    update();
}

void CCurveCtrl::SetInputTable(const core::ToneTable& table) {
    model_.SetInputTable(table);
    update();
}

void CCurveCtrl::Load(const core::CCorrectParam& record) {
    model_.Load(record);
    update();
}

void CCurveCtrl::ResetAll() {
    model_.ResetAll();
    update();
}

bool CCurveCtrl::ResetIfNotIdentity() {
    // When the model reports that nothing was reset there is no repaint, and the caller is told
    // so.
    if (!model_.ResetIfNotIdentity()) return false;
    update();
    return true;
}

void CCurveCtrl::SetShown(int channel, bool shown) {
    // The range is tested first, so the model is not asked about a channel outside 0 to 3; an
    // unchanged flag costs no repaint.
    if (channel < 0 || channel > 3 || model_.Shown(channel) == shown) return;
    model_.SetShown(channel, shown);
    update();
}

void CCurveCtrl::SetStrongColor(int channel, Rgb colour) { model_.SetStrongColor(channel, colour); }

void CCurveCtrl::SetOverlay(bool overlay) {
    model_.SetOverlay(overlay);
    update();
}

void CCurveCtrl::SetComposeForDisplay(bool compose) {
    model_.SetComposeForDisplay(compose);
    update();
}

void CCurveCtrl::SetMarker(Rgb pixel, bool show) {
    model_.SetMarker(pixel, show);
    update();
}

// Either label may be null; ShowReadouts then leaves it out.
void CCurveCtrl::SetReadouts(QLabel* input, QLabel* output) {
    inReadout_ = input;
    outReadout_ = output;
}

void CCurveCtrl::resizeEvent(QResizeEvent* event) {
    // Square on the smaller side, whatever size the control is given.
    const int side = CurveModel::SquareSide(width(), height());
    if (width() != side || height() != side) {
        // This resize brings a further resize event with the square size, and that one sets the
        // model's size. Going on here would tell the model the size that was just refused.
        resize(side, side);
        return;
    }
    model_.SetClientSize(width(), height());
    QWidget::resizeEvent(event);
}

void CCurveCtrl::paintEvent(QPaintEvent*) {
    QPainter target(this);
    // Declared after target and so destroyed before it, while the painter it was given still
    // exists.
    COffscreenDC offscreen(target, rect());
    QPainter& dc = offscreen.GetDC();
    const CurveScene scene = model_.Scene();

    dc.setPen(Qt::black);
    // With a pen one pixel wide drawRect reaches one pixel further than the rectangle's width and
    // height. For edges 0 and 258 the adjusted outline covers pixels 0 to 257.
    dc.drawRect(edges(scene.frame).adjusted(0, 0, -1, -1));
    dc.fillRect(edges(scene.interior), palette().color(QPalette::Button));

    // The grid, the curves, the points and the marker are drawn in this order, so the later ones
    // lie on top.
    for (const CurveScene::GridLine& line : scene.grid) {
        dc.setPen(QPen(line.grey ? QColor(128, 128, 128) : QColor(Qt::black), 1, Qt::DotLine));
        dc.drawLine(pointOf(line.from), pointOf(line.to));
    }
    for (const CurveScene::Polyline& curve : scene.curves) {
        QPolygon polyline;
        polyline.reserve(static_cast<int>(curve.points.size()));
        for (const PixelPoint& p : curve.points) polyline << pointOf(p);
        dc.setPen(QPen(ToQColor(curve.colour), 1));
        dc.drawPolyline(polyline);
    }
    for (const CurveScene::Square& square : scene.points)
        dc.fillRect(QRect(square.centre.x - 2, square.centre.y - 2, 5, 5), ToQColor(square.colour));
    if (scene.hasMarker) {
        dc.setPen(QPen(Qt::black, 1));
        dc.setBrush(Qt::NoBrush);
        // The one-pixel outline reaches from 5 left of the marker to 5 right of it, which centres
        // the circle; without a brush the curve shows through.
        dc.drawEllipse(QRect(scene.marker.x - 5, scene.marker.y - 5, 10, 10));
    }
}

void CCurveCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    model_.MouseDown(at.x(), at.y());
    update();
}

// With mouse tracking on this also runs while no button is held, so it serves both hovering and
// dragging.
void CCurveCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    model_.MouseMove(at.x(), at.y());
    ShowReadouts();
    update();
}

void CCurveCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    model_.MouseUp(at.x(), at.y());
    update();
}

void CCurveCtrl::leaveEvent(QEvent* event) {
    // The model must learn of the leaving first, because the read-outs are taken from its state.
    model_.MouseLeave();
    ShowReadouts();
    QWidget::leaveEvent(event);
}

void CCurveCtrl::ShowReadouts() {
    const auto show = [](QLabel* label, const std::string& text) {
        const QString shown = QString::fromStdString(text);
        // Setting a text only when it differs spares the label needless updates, as this runs at
        // every mouse move.
        if (label && label->text() != shown) label->setText(shown);
    };
    show(inReadout_, model_.InputReadout());
    show(outReadout_, model_.OutputReadout());
}

void CCurveCtrl::UpdateCursor() {
    switch (model_.Cursor()) {
    case CurveCursor::Cross: setCursor(Qt::CrossCursor); break;
    case CurveCursor::Freehand: setCursor(LoadCursor(kFreehandCursorId)); break;
    // Removes the control's own cursor, so the one of its parent shows again.
    case CurveCursor::Arrow: unsetCursor(); break;
    }
}

void CCurveCtrl::OnControlNotice(const ui::ControlNotice& notice) { NotifyParent(*this, notice); }

} // namespace pexora::qt
