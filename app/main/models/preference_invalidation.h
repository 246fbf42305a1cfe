// What a change of the preferences costs the frames: after the preferences dialog closed with
// OK, the main window compares the record from before with the one now in force and learns
// which frames must be rebuilt, turned or rescaled and which previews no longer show what a new
// preview would. Deciding is a pure function of the two records; dropping the stale positive or
// negative previews from the frame store is done here too.
#pragma once

#include <cstdint>
#include <span>

#include "app/core/film/film_codes.h"
#include "app/core/prefs/preferences.h"

namespace pexora::core {
class CFrameStore;
}

namespace pexora::mainui {

// Which previews a change makes stale. Positive and negative previews are named by the film
// type chosen for their format ('Auto' counting as the type the scanner detected).
struct PreviewInvalidation {
    bool all = false;
    bool colourPositives = false;
    bool colourNegatives = false;
    bool Any() const { return all || colourPositives || colourNegatives; }
    friend bool operator==(const PreviewInvalidation&, const PreviewInvalidation&) = default;
};

struct PreferenceChangePlan {
    bool rebuildForHolder = false;     // the holder type changed
    bool turnApsFrames = false;        // APS is the current format and its 180-degree turn changed
    bool rescaleAreas = false;         // the preview size changed
    PreviewInvalidation previews;
    friend bool operator==(const PreferenceChangePlan&, const PreferenceChangePlan&) = default;
};

// The previews alone. A change of AE on colour positives stales only the colour-positive
// previews, whatever else changed with it. Otherwise every preview is stale when autofocus at
// scan or colour matching changed, or, with colour matching on, the output colour space or the
// use of the monitor profile changed, or, with the monitor profile in use as well, its path
// changed. A change of the negatives' AE stales the colour-negative previews unless all are.
PreviewInvalidation DecidePreviewInvalidation(const core::CPreferences& before, const core::CPreferences& after);

PreferenceChangePlan PlanPreferenceChanges(const core::CPreferences& before, const core::CPreferences& after,
                                           core::FilmFormatCode currentFormat);

// Drops the stale colour-positive and colour-negative previews from the store: the preview and
// cropped-preview bitmaps of the formats concerned, their frames' geometry and their exposure and
// focus measurements (every preview is the main window's InvalidateAllPreviews). selectedTypes
// holds the film type chosen for each format position of the model's table.
void DropStalePreviews(core::CFrameStore& frames, const PreviewInvalidation& stale,
                       std::span<const core::FilmTypeCode> selectedTypes, core::FilmTypeDetector* scanner);

// Turns every frame of the format by 180 degrees (the APS frames after their turn was switched).
void TurnFramesHalfway(core::CFrameStore& frames, core::FilmFormatCode format);

} // namespace pexora::mainui
