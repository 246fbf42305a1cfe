// The preferences record of the main program: 267 32-bit words addressed by word number 1-267,
// stored as preference.dat (1068 bytes, little-endian, no header) under the model folder's
// Prefs/Standard. Flags are 0 or 1; two word ranges hold zero-terminated texts of 260 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/util/geometry.h"

namespace pexora::core {

class CoreContext;
struct ModelConfig;

// Word numbers of the record.
namespace pref {
inline constexpr int kWordCount = 267;
inline constexpr std::size_t kFileSize = 4 * kWordCount;   // 1068
inline constexpr std::size_t kTextBytes = 260;

inline constexpr int kAutoExposurePositive = 1;
inline constexpr int kNegativeExposureManual = 2;
inline constexpr int kAutoFocus = 3;
inline constexpr int kRocOn = 4;
inline constexpr int kGemOn = 5;
inline constexpr int kQuitAfterScan = 6;
inline constexpr int kGemLevel = 7;
inline constexpr int kCaptureMode = 8;
inline constexpr int kIceOn = 9;
inline constexpr int kMultiSample = 10;
inline constexpr int kColorMatching = 11;
inline constexpr int kUseMonitorProfile = 12;
inline constexpr int kOutputColourSpace = 13;
inline constexpr int kMonitorProfilePath = 14;    // words 14-78, text
inline constexpr int kIndexScanQuality = 79;
inline constexpr int kApsRewindAtEject = 80;
inline constexpr int kApsRotate180 = 81;
inline constexpr int kSmallPreviews = 82;
inline constexpr int kReservedText = 83;          // words 83-147, text
inline constexpr int kCorrectionShowAll = 148;
inline constexpr int kFilmTypeIndex = 149;        // words 149-164, one per format slot
inline constexpr int kSelectedFormat = 165;
inline constexpr int kHolderIndex = 166;          // words 166-181, one per format slot
inline constexpr int kIndexShowAll = 182;
inline constexpr int kToneCurveChannels = 183;
inline constexpr int kReverse35mm = 184;
inline constexpr int kReverseAps = 185;
inline constexpr int kSelectiveColourShown = 186;
inline constexpr int kToneCurveShown = 187;
inline constexpr int kHslShown = 188;
inline constexpr int kOriginalShown = 189;
inline constexpr int kBalanceShown = 190;
inline constexpr int kUnsharpShown = 191;
inline constexpr int kVariationShown = 192;
inline constexpr int kPreviewShowAll = 193;
inline constexpr int kMainMaximised = 194;
inline constexpr int kGemShowAll = 195;
inline constexpr int kHolderType = 196;
inline constexpr int kFirstRunPending = 197;
inline constexpr int kWindowRects = 198;          // 14 rectangles of 4 words
inline constexpr int kWindowValid = 254;          // 14 flags
inline constexpr int kWindowSlots = 14;
inline constexpr int kFormatWordSlots = 16;

// Window slots.
enum WindowSlot : int {
    kSlotSelectiveColour = 0, kSlotHsl = 1, kSlotMainWindow = 2, kSlotToneCurve = 3, kSlotPreferences = 4,
    kSlotBalance = 5, kSlotUnsharp = 6, kSlotVariation = 7, kSlotJobRegister = 8, kSlotCorrectionJobName = 9,
    kSlotCorrectionJobSelect = 10, kSlotJobSelect = 11, kSlotEyedropper = 12, kSlotWizardSave = 13,
};
} // namespace pref

class CPreferences {
public:
    // The defaults.
    CPreferences();
    virtual ~CPreferences() = default;
    CPreferences(const CPreferences&) = default;
    CPreferences& operator=(const CPreferences&) = default;

    // Word n (1-267); a number outside the record throws std::out_of_range.
    std::int32_t& Word(int n);
    std::int32_t Word(int n) const;

    // The texts of words 14-78 and 83-147: the bytes up to the terminating zero.
    std::string MonitorProfilePath() const { return text(pref::kMonitorProfilePath); }
    void SetMonitorProfilePath(std::string_view path) { setText(pref::kMonitorProfilePath, path); }
    std::string ReservedText() const { return text(pref::kReservedText); }
    void SetReservedText(std::string_view value) { setText(pref::kReservedText, value); }

    // The bits per channel of the images scanned with these preferences: 16 for the 16-bit capture
    // modes (1 and 2), else 8.
    std::int32_t OutputBitDepth() const;

    Rect WindowRect(int slot) const;
    bool WindowRectValid(int slot) const;
    void SetWindowRect(int slot, const Rect& rect);   // and marks it valid

    // Loads the first 1068 bytes of a file's contents. Fewer bytes: false, the record unchanged.
    // Flags are normalised to 0/1 and each text is cut at its first zero, or at 259 bytes (on a
    // character boundary) when it has none, so it always ends with a zero.
    bool Read(std::span<const std::uint8_t> file);
    // The 1068-byte file image; text bytes after each terminating zero are written as zeros.
    std::vector<std::uint8_t> Write() const;

    // After the per-model tables are set up: the first-run default film types (once), then the
    // per-format words the tables cannot address back to their defaults.
    void ApplyModelTables(const ModelConfig& config);

    friend bool operator==(const CPreferences& a, const CPreferences& b) { return a.words_ == b.words_; }

private:
    std::string text(int firstWord) const;
    void setText(int firstWord, std::string_view value);

    std::array<std::int32_t, pref::kWordCount> words_{};
};

// The folder of preference.dat and the other settings: model folder/Prefs/Standard.
std::filesystem::path PrefsFolder(const CoreContext& context);
std::filesystem::path PreferencesFile(const CoreContext& context);

// Creates the settings folder. With a home folder named in the registry the whole chain is made
// (home, model folder, Prefs, Standard), so the settings never fall back to the program folder
// merely because the model folder did not exist yet.
void MakePrefsFolder(const CoreContext& context);

// Start-up: the defaults, replaced by a complete file when there is one.
void LoadPreferences(CoreContext& context);
// Writes the context's record through a temporary file renamed over the old one; false when
// it could not be written (the old file stays as it was).
bool SavePreferences(const CoreContext& context);

// A window whose screen rectangle can be read and set.
class WindowPlacement {
public:
    virtual ~WindowPlacement() = default;
    virtual Rect GetWindowRect() const = 0;
    virtual void MoveWindow(const Rect& rect) = 0;
};

// Where the primary display lies on the screen.
class DisplayRectProvider {
public:
    virtual ~DisplayRectProvider() = default;
    virtual Rect PrimaryDisplayRect() const = 0;
};

// Intersects the rectangle in place with the primary display; false for an empty rectangle or
// one wholly off the display.
bool ClipRectToDisplay(Rect& rect, const DisplayRectProvider& display);

void SaveWindowRect(const WindowPlacement& window, CPreferences& prefs, int slot);
// Moves the window to the slot's rectangle, unclipped, when the slot is valid and the rectangle
// has some part on the primary display; otherwise false and the window stays where it is.
bool RestoreWindowRect(WindowPlacement& window, const CPreferences& prefs, int slot, const DisplayRectProvider& display);

} // namespace pexora::core
