// The preferences dialog without its window: the part of the preferences record the user edits
// there (exposure, focus, capture mode, multi-sampling, colour matching with its output space
// and monitor profile, the index-scan method, the APS options and the preview size), which
// controls the scanner type leaves enabled, and the check OK makes before the values go back
// into the record. The Qt view shows the values, hands back what the user changed and asks for
// the enabling after every click of the two colour-matching check boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/prefs/preferences.h"

namespace pexora::mainui {

enum PreferencesControl : int {
    kPrefAeColourPositive = 2059,
    kPrefNegativeAeAuto = 2605,
    kPrefNegativeAeManual = 2550,
    kPrefAfAtScan = 2005,
    kPrefQuitAfterScan = 2257,
    kPrefCaptureMode = 2286,
    kPrefIce = 2094,
    kPrefMultiSample = 2205,
    kPrefMultiSampleLabel = 2584,
    kPrefColourMatching = 2047,
    kPrefUseMonitorProfile = 2361,
    kPrefOutputSpace = 2053,
    kPrefOutputSpaceLabel = 2083,
    kPrefProfileTitle = 2148,
    kPrefProfileLoad = 2218,
    kPrefIndexFast = 2112,
    kPrefIndexQuality = 2140,
    kPrefApsRewind = 2011,
    kPrefApsGroup = 2583,
    kPrefApsRotate = 2201,
    kPrefPreviewSize = 2207,
    kPrefPreviewSizeLabel = 2611,
    kPrefOk = 2247,
    kPrefCancel = 2244,
    kPrefHelp = 2138,
};

inline constexpr int kPreferencesTemplate = 3020;
inline constexpr int kProfileFilterString = 9011;     // the profile chooser's filter
inline constexpr int kMissingProfileMessage = 9119;   // colour matching through a profile never loaded
inline constexpr int kPreferencesHelpPage = 9199;

// The values as the controls show them. Combo boxes are indexes; radio groups are 0 for their
// first button.
struct PreferenceValues {
    bool aeColourPositive = false;
    std::int32_t negativeAe = 0;        // 0 automatic, 1 manual
    bool afAtScan = false;
    bool quitAfterScan = false;
    std::int32_t captureMode = 0;       // 8 bit, 16 bit, 16 bit linear
    std::int32_t multiSample = 0;       // off, 2, 4, 8, 16 times
    bool colourMatching = false;
    bool useMonitorProfile = false;
    std::int32_t outputSpace = 0;
    std::int32_t indexScanMethod = 0;   // 0 fast, 1 quality
    bool apsRewind = false;
    bool apsRotate = false;
    std::int32_t previewSize = 0;       // 0 small, 1 large
    friend bool operator==(const PreferenceValues&, const PreferenceValues&) = default;
};

struct ControlEnabling {
    int id;
    bool enabled;
};

class PreferencesDialogModel {
public:
    // The values of the record; scannerType is the model configuration's (4, 6, 7, 8 or 9).
    PreferencesDialogModel(const core::CPreferences& prefs, std::int32_t scannerType);

    PreferenceValues& Values() { return values_; }
    const PreferenceValues& Values() const { return values_; }
    // The hidden Digital ICE list shows the word as it is; the dialog never changes it.
    std::int32_t IceWord() const { return ice_; }

    // The profile path and the label's text: its file title without extension. The file is not
    // looked for.
    const std::string& ProfilePath() const { return profilePath_; }
    const std::string& ProfileTitle() const { return profileTitle_; }
    // A profile the user chose and the scanner accepted.
    void SetProfile(const std::string& path);

    // Every control whose enabling depends on the colour-matching check boxes or the scanner type.
    std::vector<ControlEnabling> Enabling() const;

    // OK: with colour matching through the monitor profile and no profile loaded, the message to
    // show (the dialog stays open); otherwise the values are stored into the record.
    std::optional<int> Ok(core::CPreferences& prefs) const;

private:
    PreferenceValues values_;
    std::int32_t scannerType_;
    std::int32_t ice_ = 0;
    std::string profilePath_;
    std::string profileTitle_;
};

} // namespace pexora::mainui
