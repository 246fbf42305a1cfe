#include "app/qt/image_view/selection_minimum.h"

namespace pexora::ui {

SelectionDragRule MainProgramSelectionRule(std::int32_t scannerModelType, bool smallPreviews) {
    // Small previews of model 8 are half the size, and so is the minimum.
    const bool halved = scannerModelType == 8 && smallPreviews;
    const std::int32_t withShift = halved ? 8 : 16;
    const std::int32_t without = halved ? 2 : 4;
    return [=](bool shift) {
        const std::int32_t side = shift ? withShift : without;
        return SelectionDragLimits{{side, side}, false};
    };
}

} // namespace pexora::ui
