// The smallest selection a drag step of the image view keeps, in image pixels. Each program
// supplies its own rule; the main program's depends on the scanner model and on small previews.
#pragma once

#include <cstdint>
#include <functional>

#include "app/core/imaging/dib_bitmap.h"

namespace pexora::ui {

// Called at every selection drag step with the state of the Shift key.
using SelectionMinimumRule = std::function<core::BitmapSize(bool shift)>;

// 16 pixels each way with Shift held and 4 without; on model 8 with small previews 8 and 2.
SelectionMinimumRule MainProgramSelectionMinimum(std::int32_t scannerModelType, bool smallPreviews);

} // namespace pexora::ui
