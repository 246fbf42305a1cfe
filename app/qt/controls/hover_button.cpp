#include "app/qt/controls/hover_button.h"

#include <QMouseEvent>

#include "app/qt/notifications.h"

namespace pexora::qt {

void CHoverButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) model_.OnButtonDown();
    QPushButton::mousePressEvent(event);
}

void CHoverButton::mouseMoveEvent(QMouseEvent* event) {
    // The button holds the mouse while it is pressed, so moves outside it arrive too.
    model_.OnMouseMove(rect().contains(event->position().toPoint()));
    QPushButton::mouseMoveEvent(event);
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) model_.OnButtonUp();
    QPushButton::mouseReleaseEvent(event);
}

void CHoverButton::OnControlNotice(const ui::ControlNotice& notice) { NotifyParentValue(*this, notice.code, notice.value); }

} // namespace pexora::qt
