/*
 * Converts colours and points between the core and Qt types, tracks the part of a widget that
 * waits for painting, and draws frames and outlines as filled rectangles one pixel thick.
 * PendingPaint keeps its own region beside Qt's update requests: invalidating and scrolling add to
 * it, the paint event subtracts what it drew, and PaintNow repaints only what is left.
 */
#include "app/qt/control_painting.h"

#include <QPalette>

namespace pexora::qt {

QColor ToQColor(core::ColourRef colour) {
    // Red is the lowest byte: 0x0000FF gives red 255, 0xFF0000 gives blue 255.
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
    // Taken before area is subtracted, or the waiting pixels to be moved would be lost; what waits
    // outside area stays where it is.
    const QRegion inside = pending_ & area;
    pending_ -= area;
    pending_ += inside.translated(dx, dy) & area;
    // With area covering columns 0 to 99 and dx = -10, the moved area ends at column 89, so
    // columns 90 to 99 are added.
    pending_ += QRegion(area) - QRegion(area.translated(dx, dy));
}

void PendingPaint::PaintNow() {
    if (!pending_.isEmpty()) surface_.repaint(pending_);
}

void Draw3dRect(QPainter& painter, const core::Rect& r, const QColor& topLeft, const QColor& bottomRight) {
    const int x = r.left, y = r.top, cx = r.width(), cy = r.height();
    if (cx <= 0 || cy <= 0) return;
    // Top and left stop one pixel short, leaving the top-right and bottom-left corners to the
    // other colour: for cx = 10 the top line covers x to x + 8.
    painter.fillRect(x, y, cx - 1, 1, topLeft);
    painter.fillRect(x, y, 1, cy - 1, topLeft);
    painter.fillRect(x + cx - 1, y, 1, cy, bottomRight);
    painter.fillRect(x, y + cy - 1, cx, 1, bottomRight);
}

namespace {

QRect RunRect(const ui::PixelRun& run) {
    return run.vertical ? QRect(run.x, run.y, 1, run.length) : QRect(run.x, run.y, run.length, 1);
}

} // namespace

void PaintOutlineRuns(QPainter& painter, const std::vector<ui::PixelRun>& runs, const core::Rect* over, const QRect& area) {
    if (runs.empty()) return;
    if (over) {
        // The light line goes down first along the whole outline, so the dark runs drawn after it
        // stay visible.
        for (const ui::PixelRun& edge : ui::SelectionOutline(*over, false, 0)) painter.fillRect(RunRect(edge) & area, Qt::white);
        for (const ui::PixelRun& run : runs) {
            const QRect r = RunRect(run) & area;
            if (!r.isEmpty()) painter.fillRect(r, Qt::black);
        }
        return;
    }
    // Inverted pixels: runs meet at the corners, and as one region every pixel turns once.
    QRegion region;
    for (const ui::PixelRun& run : runs) {
        const QRect r = RunRect(run) & area;
        if (!r.isEmpty()) region += r;
    }
    const QPainter::CompositionMode mode = painter.compositionMode();
    // This mode flips the pixels underneath and ignores the black passed to fillRect; the former
    // mode is restored for whatever the caller paints next.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const QRect& r : region) painter.fillRect(r, Qt::black);
    painter.setCompositionMode(mode);
}

void PaintMarchingAnts(QPainter& painter, const core::Rect& rect, std::int32_t phase, const QRect& area) {
    PaintOutlineRuns(painter, ui::SelectionOutline(rect, true, phase), &rect, area);
}

} // namespace pexora::qt
