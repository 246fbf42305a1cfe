/*
 * Compares two preference records and decides what the frames lose by the change, then carries out
 * part of that decision on the frame store. PlanPreferenceChanges gathers the flags and takes
 * those for previews from DecidePreviewInvalidation; neither touches a frame. DropStalePreviews
 * and TurnFramesHalfway do the work and are called separately, with the decision passed in.
 */
#include "app/main/models/preference_invalidation.h"

#include "app/core/frames/frame_store.h"

namespace pexora::mainui {

namespace {

using core::PrefKey;

bool changed(const core::CPreferences& before, const core::CPreferences& after, PrefKey key) {
    return before.Word(key) != after.Word(key);
}

bool on(const core::CPreferences& prefs, PrefKey key) { return prefs.Word(key) != 0; }

// The film type a format's previews were made for: 'Auto' stands for what the scanner detected.
core::FilmTypeCode resolvedType(core::FilmTypeCode type, core::FilmTypeDetector* scanner) {
    // Without a scanner 'Auto' stays 'Auto', which matches neither colour type below, so that
    // format keeps its previews.
    if (type != core::film::kAuto) return type;
    return scanner ? scanner->GetDetectedFilmType(false) : type;
}

// Geometry and measurements go together with the bitmaps, so that none from a dropped preview
// remains.
void dropFormat(core::CFrameStore& frames, core::FilmFormatCode format) {
    frames.DeletePreviewCache(format, -1);
    frames.DeleteCroppedPreviewCache(format, -1);
    frames.ResetGeometry(format);
    frames.ClearMeasurements(format);
}

} // namespace

PreviewInvalidation DecidePreviewInvalidation(const core::CPreferences& before, const core::CPreferences& after) {
    PreviewInvalidation stale;
    if (changed(before, after, PrefKey::kAutoExposurePositive)) {
        stale.colourPositives = true;
    } else {
        // Read from the new record: with matching off, another output space costs nothing.
        // Switching matching off is still noticed, as a change of the matching word itself.
        const bool matching = on(after, PrefKey::kColorMatching);
        const bool monitor = matching && on(after, PrefKey::kUseMonitorProfile);
        stale.all = changed(before, after, PrefKey::kAutoFocus) || changed(before, after, PrefKey::kColorMatching) ||
                    (matching && (changed(before, after, PrefKey::kOutputColourSpace) ||
                                  changed(before, after, PrefKey::kUseMonitorProfile))) ||
                    (monitor && before.MonitorProfilePath() != after.MonitorProfilePath());
    }
    // Can be set together with colourPositives, which leaves all false: changing both exposure
    // settings at once stales both kinds.
    if (!stale.all && changed(before, after, PrefKey::kNegativeExposureManual)) stale.colourNegatives = true;
    return stale;
}

PreferenceChangePlan PlanPreferenceChanges(const core::CPreferences& before, const core::CPreferences& after,
                                           core::FilmFormatCode currentFormat) {
    PreferenceChangePlan plan;
    plan.rebuildForHolder = changed(before, after, PrefKey::kHolderType);
    plan.turnApsFrames = currentFormat == core::film::kAps && changed(before, after, PrefKey::kApsRotate180);
    plan.rescaleAreas = changed(before, after, PrefKey::kSmallPreviews);
    plan.previews = DecidePreviewInvalidation(before, after);
    return plan;
}

void DropStalePreviews(core::CFrameStore& frames, const PreviewInvalidation& stale,
                       std::span<const core::FilmTypeCode> selectedTypes, core::FilmTypeDetector* scanner) {
    // Position p indexes both selectedTypes and the store's format table, so the two must be in
    // the same order. The all flag is not looked at here; with that flag alone the loop drops
    // nothing.
    const auto positions = static_cast<std::int32_t>(selectedTypes.size());
    for (std::int32_t p = 0; p < positions; ++p) {
        const core::FilmTypeCode type = resolvedType(selectedTypes[static_cast<std::size_t>(p)], scanner);
        if ((stale.colourPositives && type == core::film::kColourPositive) ||
            (stale.colourNegatives && type == core::film::kColourNegative))
            dropFormat(frames, frames.GetFilmFormatCode(p));
    }
}

void TurnFramesHalfway(core::CFrameStore& frames, core::FilmFormatCode format) {
    // A format without a frame list is left alone.
    if (core::FrameList* list = frames.GetFrameList(format))
        for (auto& frame : *list) frame->Rotate(180);
}

} // namespace pexora::mainui
