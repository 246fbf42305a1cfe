// The correction page's palettes together, without windows: the page's refresh after each
// render (1025) reaches each palette by its rules, and the group is the frame store's holder of
// pending edits, so that every palette's pending change is written into the frame it was made on
// before another frame becomes current, the history steps or the frames are rebuilt. The page
// also asks for the pending edits before it reloads its images, and stops the group when it
// closes: the pending edits are written then and nothing waits for anything.
#pragma once

#include <vector>

#include "app/core/frames/frame_store.h"
#include "app/main/models/palettes/palette_model.h"

namespace pexora::mainui {

class PaletteGroup final : public core::PendingCorrectionEdits {
public:
    explicit PaletteGroup(core::CFrameStore& frames);
    ~PaletteGroup() override;
    PaletteGroup(const PaletteGroup&) = delete;
    PaletteGroup& operator=(const PaletteGroup&) = delete;

    // In the page's order; the palette must outlive the group.
    void Add(PaletteModel& palette);
    const std::vector<PaletteModel*>& Palettes() const { return palettes_; }

    // After a render: every palette reloads from the working correction, except the one that
    // made the change and a hidden one (unless its rules say otherwise). Nothing once stopped.
    // The dialog ids of the palettes that reloaded.
    std::vector<int> RefreshPalettes();
    void WritePendingEdits() override;
    void Stop();
    bool Stopped() const { return stopped_; }

private:
    core::CFrameStore& frames_;
    std::vector<PaletteModel*> palettes_;
    bool stopped_ = false;
};

} // namespace pexora::mainui
