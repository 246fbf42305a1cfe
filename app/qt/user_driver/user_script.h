// A user's session as a script, one step a line: what a person does with the mouse and the keys on
// the programs' windows, addressed by control id, and what they wait for before the next step.
// Blank lines and lines starting with '#' are skipped. The steps:
//
//   wait-window TITLE        a window with that title is shown
//   wait-idle                no progress dialog open and the program's controls ready
//   wait-enabled ID          the control is shown and enabled (a button that a page enables later)
//   click ID [at X Y] [shift|ctrl|alt]...   left click on the control (its middle, or at X Y)
//   double-click ID [at X Y]
//   drag ID X1 Y1 X2 Y2      press at the first point, move, release at the second
//   type ID TEXT             focus the control, select what it holds and type the text
//   key KEYS                 a key on the focused control, "Ctrl+A", "F5", "Tab", "Escape"
//   tab ID INDEX             click the tab of that index (from 0) of the tab control
//   choose ID TEXT           pick the item with that text in a combo box
//   read ID                  what the control shows (an edit's or a label's text), written to the log
//   file-type TEXT           pick the file type starting with that text in the open file dialog
//   file-name PATH           type the name into the open file dialog and press Enter
//   message BUTTON [TEXT]    the message box (saying TEXT) answered with ok, cancel, yes or no
//   menu TEXT                the item with that text of the open menu
//   close                    the close box of the window in front
//   quit                     the program asked to close, as at the end of a session
//   shot NAME                a screenshot of the window in front, saved as NAME.png
//   shot-of ID NAME          a screenshot of the window that holds the control (a palette)
//   sleep MILLISECONDS
//   timeout MILLISECONDS     how long each later step waits for its window or control
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pexora::qt::user {

enum class Verb {
    WaitWindow, WaitIdle, WaitEnabled, Click, DoubleClick, Drag, Type, Key, Tab, Choose,
    FileType, FileName, Message, Menu, Close, Quit, Shot, Sleep, Timeout, Read, ShotOf,
};

// Modifier keys held during a click.
enum Modifier : std::uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };

struct Step {
    int line = 0;            // in the script, from 1
    Verb verb{};
    int id = 0;              // the control's id
    std::vector<int> numbers;   // point(s), index, milliseconds
    std::string text;        // title, text typed, keys, name, button
    std::string expected;    // what the message box must say (a part of its text)
    std::uint8_t modifiers = 0;
    std::string source;      // the line as written, for the log
};

struct ScriptError {
    int line = 0;
    std::string message;
};

std::variant<std::vector<Step>, ScriptError> ParseScript(std::string_view script);

// The name of the verb as written in a script.
std::string_view VerbName(Verb verb);

} // namespace pexora::qt::user
