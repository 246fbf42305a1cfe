// Dialog templates of the programs as data: per dialog its id, caption and size in dialog units
// and its controls {id, kind, text, rectangle in dialog units, style}. The Qt side builds
// widgets from them at run time; control ids stay the ids that routing and tests use.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pexora::resources {

enum class ControlKind { PushButton, ListBox, RadioButton, StaticText, ProgressBar, ScrollBar, Frame };

// Control styles.
inline constexpr std::uint32_t kStyleDefaultButton = 0x1;   // the button pressed by Enter
inline constexpr std::uint32_t kStyleCentre = 0x2;          // text centred
inline constexpr std::uint32_t kStyleRight = 0x4;           // text right-aligned
inline constexpr std::uint32_t kStyleDisabled = 0x8;        // created disabled
inline constexpr std::uint32_t kStyleHidden = 0x10;         // created hidden
inline constexpr std::uint32_t kStyleChecked = 0x20;        // a radio button checked at start

struct DialogUnitRect {
    int x;
    int y;
    int width;
    int height;
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string_view text;
    DialogUnitRect rect;
    std::uint32_t style;
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    int width;    // dialog units
    int height;
    std::span<const ControlTemplate> controls;
};

// The template with that id; null when there is none.
const DialogTemplate* FindDialogTemplate(int id);

} // namespace pexora::resources
