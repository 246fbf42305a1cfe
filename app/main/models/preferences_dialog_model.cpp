/*
 * Moves the preferences between the record and a set of values the dialog can edit freely. The
 * constructor reads the record, the view edits through Values and SetProfile, and Ok writes back,
 * so abandoning the dialog needs no undo. Enabling is computed afresh from the values and the
 * scanner type and changes neither.
 */
#include "app/main/models/preferences_dialog_model.h"

#include "app/core/util/text_utils.h"

namespace pexora::mainui {

namespace {

using core::PrefKey;

bool flag(const core::CPreferences& prefs, PrefKey key) { return prefs.Word(key) != 0; }

// Scanner types whose hardware has the feature behind a control.
constexpr std::int32_t kApsCartridgeScanner = 4;   // the only one that loads APS cartridges
// Types are compared one by one; a type not named here gets multi-sampling and the APS group, but
// neither the rewind nor the preview size.
constexpr std::int32_t kNoMultiSampleScanner = 7;
constexpr std::int32_t kMediumFormatScanner = 8;   // no APS; its previews come in two sizes

} // namespace

// Flag words become true for any nonzero value, while choices such as the capture mode are taken
// over as they are, without a range check.
PreferencesDialogModel::PreferencesDialogModel(const core::CPreferences& prefs, std::int32_t scannerType)
    : scannerType_(scannerType), ice_(prefs.Word(PrefKey::kIceOn)) {
    values_.aeColourPositive = flag(prefs, PrefKey::kAutoExposurePositive);
    values_.negativeAe = prefs.Word(PrefKey::kNegativeExposureManual);
    values_.afAtScan = flag(prefs, PrefKey::kAutoFocus);
    values_.quitAfterScan = flag(prefs, PrefKey::kQuitAfterScan);
    values_.captureMode = prefs.Word(PrefKey::kCaptureMode);
    values_.multiSample = prefs.Word(PrefKey::kMultiSample);
    values_.colourMatching = flag(prefs, PrefKey::kColorMatching);
    values_.useMonitorProfile = flag(prefs, PrefKey::kUseMonitorProfile);
    values_.outputSpace = prefs.Word(PrefKey::kOutputColourSpace);
    values_.indexScanMethod = prefs.Word(PrefKey::kIndexScanQuality);
    values_.apsRewind = flag(prefs, PrefKey::kApsRewindAtEject);
    values_.apsRotate = flag(prefs, PrefKey::kApsRotate180);
    // The list reads "small", "large"; the word says "small previews".
    values_.previewSize = prefs.Word(PrefKey::kSmallPreviews) != 0 ? 0 : 1;
    // Goes through SetProfile so that the title, which Ok tests, is derived from the stored path
    // as well.
    SetProfile(prefs.MonitorProfilePath());
}

// Path and title must change together: the path is what gets stored, the title what is shown and
// checked.
void PreferencesDialogModel::SetProfile(const std::string& path) {
    profilePath_ = path;
    profileTitle_ = core::GetFileTitle(path, false);
}

std::vector<ControlEnabling> PreferencesDialogModel::Enabling() const {
    const bool matching = values_.colourMatching;
    // The profile controls need both boxes. With matching off they are disabled although
    // useMonitorProfile keeps its value, so switching matching on again brings them back.
    const bool profile = matching && values_.useMonitorProfile;
    const bool multiSample = scannerType_ != kNoMultiSampleScanner;
    const bool aps = scannerType_ != kMediumFormatScanner;
    const bool previewSize = scannerType_ == kMediumFormatScanner;
    return {
        {kPrefOutputSpace, matching},       {kPrefOutputSpaceLabel, matching},
        {kPrefUseMonitorProfile, matching}, {kPrefProfileTitle, profile},
        {kPrefProfileLoad, profile},        {kPrefMultiSample, multiSample},
        {kPrefMultiSampleLabel, multiSample}, {kPrefApsGroup, aps},
        {kPrefApsRotate, aps},              {kPrefApsRewind, scannerType_ == kApsCartridgeScanner},
        {kPrefPreviewSize, previewSize},    {kPrefPreviewSizeLabel, previewSize},
    };
}

// The check comes before the first write, so a refused OK leaves the record untouched. Values of
// disabled controls are stored like the others.
std::optional<int> PreferencesDialogModel::Ok(core::CPreferences& prefs) const {
    if (values_.colourMatching && values_.useMonitorProfile && profileTitle_.empty()) return kMissingProfileMessage;
    prefs.Word(PrefKey::kAutoExposurePositive) = values_.aeColourPositive ? 1 : 0;
    prefs.Word(PrefKey::kNegativeExposureManual) = values_.negativeAe;
    prefs.Word(PrefKey::kAutoFocus) = values_.afAtScan ? 1 : 0;
    prefs.Word(PrefKey::kQuitAfterScan) = values_.quitAfterScan ? 1 : 0;
    prefs.Word(PrefKey::kCaptureMode) = values_.captureMode;
    // Written back exactly as the constructor read it.
    prefs.Word(PrefKey::kIceOn) = ice_;
    prefs.Word(PrefKey::kMultiSample) = values_.multiSample;
    prefs.Word(PrefKey::kColorMatching) = values_.colourMatching ? 1 : 0;
    prefs.Word(PrefKey::kUseMonitorProfile) = values_.useMonitorProfile ? 1 : 0;
    prefs.Word(PrefKey::kOutputColourSpace) = values_.outputSpace;
    prefs.SetMonitorProfilePath(profilePath_);
    prefs.Word(PrefKey::kIndexScanQuality) = values_.indexScanMethod;
    prefs.Word(PrefKey::kApsRewindAtEject) = values_.apsRewind ? 1 : 0;
    prefs.Word(PrefKey::kApsRotate180) = values_.apsRotate ? 1 : 0;
    // Turns the list index back into the word, the reverse of the constructor: index 0 stores 1,
    // index 1 stores 0.
    prefs.Word(PrefKey::kSmallPreviews) = values_.previewSize == 0 ? 1 : 0;
    return std::nullopt;
}

} // namespace pexora::mainui
