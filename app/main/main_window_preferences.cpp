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

namespace {

// The pages that show the preferences' effects, told after a change; and the pages that show
// previews, reloaded when previews were dropped.
constexpr int kPreferencePages[] = {mainui::kIndexTab, mainui::kPreviewTab, mainui::kExposureTab, mainui::kGemTab};
constexpr int kPreviewPages[] = {mainui::kPreviewTab, mainui::kCorrectionTab, mainui::kGemTab, mainui::kExposureTab};

} // namespace

void CPQDlog::OpenPreferences() {
    const core::CPreferences before = context_.GetPreferences();
    CPrefsDialog dialog(context_, scanner_, this);
    if (dialog.exec() == QDialog::Accepted) ApplyPreferenceChanges(before);
    for (int tab : {mainui::kPreviewTab, mainui::kIndexTab})
        if (MainWindowPage* page = Page(tab)) page->PreferencesChanged();
}

void CPQDlog::ApplyPreferenceChanges(const core::CPreferences& before) {
    core::CFrameStore& frames = Frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const mainui::PreferenceChangePlan plan = mainui::PlanPreferenceChanges(before, context_.GetPreferences(), format);

    if (plan.rebuildForHolder) RebuildFramesForHolder();
    MainWindowPage* index = Page(mainui::kIndexTab);
    if (plan.turnApsFrames) {
        mainui::TurnFramesHalfway(frames, format);
        if (index) index->Reload();
    }
    if (plan.rescaleAreas) {
        frames.RescaleFrameAreas();
        if (index) index->Reload();
    }
    for (int tab : kPreferencePages)
        if (MainWindowPage* page = Page(tab)) page->PreferencesChanged();
    UpdateOptionButtons();

    if (!plan.previews.Any()) return;
    const std::int32_t positions = std::clamp(context_.modelConfig.formatCount, 0, core::kFormatSlots);
    std::vector<core::FilmTypeCode> types;
    for (std::int32_t p = 0; p < positions; ++p) types.push_back(frames.GetFilmTypeCode(p, FilmTypeIndex(p)));
    mainui::DropStalePreviews(frames, plan.previews, types, &scanner_);
    for (int tab : kPreviewPages)
        if (MainWindowPage* page = Page(tab)) page->Reload();
}

} // namespace pexora::app
