#include "app/main/palettes/selective_colour_palette.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "app/qt/dialog_builder.h"

namespace pexora::app {

CColorChangePalette::CColorChangePalette(core::CoreContext& context, mainui::SelectiveColourPaletteModel& model,
                                         QWidget* owner)
    : CPaletteWindow(context, model, mainui::kSelectiveColourTemplate, mainui::kSelectiveColourWindowSlot, owner),
      model_(model), rangeList_(qt::Control<QComboBox>(*this, mainui::kSelectiveRangeList)) {
    if (rangeList_) {
        rangeList_->setCurrentIndex(model_.Range());
        connect(rangeList_, &QComboBox::activated, this, &CColorChangePalette::OnRangeChosen);
    }
}

void CColorChangePalette::OnRangeChosen(int range) {
    // The list takes the focus from an edit first, which reads it; a field that still does not
    // read keeps the range.
    if (!ConfirmEdits()) {
        ShowMore();
        return;
    }
    if (const std::optional<mainui::FieldProblem> problem = model_.SelectRange(range)) Report(*problem);
    ShowMore();
}

void CColorChangePalette::ShowMore() {
    if (!rangeList_ || rangeList_->currentIndex() == model_.Range()) return;
    const QSignalBlocker quiet(rangeList_);
    rangeList_->setCurrentIndex(model_.Range());
}

} // namespace pexora::app
