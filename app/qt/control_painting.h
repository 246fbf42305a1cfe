// What the custom controls share to paint themselves from their models: the part of the window
// they asked to repaint and have not painted yet (so that "paint now" paints just that), the
// raised and sunken frames, marching-ant outlines drawn from state, and colour conversions.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <vector>

#include "app/core/imaging/dib_bitmap.h"
#include "app/core/util/geometry.h"
#include "app/qt/image_view/image_view_geometry.h"

namespace pexora::qt {

QColor ToQColor(core::ColourRef colour);
core::ColourRef ToColourRef(const QColor& colour);
QPoint ToQPoint(core::Point point);
core::Point ToPoint(const QPoint& point);

// The background of areas that hold no document, as the system's application workspace.
QColor AppWorkspaceColour(const QPalette& palette);

// Keeps the region of a surface that waits for its paint event.
class PendingPaint {
public:
    explicit PendingPaint(QWidget& surface) : surface_(surface) {}
    void Invalidate();
    void Invalidate(const QRect& rect);
    // The surface's pixels inside area move by (dx, dy), and what waits to be painted moves with
    // them; the strip they uncover is to be painted.
    void Scroll(int dx, int dy, const QRect& area);
    // Paints at once what waits.
    void PaintNow();
    // Called by the paint event with its region.
    void Painted(const QRegion& region) { pending_ -= region; }

private:
    QWidget& surface_;
    QRegion pending_;
};

// A rectangle's frame one pixel wide: top and left in one colour, bottom and right in the other
// (raised: light on the top-left; sunken: dark there).
void Draw3dRect(QPainter& painter, const core::Rect& rect, const QColor& topLeft, const QColor& bottomRight);

// Dashes over a light line, so that an outline shows on any picture; only what falls in area
// (the part being painted) is drawn.
void PaintMarchingAnts(QPainter& painter, const core::Rect& rect, std::int32_t phase, const QRect& area);
// The runs of an outline drawn as they are: dark over a light line along the whole rectangle
// when `over` is given, else by inverting the pixels under them; only within area.
void PaintOutlineRuns(QPainter& painter, const std::vector<ui::PixelRun>& runs, const core::Rect* over, const QRect& area);

} // namespace pexora::qt
