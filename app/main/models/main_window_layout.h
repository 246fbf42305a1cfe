// Where the main window puts its controls for a client size (in pixels, right and bottom edges
// exclusive): the tab control fills the client area 6 pixels in from every edge and 6 below the
// group box; the group box and the help frame stretch to the right with it, the help text fills
// the frame 3 pixels in, and the size grip sits in the bottom-right corner. Also the help line's
// text for the help line itself: the model, the program's version and the scanner's firmware.
#pragma once

#include <string>
#include <string_view>

#include "app/core/util/geometry.h"
#include "app/core/util/version.h"

namespace pexora::core {
class StringTable;
}

namespace pexora::mainui {

inline constexpr int kMainMargin = 6;         // between the client edge, the group box and the tab control
inline constexpr int kHelpTextInset = 3;      // between the help frame and its text
inline constexpr int kMinimumClient = 200;    // the smallest client size across and down

struct MainWindowLayout {
    core::Rect tabControl;
    core::Rect groupBox;
    core::Rect helpFrame;
    core::Rect helpText;
    core::Rect sizeGrip;
    friend bool operator==(const MainWindowLayout&, const MainWindowLayout&) = default;
};

// groupBox, helpFrame and grip: where the template put them (only their left, top and bottom
// edges and the grip's size count).
MainWindowLayout LayoutMainWindow(int clientWidth, int clientHeight, const core::Rect& groupBox,
                                  const core::Rect& helpFrame, const core::Rect& grip);

inline constexpr int kVersionHelpText = 2141;   // "%s\nROM Version = %s"

// String 2141 with "<model> Version <major>.<minor>.<build>" and the firmware's version.
std::string VersionHelpText(const core::StringTable& strings, std::string_view modelName,
                            const core::ProgramVersion& version, std::string_view firmware);

} // namespace pexora::mainui
