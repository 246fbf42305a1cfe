/*
 * Passes the page's refreshes and the frame store's requests for pending edits on to the added
 * palettes, and stays registered with the store for its own lifetime, so the store must outlive
 * it.
 */
#include "app/main/models/palettes/palette_group.h"

namespace pexora::mainui {

PaletteGroup::PaletteGroup(core::CFrameStore& frames) : frames_(frames) { frames_.SetPendingEdits(this); }

PaletteGroup::~PaletteGroup() { frames_.SetPendingEdits(nullptr); }

void PaletteGroup::Add(PaletteModel& palette) { palettes_.push_back(&palette); }

std::vector<int> PaletteGroup::RefreshPalettes() {
    std::vector<int> reloaded;
    if (stopped_) return reloaded;
    // Read once before the loop, because a Reload may write a pending change and report another
    // palette's id.
    const int changer = frames_.GetCorrectionChangedBy();
    for (PaletteModel* palette : palettes_) {
        if (changer == palette->DialogId() && !palette->RefreshedAfterOwnChange()) continue;
        if (!palette->Visible() && !palette->RefreshedWhileHidden()) continue;
        palette->Reload();
        reloaded.push_back(palette->DialogId());
    }
    return reloaded;
}

void PaletteGroup::WritePendingEdits() {
    for (PaletteModel* palette : palettes_) palette->WritePending();
}

void PaletteGroup::Stop() {
    for (PaletteModel* palette : palettes_) palette->Stop();
    stopped_ = true;
}

} // namespace pexora::mainui
