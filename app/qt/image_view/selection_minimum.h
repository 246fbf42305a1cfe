// What a drag step of the image view's selection keeps to: the smallest selection, in image
// pixels, and whether the rectangle is made square. Each program supplies its own rule; the
// main program's minimum depends on the scanner model and on small previews and never squares.
#pragma once

#include <cstdint>
#include <functional>

#include "app/core/imaging/dib_bitmap.h"

namespace pexora::ui {

struct SelectionDragLimits {
    core::BitmapSize minimum;
    bool square = false;
};

// Called at every selection drag step with the state of the Shift key.
using SelectionDragRule = std::function<SelectionDragLimits(bool shift)>;

// 16 pixels each way with Shift held and 4 without; on model 8 with small previews 8 and 2.
SelectionDragRule MainProgramSelectionRule(std::int32_t scannerModelType, bool smallPreviews);

} // namespace pexora::ui
