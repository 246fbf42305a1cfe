/*
 * Paints a histogram widget and reports the level under the mouse. Painting asks the model for a
 * layout in client pixels and turns its columns into filled rectangles or one polyline; mouse
 * positions go to the same model and come back as text for the label. Both depend on the model
 * knowing the current client size, so creation and each resize pass it on.
 */
#include "app/qt/histogram/histogram_ctrl.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

#include "app/qt/dialog_builder.h"
#include "app/qt/drawing.h"

namespace pexora::qt {

CHistogramCtrl::CHistogramCtrl(QWidget* parent) : QWidget(parent) { model_.SetClientSize(width(), height()); }

void CHistogramCtrl::Create(const QRect& rect, QWidget& parent, int id) {
    model_.SetClientSize(rect.width(), rect.height());   // before the resize event of a hidden window
    CreateChildControl(*this, parent, id, rect);
}

void CHistogramCtrl::SetReadout(QLabel* readout) {
    // Held through a QPointer, which turns null when the label is deleted elsewhere; the model's
    // flag stays set then, so ShowReadout tests the pointer itself.
    readout_ = readout;
    model_.SetReadout(readout != nullptr);
    // The read-out follows the mouse without a button held.
    setMouseTracking(readout != nullptr);
}

void CHistogramCtrl::resizeEvent(QResizeEvent* event) {
    model_.SetClientSize(width(), height());
    QWidget::resizeEvent(event);
}

void CHistogramCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges at x + width and y + height, so the
    // rectangle is made one smaller to keep them inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    Draw(painter, true);
}

void CHistogramCtrl::Draw(QPainter& painter, bool bars) {
    const HistogramLayout layout = model_.Layout(bars);
    if (layout.empty) return;
    const QColor face = palette().color(QPalette::Button);
    const QColor colour = ToQColor(model_.Color());
    const QRect interior = rect().adjusted(1, 1, -1, -1);
    if (layout.fillBackground) painter.fillRect(interior, face);
    // The columns run from (x0, y) to (x1, bottom), right and bottom edges excluded; a bin taller
    // than the control reaches past its top, where the window clips it.
    if (bars) {
        for (std::size_t b = 0; b < layout.columns.size(); ++b) {
            const HistogramColumn& c = layout.columns[b];
            const int width = c.x1 - c.x0;
            // In a narrow control several bins share a pixel. At 100 wide, bins 0 and 1 both start
            // and end at x 1 and are skipped, and bin 2 fills that pixel.
            if (width <= 0) continue;
            // Limited while still 64-bit, before the narrowing cast; a y of -149 becomes -1, which
            // still covers the full height.
            const std::int64_t y = std::max<std::int64_t>(c.y, -1);
            const int top = static_cast<int>(y);
            if (top < layout.bottom) painter.fillRect(QRect(c.x0, top, width, layout.bottom - top), colour);
            if (b > 0 && top > layout.top) painter.fillRect(QRect(c.x0, layout.top, width, top - layout.top), face);
        }
        return;
    }
    QPolygon line;
    line.reserve(static_cast<int>(layout.columns.size()));
    for (const HistogramColumn& c : layout.columns)
        line << QPoint(c.x0, static_cast<int>(std::clamp<std::int64_t>(c.y, -1, layout.bottom + 1)));
    painter.setPen(QPen(colour, 1));
    painter.drawPolyline(line);
}

void CHistogramCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (model_.HasReadout()) {
        const QPoint at = event->position().toPoint();
        ShowReadout(model_.ReadoutAt(at.x(), at.y()));
    }
    QWidget::mouseMoveEvent(event);
}

void CHistogramCtrl::leaveEvent(QEvent* event) {
    // Without this the last level would stay in the label after the mouse has left.
    if (model_.HasReadout()) ShowReadout({});
    QWidget::leaveEvent(event);
}

void CHistogramCtrl::ShowReadout(const std::string& text) {
    if (!readout_) return;
    const QString shown = QString::fromStdString(text);
    // Moves within one level give the same text, so the label is not set again.
    if (readout_->text() != shown) readout_->setText(shown);
}

} // namespace pexora::qt
