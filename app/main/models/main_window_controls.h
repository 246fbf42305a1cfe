// The main window's film, option and device controls by id, for the window and for the rules of
// its enabling, which need no toolkit.
#pragma once

namespace pexora::mainui::control {

inline constexpr int kFilmFormatCombo = 2114;
inline constexpr int kFilmTypeCombo = 2113;
inline constexpr int kHolderCombo = 2145;
inline constexpr int kIceButton = 2093;
inline constexpr int kRocButton = 2271;
inline constexpr int kGemButton = 2123;
inline constexpr int kIndexScanButton = 2165;
inline constexpr int kPreviewButton = 2249;
inline constexpr int kScanButton = 2282;
inline constexpr int kEjectButton = 2111;
inline constexpr int kPreferencesButton = 2245;
inline constexpr int kHelpButton = 2138;
inline constexpr int kServiceButton = 2295;
inline constexpr int kWizardButton = 2209;

} // namespace pexora::mainui::control
