// What the custom controls share to hand the toolkit's input to their models: the keys the models
// know, the scroll bars' requests, the cursors the models choose, and the private modal loop that
// Enter and Escape end.
#pragma once

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/qt/ui_models/control_notice.h"

namespace pexora::qt {

// The key's virtual-key code when a model looks at it (Enter, Escape, Shift, Ctrl), else 0.
int VirtualKeyOf(const QKeyEvent& key);

// The scroll request of a scroll bar's action; none for an action that asks nothing.
std::optional<ui::ScrollAction> ScrollActionOf(int sliderAction);

// Shows the model's cursor over the widget: a shape of the system, one of our cursors by id, or
// (Default) whatever the widget's parent shows.
void ApplyCursor(QWidget& widget, const ui::CursorChoice& cursor);

// Runs a control's private modal loop until the model's loop ends or the control goes away. Every
// key pressed anywhere in the program passes `onKey` first, as the control's own loop would let
// it see them; a key it uses is swallowed. The result is the loop's (1 Enter, 2 Escape), 0 when
// the control was destroyed.
int RunPrivateModalLoop(QWidget& control, ui::PrivateModalLoop& loop, const std::function<bool(int key)>& onKey);

} // namespace pexora::qt
