// The custom scan wizard's settings: the film and frames to scan, the wizard's own copy of the
// preferences, auto trimming, the correction to apply and an exposure adjustment. The main window
// owns one; the wizard's pages edit it; a named copy is kept as a ".wp" file in the model folder's
// Prefs/Standard/WizardSet. Only the chosen format's frame is stored in a file, and neither the
// name nor the run-time output fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/area/frame_setting.h"
#include "app/core/frames/film_frame.h"
#include "app/core/prefs/preferences.h"
#include "platform/bytes.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

inline constexpr int kWizardSetFolderString = 9122;   // "Prefs\Standard\WizardSet"
inline constexpr std::string_view kWizardSettingExtension = "wp";
inline constexpr int kWizardSettingWriteFailed = 9096;

// The most frames a holder has; the frame switches of a file are the model's maxFrameCount of them.
inline constexpr int kWizardFrameSwitches = 40;
inline constexpr std::size_t kWizardJobNameBytes = 260;

enum WizardCorrectionMode : std::int32_t { kNoCorrection = 0, kCorrectionJob = 1, kAutomaticCorrection = 2 };

class CWizardSetting {
public:
    explicit CWizardSetting(core::CoreContext& context);
    // Everything but the name, which starts empty.
    CWizardSetting(const CWizardSetting& other);
    CWizardSetting& operator=(const CWizardSetting&) = delete;
    virtual ~CWizardSetting() = default;

    // From the main window's state: the switches of the listed frame indexes (those below the
    // model's frame count), a copy of each given frame per format position (null: none), the
    // chosen position; then Reset.
    void Init(std::int32_t formatPosition, std::span<const std::int32_t> selectedIndexes,
              std::span<const core::CFilmFrame* const> frames);
    // The global preferences again, and every switch back to its start value.
    void Reset();
    // Everything but the name.
    void Assign(const CWizardSetting& other);

    // What a run must not ask of the film: auto exposure only on colour positives; colour
    // matching, the monitor profile and the kits only on colour film; no ROC on linear 16-bit.
    void PrepareForRun();

    // The ".wp" image for a model with that many frame switches; false (nothing usable written)
    // when the chosen format has no frame.
    bool Write(bytes::Writer& out) const;
    // Only a whole file of this model's length, whose format index names a frame of this setting
    // and whose job name ends inside its field, is taken; anything else leaves the setting as it
    // was.
    bool Read(std::span<const std::uint8_t> file);
    // Bytes of a ".wp" file with n frame switches.
    static std::size_t FileSize(std::int32_t frameSwitches);
    // The current model's number of frame switches (0-40).
    std::int32_t FrameSwitchCount() const;

    // The frame of the chosen format (null when there is none) and its film.
    core::CFilmFrame* ChosenFrame();
    const core::CFilmFrame* ChosenFrame() const;
    core::FilmFormatCode GetFilmFormat() const;
    std::int32_t GetGlassFlag() const;
    core::FilmTypeCode GetFilmType() const;
    // The copy held for a format position; null when there is none.
    core::CFilmFrame* Frame(std::int32_t position);
    std::size_t FrameCount() const { return frames_.size(); }

    std::string name;
    std::int32_t formatIndex = 0;
    std::int32_t selectedFramesOnly = 0;
    std::array<std::int32_t, kWizardFrameSwitches> frameChecked{};
    core::CPreferences preferences;
    std::int32_t autoTrim = 0;
    std::int32_t trimSide = 0;   // 0 inside the frame border, 1 outside
    std::int32_t correctionMode = kNoCorrection;
    std::string correctionJobName;
    std::int32_t autoToneCurve = 1;
    std::int32_t autoColorBalance = 1;
    std::int32_t autoHsl = 1;
    std::int32_t autoReserved = 0;
    // Filled by the output-file choice when a run starts; never stored.
    std::string outputBaseName;
    std::string outputExtension;
    std::int32_t jpegQuality = 100;
    core::CExposureAdjust exposure;

private:
    core::CoreContext* context_;
    std::vector<std::unique_ptr<core::CFilmFrame>> frames_;
};

// ---- the files ----

// model folder/Prefs/Standard/WizardSet.
std::filesystem::path GetWizardSetFolder(const core::CoreContext& context);
// Creates the folder (with the settings folder above it) when nothing of that path exists.
void MakeWizardSetFolder(const core::CoreContext& context);
// The file of a setting; empty for a name that is empty or holds a path separator.
std::filesystem::path MakeWizardSettingPath(const core::CoreContext& context, std::string_view name);
// The names of the stored settings; none when the folder is missing (it is not created).
std::vector<std::string> ListWizardSettings(const core::CoreContext& context);
bool WizardSettingExists(const core::CoreContext& context, std::string_view name);
// False, the setting unchanged, when the file is missing, unreadable or not a whole setting.
bool LoadWizardSetting(const core::CoreContext& context, std::string_view name, CWizardSetting& setting);
// Through a temporary file renamed over the old one, so a failed write keeps what was there.
bool SaveWizardSetting(const core::CoreContext& context, std::string_view name, const CWizardSetting& setting);
// The save button's write: a failure is reported (9096).
bool SaveWizardSettingReported(core::CoreContext& context, std::string_view name, const CWizardSetting& setting);
// True when no file of that name is left, so that a list entry goes only with its file.
bool DeleteWizardSetting(const core::CoreContext& context, std::string_view name);

} // namespace pexora::mainui
