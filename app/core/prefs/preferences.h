// The preferences record of either program: 32-bit words addressed by word number, stored as
// preference.dat (little-endian, no header) in the model folder's settings folder. The main
// program's record has 267 words (1068 bytes, Prefs/Standard); the easy program's, EasyPreferences,
// has 129 (516 bytes, Prefs/Velto). A layout describes each: its size, its flags and texts, its
// defaults and where it keeps the options both programs share, which the shared core addresses
// by name. Flags are 0 or 1; texts are zero-terminated in fields of 260 bytes.
#pragma once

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

// The options both programs keep, each at a word of its own in each program's record.
enum class PrefKey : std::uint8_t {
    kAutoExposurePositive,
    kNegativeExposureManual,   // main program only: negatives always get automatic exposure in the easy one
    kAutoFocus,
    kRocOn,
    kGemOn,
    kQuitAfterScan,
    kGemLevel,
    kCaptureMode,
    kIceOn,
    kMultiSample,
    kColorMatching,
    kUseMonitorProfile,
    kOutputColourSpace,
    kMonitorProfilePath,       // a text
    kIndexScanQuality,
    kApsRewindAtEject,
    kApsRotate180,
    kSmallPreviews,
    kReverse35mm,
    kReverseAps,
    kHolderType,               // main program only
};

namespace pref {
// The shared options by name; the main program's word numbers follow.
using enum PrefKey;

inline constexpr int kWordCount = 267;
inline constexpr std::size_t kFileSize = 4 * kWordCount;   // 1068
inline constexpr std::size_t kTextBytes = 260;

inline constexpr int kReservedText = 83;          // words 83-147, text
inline constexpr int kCorrectionShowAll = 148;
inline constexpr int kFilmTypeIndex = 149;        // words 149-164, one per format slot
inline constexpr int kSelectedFormat = 165;
inline constexpr int kHolderIndex = 166;          // words 166-181, one per format slot
inline constexpr int kIndexShowAll = 182;
inline constexpr int kToneCurveChannels = 183;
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

// The easy program's own word numbers: its wizard's settings.
namespace easypref {
inline constexpr int kWordCount = 129;
inline constexpr std::size_t kFileSize = 4 * kWordCount;   // 516
inline constexpr int kWizardFilmFormat = 82;
inline constexpr int kWizardFilmType = 83;
inline constexpr int kWizardIndexScan = 84;
inline constexpr int kWizardFrames = 85;          // words 85-124, one selection flag per frame
inline constexpr int kWizardFrameCount = 40;
inline constexpr int kWizardPurpose = 125;
inline constexpr int kReservedA = 126;
inline constexpr int kReservedB = 127;
} // namespace easypref

// Where a layout keeps a shared option.
struct PrefKeyWord {
    PrefKey key;
    int word;
};
// A default other than 0: count words from `word` on, `stride` apart, hold `value`.
struct PrefDefault {
    int word;
    int count;
    int stride;
    std::int32_t value;
};

// One program's record, as data.
struct PreferenceLayout {
    int wordCount;
    std::span<const PrefKeyWord> keys;
    std::span<const int> flagWords;        // read back as 0 or 1 whatever the file holds
    std::span<const int> textWords;        // the first word of each 260-byte text
    std::span<const int> keptAtLoad;       // written, but the value in use is kept when a file is loaded
    std::span<const PrefDefault> defaults;
    bool mainProgramWords;                 // the per-format, first-run and window words of the main program

    std::size_t FileSize() const { return 4 * static_cast<std::size_t>(wordCount); }
    // The word of a shared option; 0 when this program's record has none.
    int WordOf(PrefKey key) const;
};

const PreferenceLayout& MainPreferencesLayout();
const PreferenceLayout& EasyPreferencesLayout();

class CPreferences {
public:
    // The main program's record with its defaults.
    CPreferences();
    // A record of that layout with its defaults.
    explicit CPreferences(const PreferenceLayout& layout);
    virtual ~CPreferences() = default;
    CPreferences(const CPreferences&) = default;
    CPreferences& operator=(const CPreferences&) = default;

    const PreferenceLayout& layout() const { return *layout_; }

    // Word n (1 to the layout's count); a number outside the record throws std::out_of_range.
    std::int32_t& Word(int n);
    std::int32_t Word(int n) const;
    // A shared option at this program's word; one the record lacks throws std::out_of_range.
    std::int32_t& Word(PrefKey key) { return Word(wordOf(key)); }
    std::int32_t Word(PrefKey key) const { return Word(wordOf(key)); }
    bool Has(PrefKey key) const { return layout_->WordOf(key) != 0; }

    // The texts: the bytes up to the terminating zero. The reserved text is the main program's.
    std::string MonitorProfilePath() const { return text(wordOf(pref::kMonitorProfilePath)); }
    void SetMonitorProfilePath(std::string_view path) { setText(wordOf(pref::kMonitorProfilePath), path); }
    std::string ReservedText() const;
    void SetReservedText(std::string_view value);

    // The bits per channel of the images scanned with these preferences: 16 for the 16-bit capture
    // modes (1 and 2), else 8.
    std::int32_t OutputBitDepth() const;

    // The main program's window rectangles; a record without them has no valid one.
    Rect WindowRect(int slot) const;
    bool WindowRectValid(int slot) const;
    void SetWindowRect(int slot, const Rect& rect);   // and marks it valid

    // Loads the first FileSize() bytes of a file's contents. Fewer bytes: false, the record
    // unchanged. Flags are normalised to 0/1 and each text is cut at its first zero, or at 259
    // bytes (on a character boundary) when it has none, so it always ends with a zero.
    bool Read(std::span<const std::uint8_t> file);
    // The file image; text bytes after each terminating zero are written as zeros.
    std::vector<std::uint8_t> Write() const;
    // A record just loaded becomes the one in use, except for the words its layout keeps at load
    // (the easy program's Digital GEM level).
    void TakeOverLoaded(const CPreferences& loaded);

    // After the per-model tables are set up: the first-run default film types (once), then the
    // per-format words the tables cannot address back to their defaults. Nothing for a record
    // without the main program's per-format words.
    void ApplyModelTables(const ModelConfig& config);

    friend bool operator==(const CPreferences& a, const CPreferences& b) {
        return a.layout_ == b.layout_ && a.words_ == b.words_;
    }

private:
    int wordOf(PrefKey key) const;
    std::string text(int firstWord) const;
    void setText(int firstWord, std::string_view value);

    const PreferenceLayout* layout_;
    std::vector<std::int32_t> words_;
};

// The easy program's record: 129 words, its wizard's settings after the shared options.
class EasyPreferences : public CPreferences {
public:
    EasyPreferences() : CPreferences(EasyPreferencesLayout()) {}
};

// The folder of preference.dat and the other settings: model folder/Prefs/<settings folder>
// (string 9223: "Standard" in the main program, "Velto" in the easy one).
std::filesystem::path PrefsFolder(const CoreContext& context);
std::filesystem::path PreferencesFile(const CoreContext& context);

// Creates the settings folder. With a home folder named in the registry the whole chain is made
// (home, model folder, Prefs, settings folder), so the settings never fall back to the program
// folder merely because the model folder did not exist yet.
void MakePrefsFolder(const CoreContext& context);

// Start-up, for either program: a record of the program's layout with its defaults, replaced by
// a complete file when there is one, then taken over into the context's record.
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
