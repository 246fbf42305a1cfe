#include "app/qt/control_painting.h"

#include <QPalette>

namespace pexora::qt {

QColor ToQColor(core::ColourRef colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF), static_cast<int>((colour >> 16) & 0xFF));
}

core::ColourRef ToColourRef(const QColor& colour) {
    return core::rgb(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                     static_cast<std::uint8_t>(colour.blue()));
}

QPoint ToQPoint(core::Point point) { return {point.x, point.y}; }
core::Point ToPoint(const QPoint& point) { return {point.x(), point.y()}; }

QColor AppWorkspaceColour(const QPalette& palette) { return palette.color(QPalette::Mid); }

void PendingPaint::Invalidate() {
    pending_ = QRegion(surface_.rect());
    surface_.update();
}

void PendingPaint::Invalidate(const QRect& rect) {
    pending_ += rect;
    surface_.update(rect);
}

void PendingPaint::Scroll(int dx, int dy, const QRect& area) {
    const QRegion inside = pending_ & area;
    pending_ -= area;
    pending_ += inside.translated(dx, dy) & area;
    pending_ += QRegion(area) - QRegion(area.translated(dx, dy));
}

void PendingPaint::PaintNow() {
    if (!pending_.isEmpty()) surface_.repaint(pending_);
}

void Draw3dRect(QPainter& painter, const core::Rect& r, const QColor& topLeft, const QColor& bottomRight) {
    const int x = r.left, y = r.top, cx = r.width(), cy = r.height();
    if (cx <= 0 || cy <= 0) return;
    painter.fillRect(x, y, cx - 1, 1, topLeft);
    painter.fillRect(x, y, 1, cy - 1, topLeft);
    painter.fillRect(x + cx - 1, y, 1, cy, bottomRight);
    painter.fillRect(x, y + cy - 1, cx, 1, bottomRight);
}

namespace {

// Runs meet at the corners: as one region every pixel is painted once.
QRegion RunRegion(const std::vector<ui::PixelRun>& runs) {
    QRegion region;
    for (const ui::PixelRun& run : runs)
        region += run.vertical ? QRect(run.x, run.y, 1, run.length) : QRect(run.x, run.y, run.length, 1);
    return region;
}

void FillRegion(QPainter& painter, const QRegion& region, const QColor& colour) {
    for (const QRect& r : region) painter.fillRect(r, colour);
}

} // namespace

void PaintOutlineRuns(QPainter& painter, const std::vector<ui::PixelRun>& runs, const core::Rect* over) {
    if (runs.empty()) return;
    if (over) {
        FillRegion(painter, RunRegion(ui::SelectionOutline(*over, false, 0)), Qt::white);
        FillRegion(painter, RunRegion(runs), Qt::black);
        return;
    }
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    FillRegion(painter, RunRegion(runs), Qt::black);
    painter.setCompositionMode(mode);
}

void PaintMarchingAnts(QPainter& painter, const core::Rect& rect, std::int32_t phase) {
    PaintOutlineRuns(painter, ui::SelectionOutline(rect, true, phase), &rect);
}

} // namespace pexora::qt
