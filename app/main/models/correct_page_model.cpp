/*
 * Holds the decisions of the correction tab and its edits of the current frame. Flags, enabling,
 * layout and stepping are worked out from their arguments alone, while the functions taking a
 * CFrameStore act on the frame's correction. Reset, jobs and snapshots being applied check out the
 * working correction, change it in place and then report it through MarkCorrectionChanged. Undo
 * and redo report only when the store really stepped, and TakeSnapshot reports nothing because the
 * working correction stays as it was.
 */
#include "app/main/models/correct_page_model.h"

#include <memory>

#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"

namespace pexora::mainui {

using namespace correct_page;

namespace {

// Ties a preference word to its button and to the member holding the flag. Load, Save and OfButton
// all walk the same table, so a flag added as one row is loaded, saved and found by its button.
struct FlagWord {
    int word;
    int button;   // 0: the flag has no palette button
    bool CorrectPageFlags::*flag;
};
constexpr FlagWord kFlagWords[] = {
    {core::pref::kCorrectionShowAll, kShowAll, &CorrectPageFlags::showAll},
    {core::pref::kSelectiveColourShown, kSelectiveButton, &CorrectPageFlags::selectiveColour},
    {core::pref::kToneCurveShown, kToneCurveButton, &CorrectPageFlags::toneCurve},
    {core::pref::kHslShown, kHslButton, &CorrectPageFlags::hsl},
    {core::pref::kOriginalShown, kShowOriginal, &CorrectPageFlags::original},
    {core::pref::kBalanceShown, kBalanceButton, &CorrectPageFlags::balance},
    {core::pref::kUnsharpShown, kUnsharpButton, &CorrectPageFlags::unsharp},
    {core::pref::kVariationShown, kVariationButton, &CorrectPageFlags::variation},
};

// The buttons the navigation lock disables, in the order they are listed when enabled.
constexpr int kLockedButtons[] = {kPreviousFrame, kNextFrame, kLoadJob,     kRegisterJob, kShowAll,         kShowOriginal,
                                  kReset,         kUndo,      kRedo,        kSnapshot,    kVariationButton, kHslButton,
                                  kToneCurveButton, kBalanceButton, kUnsharpButton, kSelectiveButton};

constexpr std::int32_t kGalleryWidth = 130;
constexpr std::int32_t kGalleryTop = 48;
constexpr std::int32_t kViewsLeft = 134;
constexpr std::int32_t kViewsTop = 45;
constexpr std::int32_t kViewsGap = 4;

core::Rect Inflated(core::Rect rect, std::int32_t by) { return {rect.left - by, rect.top - by, rect.right + by, rect.bottom + by}; }

// A view inside its group box: below the box's top edge, one pixel in.
core::Rect ViewIn(core::Rect box) {
    // An empty box has to stay empty: shrinking a zero rectangle would give 1, 4, -1, -1 instead.
    if (box.isEmpty()) return {};
    box.top += 3;
    return Inflated(box, -1);
}

} // namespace

CorrectPageFlags CorrectPageFlags::Load(const core::CPreferences& prefs) {
    CorrectPageFlags flags;
    // A word other than 0 reads as set; Save writes it back as 1.
    for (const FlagWord& row : kFlagWords) flags.*row.flag = prefs.Word(row.word) != 0;
    return flags;
}

void CorrectPageFlags::Save(core::CPreferences& prefs) const {
    for (const FlagWord& row : kFlagWords) prefs.Word(row.word) = this->*row.flag ? 1 : 0;
}

bool* CorrectPageFlags::OfButton(int button) {
    for (const FlagWord& row : kFlagWords)
        if (row.button == button) return &(this->*row.flag);
    return nullptr;
}

std::vector<ButtonEnabling> CorrectPageEnabling(const CorrectPageInputs& in) {
    std::vector<ButtonEnabling> states;
    // The navigation lock overrides everything else. Both branches list the same sixteen buttons,
    // so the next call after navigation gives each one its proper state again.
    if (in.navigating) {
        for (int id : kLockedButtons) states.push_back({id, false});
        return states;
    }
    const bool image = in.hasImage;
    const bool colourImage = image && in.colourFilm;
    states = {
        {kPreviousFrame, true},
        {kNextFrame, true},
        {kToneCurveButton, image},
        {kBalanceButton, image},
        {kVariationButton, image},
        {kHslButton, colourImage},
        {kUnsharpButton, image && in.unsharpOption},
        {kSelectiveButton, colourImage && in.selectiveOption},
        {kUndo, image && in.canUndo},
        {kRedo, image && in.canRedo},
    };
    for (int id : {kSnapshot, kReset, kShowOriginal, kLoadJob, kRegisterJob, kShowAll}) states.push_back({id, image});
    return states;
}

// Film matters only to the two colour palettes; the others need just an image.
bool PaletteMayShow(int palette, const CorrectPageInputs& in) {
    if (!in.hasImage) return false;
    if (palette == kHslPalette || palette == kSelectiveColourPalette) return in.colourFilm;
    return true;
}

CorrectPageLayout LayoutCorrectPage(std::int32_t width, std::int32_t height, bool showOriginal) {
    CorrectPageLayout layout;
    // A page narrower than the views' left edge gives its whole width to the gallery.
    const std::int32_t galleryRight = width < kViewsLeft ? width : kGalleryWidth;
    // Grown by one pixel on each side, so the outermost pixels lie outside the gallery's nominal
    // area: at height 700 it becomes -1, 47, 131, 701.
    layout.gallery = Inflated({0, kGalleryTop, galleryRight, height}, 1);
    const core::Rect area{kViewsLeft, kViewsTop, width, height};
    if (showOriginal) {
        // With a width of 1000 the area is 866 wide, so each half gets (866 - 4) / 2 = 431: the
        // before box runs from 134 to 565 and the after box from 569 to 1000. The after box is
        // measured from the right edge, so an odd pixel widens the gap and both boxes stay equally
        // wide.
        const std::int32_t half = (area.width() - kViewsGap) / 2;
        layout.beforeBox = {area.left, area.top, area.left + half, area.bottom};
        layout.afterBox = {area.right - half, area.top, area.right, area.bottom};
    } else {
        layout.afterBox = area;
    }
    layout.beforeView = ViewIn(layout.beforeBox);
    layout.afterView = ViewIn(layout.afterBox);
    return layout;
}

StepArrows CorrectPageArrows(std::int32_t index, std::int32_t count, bool stripHolder) {
    if (!stripHolder) return {};
    // An empty holder shows neither arrow: with index 0 and count 0, neither 0 > 0 nor 0 < -1
    // holds.
    return {index > 0, index < count - 1};
}

std::optional<std::int32_t> StepTarget(std::int32_t index, std::int32_t count, int direction) {
    // Only the sign of the direction counts, and 0 steps forward like a positive value.
    const std::int32_t target = index + (direction < 0 ? -1 : 1);
    if (target < 0 || target >= count) return std::nullopt;
    return target;
}

bool ShiftReadoutRule::Tick(bool mainWindowEnabled, bool shift) {
    const bool changed = shift != lastShift_;
    // Remembered on every tick, even with the main window disabled, so a change already seen there
    // is not reported again once the window is enabled.
    lastShift_ = shift;
    return !mainWindowEnabled || changed;
}

core::BitmapSize SnapshotThumbnailSize(core::BitmapSize before) {
    const core::Rect fitted = core::FitRectKeepAspect({0, 0, kSnapshotCellSide, kSnapshotCellSide}, {0, 0, before.cx, before.cy});
    return {fitted.width(), fitted.height()};
}

std::string TakeSnapshot(core::CFrameStore& frames) {
    const core::CCorrectParam* working = frames.CheckOutCorrection();
    // Without a working correction no number is asked for and the empty name tells the caller that
    // nothing was taken.
    if (!working) return {};
    std::string name = std::to_string(frames.NextSnapshotNumber());
    frames.AddSnapshot(std::make_unique<core::CCorrectParam>(*working), name);
    return name;
}

bool ApplySnapshot(core::CFrameStore& frames, std::int32_t index) {
    const core::CCorrectParam* snapshot = frames.GetSnapshot(index, nullptr);
    if (!snapshot) return false;
    // Copied by value before the history is touched, so the edit does not rely on the store's
    // pointer staying good across the commit and the check-out.
    const core::CCorrectParam chosen = *snapshot;
    // A step begun elsewhere closes first, so the snapshot is a step of its own.
    frames.CommitCorrection();
    core::CCorrectParam* working = frames.CheckOutCorrection();
    if (!working) return false;
    *working = chosen;
    frames.CommitCorrection();
    frames.MarkCorrectionChanged(core::changer::kCorrectionPage, false);
    return true;
}

void ResetCorrection(core::CFrameStore& frames, std::int32_t usmThresholdDefault) {
    core::CCorrectParam* working = frames.CheckOutCorrection();
    if (!working) return;
    working->SetDefaults(usmThresholdDefault);
    frames.MarkCorrectionChanged(core::changer::kCorrectionPage, true);
}

void ApplyCorrectionJob(core::CFrameStore& frames, core::CCorrectParam job, const std::string& name, bool quiet,
                        bool colourFilm) {
    // The job is this function's own copy, so the caller's job keeps its tone. Dropping it here,
    // before both uses, makes the working correction and the snapshot agree.
    if (!colourFilm) job.ResetTone();
    core::CCorrectParam* working = frames.CheckOutCorrection();
    if (!working) return;
    *working = job;
    if (!quiet) frames.AddSnapshot(std::make_unique<core::CCorrectParam>(job), name);
    frames.MarkCorrectionChanged(core::changer::kCorrectionPage, false);
}

bool UndoCorrection(core::CFrameStore& frames) {
    if (!frames.UndoCorrection()) return false;
    frames.MarkCorrectionChanged(core::changer::kCorrectionPage, false);
    return true;
}

bool RedoCorrection(core::CFrameStore& frames) {
    if (!frames.RedoCorrection()) return false;
    frames.MarkCorrectionChanged(core::changer::kCorrectionPage, false);
    return true;
}

} // namespace pexora::mainui
