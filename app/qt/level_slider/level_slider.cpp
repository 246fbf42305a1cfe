/*
 * Connects the slider model to a widget: sizes and mouse positions go in, a scene to paint and
 * notices for the parent come out. A left press or a move reaches the model, which changes its
 * values and calls OnControlNotice; a drag step is painted there before the parent hears of it.
 * Changes of the values made by the program merely schedule a repaint and send no notice from
 * here.
 */
#include "app/qt/level_slider/level_slider.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"
#include "app/qt/drawing.h"
#include "app/qt/notifications.h"
#include "app/qt/resource_images.h"

namespace pexora::qt {

CLevelSlider::CLevelSlider(QWidget* parent) : QWidget(parent) {
    model_.SetClientWidth(width());
}

void CLevelSlider::Create(const QRect& rect, QWidget& parent, int id) {
    model_.SetClientWidth(rect.width());   // before the resize event of a hidden window
    CreateChildControl(*this, parent, id, rect);
}

void CLevelSlider::SetRange(std::int32_t minimum, std::int32_t maximum, std::int32_t low, std::int32_t high,
                            std::int32_t middle) {
    model_.Values().SetRange(minimum, maximum, low, high, middle);
    update();
}

void CLevelSlider::SetLow(std::int32_t value) {
    model_.Values().SetLow(value);
    update();
}

void CLevelSlider::SetHigh(std::int32_t value) {
    model_.Values().SetHigh(value);
    update();
}

void CLevelSlider::SetMiddle(std::int32_t value) {
    model_.Values().SetMiddle(value);
    update();
}

void CLevelSlider::ShowHandles(bool low, bool middle, bool high) { model_.ShowHandles(low, middle, high); }

void CLevelSlider::SetIcons(int lowIcon, int middleIcon, int highIcon) {
    // The size of the model's handle rectangle, one centre column with the inset on both sides, so
    // that picture and hit area coincide.
    const QSize size(2 * kLevelSliderInset + 1, kLevelSliderHandleHeight);
    const std::array<int, 3> ids{lowIcon, middleIcon, highIcon};
    for (std::size_t i = 0; i < ids.size(); ++i) pictures_[i] = LoadIcon(ids[i]).pixmap(size);
}

void CLevelSlider::resizeEvent(QResizeEvent* event) {
    model_.SetClientWidth(width());
    QWidget::resizeEvent(event);
}

void CLevelSlider::paintEvent(QPaintEvent*) {
    QPainter target(this);
    // Handles come in drawing order, and a later one covers an earlier one. Each carries its
    // number, which is the index of its picture.
    const LevelSliderScene scene = model_.Scene();
    COffscreenDC offscreen(target, rect());
    QPainter& dc = offscreen.GetDC();
    dc.fillRect(ToQRect(scene.band), palette().color(QPalette::Button));
    for (const LevelSliderScene::Handle& handle : scene.handles)
        dc.drawPixmap(handle.topLeft.x, handle.topLeft.y, pictures_[static_cast<std::size_t>(handle.handle)]);
}

void CLevelSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    model_.MouseDown(at.x(), at.y());
}

// No button is checked here: the model ignores moves as long as no handle is held.
void CLevelSlider::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    model_.MouseMove(at.x(), at.y());
}

void CLevelSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    model_.MouseUp();
}

// The release notice needs no painting, because the last drag step has already shown the final
// value.
void CLevelSlider::OnControlNotice(const ui::ControlNotice& notice) {
    // Painted at once: the handle follows the mouse even while the parent is busy with the step.
    if (notice.code == kLevelSliderDragging) repaint();
    NotifyParent(*this, notice);
}

} // namespace pexora::qt
