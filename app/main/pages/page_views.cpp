/*
 * Gives a page's image view its background colour and still outline, and draws a sunken one-pixel
 * border for it on the page.
 */
#include "app/main/pages/page_views.h"

#include <QPainter>

#include "app/core/imaging/dib_bitmap.h"
#include "app/qt/control_painting.h"
#include "app/qt/image_view/image_ctrl.h"

namespace pexora::app {

void SetUpPageView(qt::CImageCtrl& view, const QPalette& palette) {
    const QColor workspace = qt::AppWorkspaceColour(palette);
    // The model takes a packed colour, so the Qt colour is split into its 8-bit channels first.
    view.Model().SetBackground(core::rgb(static_cast<std::uint8_t>(workspace.red()),
                                         static_cast<std::uint8_t>(workspace.green()),
                                         static_cast<std::uint8_t>(workspace.blue())));
    view.Model().SetAnimatedOutline(false);
}

void PaintViewFrame(QWidget& page, const QWidget& view) {
    QPainter painter(&page);
    const QRect r = view.geometry().adjusted(-1, -1, 0, 0);
    painter.setPen(Qt::black);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(Qt::white);
    // Drawn after the black lines, so the two corner pixels both colours share end up white.
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

} // namespace pexora::app
