// Dialog templates of the programs as data: per dialog its id, caption and size in dialog units
// and its controls {id, kind, text, rectangle in dialog units, style}. The Qt side builds
// widgets from them at run time; control ids stay the ids that routing and tests use.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pexora::resources {

enum class ControlKind {
    PushButton,
    ListBox,
    RadioButton,
    StaticText,
    ProgressBar,
    ScrollBar,
    Frame,        // an etched rectangle
    Edit,         // a one-line text box
    ComboBox,     // a drop-down list; its rectangle's height is that of the list when it is open
    CheckBox,
    GroupBox,     // a titled frame drawn behind the controls it groups
    Slider,
    Tab,          // a tab control; its pages are made by the window
    Custom,       // a place held for a control the window makes itself (text: its class)
    Bitmap,       // a picture: the bitmap resource `resourceId`
};

// Control styles.
inline constexpr std::uint32_t kStyleDefaultButton = 0x1;   // the button pressed by Enter
inline constexpr std::uint32_t kStyleCentre = 0x2;          // text centred
inline constexpr std::uint32_t kStyleRight = 0x4;           // text right-aligned
inline constexpr std::uint32_t kStyleDisabled = 0x8;        // created disabled
inline constexpr std::uint32_t kStyleHidden = 0x10;         // created hidden
inline constexpr std::uint32_t kStyleChecked = 0x20;        // a radio button checked at start
inline constexpr std::uint32_t kStylePushLike = 0x40;       // a check box drawn as a button that stays down
inline constexpr std::uint32_t kStyleIcon = 0x80;           // a button showing an icon; its text is only its name
inline constexpr std::uint32_t kStyleEditable = 0x100;      // a combo box whose text can be typed
inline constexpr std::uint32_t kStyleVertical = 0x200;      // a vertical slider or scroll bar

// Window styles of a dialog.
inline constexpr std::uint32_t kWindowNoCaption = 0x1;      // no title bar and no border
inline constexpr std::uint32_t kWindowSizable = 0x2;        // a sizing border; the size is only the first one
inline constexpr std::uint32_t kWindowMinMax = 0x4;         // minimise and maximise boxes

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
    int resourceId = 0;   // the bitmap of a Bitmap control
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    int width;    // dialog units
    int height;
    std::span<const ControlTemplate> controls;
    std::uint32_t windowStyle = 0;
};

// The template with that id; null when there is none.
const DialogTemplate* FindDialogTemplate(int id);
// The easy program's own templates (its wizard's pages, whose ids the main program's wizard
// uses too); null for any other id.
const DialogTemplate* FindEasyDialogTemplate(int id);

} // namespace pexora::resources
