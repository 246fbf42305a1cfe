// Where the main window's internal commands go: which shown pages are offered a command, in
// which order, before the main window's own handling. The routed commands are the keyboard's
// Delete and select-all and the frame rebuild; every other command is the main window's.
#pragma once

#include <functional>
#include <vector>

namespace pexora::mainui {

// Internal commands of the main window (32768-32803).
namespace command {
inline constexpr int kRewindAtQuit = 32768;
inline constexpr int kCurveChannel0 = 32774;   // to 32771: tone-curve palette channels
inline constexpr int kCurveChannel3 = 32771;
inline constexpr int kCheckFilmColour = 32775;
inline constexpr int kCheckOut = 32776;
inline constexpr int kRebuildFrames = 32777;
inline constexpr int kDelete = 32782;
inline constexpr int kUiDisable = 32783;
inline constexpr int kUiEnable = 32784;
inline constexpr int kEndNavigation = 32785;
inline constexpr int kScannerSetup = 32786;
inline constexpr int kFrameChanged = 32787;
inline constexpr int kIndexScanProgress = 32789;
inline constexpr int kOpticsLock = 32790;
inline constexpr int kReloadIndex = 32792;
inline constexpr int kReloadPreview = 32793;
inline constexpr int kNothing = 32794;
inline constexpr int kSelectAll = 32795;
inline constexpr int kSelectAllPreview = 32796;
inline constexpr int kStartNavigation = 32797;
inline constexpr int kWizardNextScan = 32800;
} // namespace command

// The tabs whose pages are offered the command, in order, given which pages are shown; an empty
// list sends it straight to the main window.
std::vector<int> PagesOfferedCommand(int command, const std::function<bool(int tab)>& shown);

} // namespace pexora::mainui
