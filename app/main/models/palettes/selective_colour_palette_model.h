// The selective-colour palette without its window: for the colour range chosen in the list, the
// change of cyan, magenta, yellow and black ink in percent (-100..100), written from the slider
// positions into that range. Switching the range writes a pending change into the range it was
// made on first, then shows the new range's stored values. Reset clears all six ranges. Enter
// confirms the fields and closes the palette, Escape closes it.
#pragma once

#include "app/main/models/palettes/palette_model.h"

namespace pexora::mainui {

enum SelectiveColourControl : int {
    kSelectiveBlackLabel = 2344,
    kSelectiveYellowLabel = 2345,
    kSelectiveCyanSlider = 2370,
    kSelectiveCyanEdit = 2371,
    kSelectiveMagentaSlider = 2372,
    kSelectiveYellowSlider = 2373,
    kSelectiveBlackSlider = 2374,
    kSelectiveBlackEdit = 2375,
    kSelectiveYellowEdit = 2376,
    kSelectiveMagentaEdit = 2377,
    kSelectiveRangeList = 2386,
};

inline constexpr int kSelectiveColourTemplate = 3048;
inline constexpr int kSelectiveColourWindowSlot = 0;
inline constexpr int kSelectiveRanges = 6;

class SelectiveColourPaletteModel final : public PaletteModel {
public:
    explicit SelectiveColourPaletteModel(PaletteOwner& owner);

    PaletteKeys Keys() const override { return PaletteKeys::CloseOnEnterEscape; }

    int Range() const { return range_; }
    // The fields are confirmed first; a field that does not read is reported and the range
    // stays. Otherwise the pending change goes into the range it was made on, and the fields
    // and sliders show the new range's values.
    std::optional<FieldProblem> SelectRange(int range);
    // All six ranges back to 0 as one history step (none when they all are 0 already).
    void Reset() override;

protected:
    void Store(core::CCorrectParam& working) const override;
    void Load(const core::CCorrectParam& working) override;

private:
    int range_ = 0;
};

} // namespace pexora::mainui
