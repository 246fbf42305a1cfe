/*
 * Returns a stateless rule that hands the Shift state straight on.
 */
#include "app/easy/easy_selection_rule.h"

namespace pexora::ui {

SelectionDragRule EasyProgramSelectionRule() {
    return [](bool shift) { return SelectionDragLimits{{1, 1}, shift}; };
}

} // namespace pexora::ui
