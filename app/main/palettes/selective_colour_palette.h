// The selective-colour palette (CColorChangePalette, template 3048, "選択色補正"): the colour
// range in a drop-down list and its four ink changes on sliders with edits, and reset. Enter reads
// the fields and closes (hides) it, Escape closes it.
#pragma once

#include "app/main/models/palettes/selective_colour_palette_model.h"
#include "app/main/palettes/palette_window.h"

class QComboBox;

namespace pexora::app {

class CColorChangePalette final : public CPaletteWindow {
    Q_OBJECT
public:
    CColorChangePalette(core::CoreContext& context, mainui::SelectiveColourPaletteModel& model, QWidget* owner);
    mainui::SelectiveColourPaletteModel& Model() { return model_; }

protected:
    void ShowMore() override;

private:
    void OnRangeChosen(int range);

    mainui::SelectiveColourPaletteModel& model_;
    QComboBox* rangeList_ = nullptr;
};

} // namespace pexora::app
