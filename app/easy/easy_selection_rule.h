// The easy program's trimming drag in the image view: a selection may shrink to one pixel, and
// with Shift held it is made square.
#pragma once

#include "app/qt/image_view/selection_minimum.h"

namespace pexora::ui {

SelectionDragRule EasyProgramSelectionRule();

} // namespace pexora::ui
