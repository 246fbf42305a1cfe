// Shift and Ctrl as the keyboard holds them now, asked of the toolkit at the moment of the call
// (not as the last key event left them), as a timer that samples the keys needs them.
#pragma once

#include "app/core/util/modifier_keys.h"

namespace pexora::qt {

class QtModifierKeys final : public core::ModifierKeys {
public:
    bool ShiftDown() const override;
    bool ControlDown() const override;
};

} // namespace pexora::qt
