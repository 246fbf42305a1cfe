// The main window's preferences button: the preferences dialog, then what the changed words
// cost the frames and the pages.
#include <algorithm>
#include <vector>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/main/main_window.h"
#include "app/main/models/main_window_states.h"
#include "app/main/models/preference_invalidation.h"
#include "app/main/pages/main_window_page.h"
#include "app/main/preferences_dialog.h"

namespace pexora::app {

// The old preferences are copied by value before the dialog opens, since the comparison afterwards
// is made against the live ones in the context.
void CPQDlog::OpenPreferences() {
    const core::CPreferences before = context_.GetPreferences();
    CPrefsDialog dialog(context_, scanner_, this);
    if (dialog.exec() == QDialog::Accepted) ApplyPreferenceChanges(before);
    // Sent after Cancel as well as OK.
    NotifyPages({mainui::kPreviewTab, mainui::kIndexTab}, PageNotice::PreferencesChanged);
}

// The new preferences must already be in the context when this is called; only the old ones are
// passed. The wizard's start uses it the same way after installing its own set.
void CPQDlog::ApplyPreferenceChanges(const core::CPreferences& before) {
    core::CFrameStore& frames = Frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const mainui::PreferenceChangePlan plan = mainui::PlanPreferenceChanges(before, context_.GetPreferences(), format);

    // The rebuild comes first, so the turning and rescaling below work on the frames that will
    // stay.
    if (plan.rebuildForHolder) RebuildFramesForHolder();
    if (plan.turnApsFrames) {
        mainui::TurnFramesHalfway(frames, format);
        NotifyPages({mainui::kIndexTab}, PageNotice::ReloadGallery);
    }
    if (plan.rescaleAreas) {
        frames.RescaleFrameAreas();
        NotifyPages({mainui::kIndexTab}, PageNotice::ReloadGallery);
    }
    NotifyPages({mainui::kIndexTab, mainui::kPreviewTab, mainui::kExposureTab, mainui::kGemTab},
                PageNotice::PreferencesChanged);
    UpdateOptionButtons();

    // InvalidateAllPreviews does its own reloading and GEM refresh, so the selective part below
    // would only repeat it.
    if (plan.previews.all) {
        InvalidateAllPreviews();
        return;
    }
    if (!plan.previews.Any()) return;
    const std::int32_t positions = std::clamp(context_.modelConfig.formatCount, 0, core::kFormatSlots);
    std::vector<core::FilmTypeCode> types;
    // One film type is added per format position, in position order: three formats give three
    // entries, and entry 1 belongs to position 1.
    for (std::int32_t p = 0; p < positions; ++p) types.push_back(frames.GetFilmTypeCode(p, FilmTypeIndex(p)));
    mainui::DropStalePreviews(frames, plan.previews, types, &scanner_);
    for (int tab : {mainui::kPreviewTab, mainui::kCorrectionTab, mainui::kGemTab, mainui::kExposureTab}) ReloadPage(tab);
    NotifyPages({mainui::kGemTab}, PageNotice::Refresh);
}

} // namespace pexora::app
