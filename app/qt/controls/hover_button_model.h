// A button that tells its owner when it is pressed and released: 1025 when the press begins or
// the mouse comes back over the button while it is held, 1026 when the press ends or the mouse
// leaves the button while it is held; both with value 0.
#pragma once

#include "app/qt/ui_models/control_notice.h"

namespace pexora::qt {

inline constexpr int kHoverPressedNotice = 1025;
inline constexpr int kHoverReleasedNotice = 1026;

class HoverButtonModel {
public:
    explicit HoverButtonModel(ui::ControlNoticeSink& sink) : sink_(sink) {}

    void OnButtonDown();
    // inside: the mouse is over the button's client area.
    void OnMouseMove(bool inside);
    void OnButtonUp();

    bool Hover() const { return hover_; }
    bool Pressed() const { return pressed_; }

private:
    void notify(int code) { sink_.OnControlNotice({code, 0, {}}); }

    ui::ControlNoticeSink& sink_;
    bool hover_ = false;
    bool pressed_ = false;
};

} // namespace pexora::qt
