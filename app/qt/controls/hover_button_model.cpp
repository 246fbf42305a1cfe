/*
 * Sends a notice only when hover_ changes: a press dragged off the button and released outside
 * gives 1025, then a single 1026 on leaving and none on release.
 */
#include "app/qt/controls/hover_button_model.h"

namespace pexora::qt {

void HoverButtonModel::OnButtonDown() {
    pressed_ = true;
    if (hover_) return;
    hover_ = true;
    notify(kHoverPressedNotice);
}

void HoverButtonModel::OnMouseMove(bool inside) {
    if (!pressed_ || inside == hover_) return;
    hover_ = inside;
    notify(inside ? kHoverPressedNotice : kHoverReleasedNotice);
}

void HoverButtonModel::OnButtonUp() {
    pressed_ = false;
    if (!hover_) return;
    hover_ = false;
    notify(kHoverReleasedNotice);
}

} // namespace pexora::qt
