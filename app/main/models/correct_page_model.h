// The correction tab (template 3004) without its widgets: the control ids, the eight shown-flags
// kept in the preferences, which controls are enabled, where the views and the snapshot gallery
// go, the frame stepping, the read-out's Shift rule, and the page's edits of the current frame's
// correction history (snapshots, undo, redo, reset, correction jobs). The page renders and
// refreshes its palettes after each of these edits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/correction/correct_param.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/util/geometry.h"

namespace pexora::core {
class CFrameStore;
class CPreferences;
} // namespace pexora::core

namespace pexora::mainui {

namespace correct_page {
inline constexpr int kTemplate = 3004;
// The palette buttons (push-like check boxes).
inline constexpr int kToneCurveButton = 2308;
inline constexpr int kBalanceButton = 2306;
inline constexpr int kHslButton = 2309;
inline constexpr int kVariationButton = 2313;
inline constexpr int kSelectiveButton = 2315;
inline constexpr int kUnsharpButton = 2317;
inline constexpr int kUndo = 2357;
inline constexpr int kRedo = 2260;
inline constexpr int kReset = 2262;
inline constexpr int kSnapshot = 2321;
inline constexpr int kRegisterJob = 2279;
inline constexpr int kLoadJob = 2299;
inline constexpr int kShowOriginal = 2311;
inline constexpr int kShowAll = 2570;
inline constexpr int kPreviousFrame = 2248;
inline constexpr int kNextFrame = 2216;
inline constexpr int kCounterBackground = 2120;
inline constexpr int kFrameCounter = 2121;
inline constexpr int kReadout = 2270;
inline constexpr int kBeforeBox = 2220;
inline constexpr int kAfterBox = 2267;
inline constexpr int kBeforeView = 2076;
inline constexpr int kAfterView = 2078;
inline constexpr int kGallery = 2612;

inline constexpr int kTimerMilliseconds = 120;
inline constexpr int kNewJobName = 9013;        // "新規補正"
inline constexpr int kSnapshotCellSide = 120;
inline constexpr int kSnapshotNameLimit = 31;
inline constexpr int kDeleteCommand = 32782;

// The palettes' dialog ids, in the page's order.
inline constexpr int kToneCurvePalette = 3015;
inline constexpr int kHslPalette = 3012;
inline constexpr int kBalancePalette = 3029;
inline constexpr int kVariationPalette = 3046;
inline constexpr int kSelectiveColourPalette = 3048;
inline constexpr int kUnsharpPalette = 3047;

// The eyedropper's commands and the cursors both views take for them.
inline constexpr int kNoEyedropper = -1;
inline constexpr int kBlackPointCommand = 32769;
inline constexpr int kGreyPointCommand = 32788;
inline constexpr int kWhitePointCommand = 32799;
} // namespace correct_page

// The check states the page keeps in the preferences while it is hidden.
struct CorrectPageFlags {
    bool showAll = false;         // word 148
    bool selectiveColour = false; // 186
    bool toneCurve = false;       // 187
    bool hsl = false;             // 188
    bool original = false;        // 189
    bool balance = false;         // 190
    bool unsharp = false;         // 191
    bool variation = false;       // 192

    static CorrectPageFlags Load(const core::CPreferences& prefs);
    void Save(core::CPreferences& prefs) const;
    // The flag of a check button of the page (null for another control).
    bool* OfButton(int button);
    friend bool operator==(const CorrectPageFlags&, const CorrectPageFlags&) = default;
};

// A palette button and the palette it shows, in the order the palettes are shown.
struct PaletteButton {
    int button;
    int palette;
};
inline constexpr std::array<PaletteButton, 6> kPaletteButtons{{
    {correct_page::kToneCurveButton, correct_page::kToneCurvePalette},
    {correct_page::kHslButton, correct_page::kHslPalette},
    {correct_page::kBalanceButton, correct_page::kBalancePalette},
    {correct_page::kVariationButton, correct_page::kVariationPalette},
    {correct_page::kSelectiveButton, correct_page::kSelectiveColourPalette},
    {correct_page::kUnsharpButton, correct_page::kUnsharpPalette},
}};

struct CorrectPageInputs {
    bool navigating = false;
    bool hasImage = false;        // the before image exists
    bool colourFilm = true;
    bool canUndo = false;
    bool canRedo = false;
    bool unsharpOption = true;    // the model's options (1 for every model)
    bool selectiveOption = true;
};

struct ButtonEnabling {
    int id;
    bool enabled;
    friend bool operator==(const ButtonEnabling&, const ButtonEnabling&) = default;
};
// The sixteen buttons the page enables. While navigating every one is disabled.
std::vector<ButtonEnabling> CorrectPageEnabling(const CorrectPageInputs& inputs);
// Whether a palette may stay shown: none without an image, and neither the hue/saturation/
// lightness nor the selective-colour palette on monochrome film. Not applied while navigating.
bool PaletteMayShow(int palette, const CorrectPageInputs& inputs);

// Client pixel rectangles of the gallery and of the before and after views, with the group boxes
// around the views. Without the original shown the before view's rectangle is empty.
struct CorrectPageLayout {
    core::Rect gallery;
    core::Rect beforeBox, afterBox;
    core::Rect beforeView, afterView;
};
CorrectPageLayout LayoutCorrectPage(std::int32_t width, std::int32_t height, bool showOriginal);

// Frame stepping: the arrows shown on a holder of several frames, and the frame a step goes to
// (none at either end).
struct StepArrows {
    bool previous = false, next = false;
    friend bool operator==(const StepArrows&, const StepArrows&) = default;
};
StepArrows CorrectPageArrows(std::int32_t index, std::int32_t count, bool stripHolder);
std::optional<std::int32_t> StepTarget(std::int32_t index, std::int32_t count, int direction);

// The read-out under the mouse follows the Shift key at the next timer tick: with the main window
// enabled only when Shift changed since the last tick, with it disabled on every tick.
class ShiftReadoutRule {
public:
    bool Tick(bool mainWindowEnabled, bool shift);

private:
    bool lastShift_ = false;
};

// The snapshot thumbnail's size: the before image fitted into the 120 x 120 cell.
core::BitmapSize SnapshotThumbnailSize(core::BitmapSize before);

// ---- the page's edits of the current frame's correction (each one history step) ----
// A copy of the working correction as a snapshot named by the frame's next number; its name.
std::string TakeSnapshot(core::CFrameStore& frames);
// The snapshot becomes the working correction, as one undoable step; false without it.
bool ApplySnapshot(core::CFrameStore& frames, std::int32_t index);
// Back to the defaults (the model's unsharp-mask threshold), one step.
void ResetCorrection(core::CFrameStore& frames, std::int32_t usmThresholdDefault);
// A job's correction, monochrome film losing its tone; unless quiet also a snapshot named after it.
void ApplyCorrectionJob(core::CFrameStore& frames, core::CCorrectParam job, const std::string& name, bool quiet,
                        bool colourFilm);
// Undo and redo; true when the history stepped (the after view is then drawn again).
bool UndoCorrection(core::CFrameStore& frames);
bool RedoCorrection(core::CFrameStore& frames);

} // namespace pexora::mainui
