// What the pages' image views share: the look they are set up with and the frame the page paints
// around each of them.
#pragma once

class QPalette;
class QWidget;

namespace pexora::qt {
class CImageCtrl;
}

namespace pexora::app {

// The system's application-workspace background and no animated outline.
void SetUpPageView(qt::CImageCtrl& view, const QPalette& palette);
// Paints, on the page, a frame one pixel outside the view: dark at the top and left, light at the
// bottom and right.
void PaintViewFrame(QWidget& page, const QWidget& view);

} // namespace pexora::app
