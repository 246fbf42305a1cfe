// Whether Shift or Ctrl is held down now, as the windows ask when they sample the keyboard (a
// timer showing CMY values while Shift is held, Ctrl reversing a zoom). The program asks Qt
// (app/qt); tests set the keys themselves.
#pragma once

#include <atomic>

namespace pexora::core {

class ModifierKeys {
public:
    virtual ~ModifierKeys() = default;
    virtual bool ShiftDown() const = 0;
    virtual bool ControlDown() const = 0;
};

class ScriptedModifierKeys final : public ModifierKeys {
public:
    bool ShiftDown() const override { return shift.load(); }
    bool ControlDown() const override { return control.load(); }
    std::atomic<bool> shift{false};
    std::atomic<bool> control{false};
};

} // namespace pexora::core
