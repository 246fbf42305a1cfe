// The correction page as far as the palettes ask it, for the palettes' tests and screenshots:
// the frames of a film, and the list of the palettes that wrote the working correction.
#pragma once

#include <vector>

#include "app/main/models/palettes/palette_model.h"

namespace pexora::mainui::testing {

class PageStandIn final : public PaletteOwner {
public:
    explicit PageStandIn(core::CFrameStore& frames) : frames_(frames) {}
    core::CFrameStore& Frames() override { return frames_; }
    void CorrectionEdited(int changer) override { edits.push_back(changer); }
    std::vector<int> edits;

private:
    core::CFrameStore& frames_;
};

} // namespace pexora::mainui::testing
