#include "app/main/models/palettes/palette_group.h"

namespace pexora::mainui {

PaletteGroup::PaletteGroup(core::CFrameStore& frames) : frames_(frames) { frames_.SetPendingEdits(this); }

PaletteGroup::~PaletteGroup() { frames_.SetPendingEdits(nullptr); }

void PaletteGroup::Add(PaletteModel& palette) { palettes_.push_back(&palette); }

void PaletteGroup::RefreshPalettes() {
    if (stopped_) return;
    const int changer = frames_.GetCorrectionChangedBy();
    for (PaletteModel* palette : palettes_) {
        if (changer == palette->DialogId() && !palette->RefreshedAfterOwnChange()) continue;
        if (!palette->Visible() && !palette->RefreshedWhileHidden()) continue;
        palette->Reload();
    }
}

void PaletteGroup::WritePendingEdits() {
    for (PaletteModel* palette : palettes_) palette->WritePending();
}

void PaletteGroup::Stop() {
    for (PaletteModel* palette : palettes_) palette->Stop();
    stopped_ = true;
}

} // namespace pexora::mainui
