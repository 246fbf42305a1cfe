/*
 * Edits one of six ink ranges at a time: range_ picks the entry of selectiveColor that Store
 * writes and Load reads, so it may change only when no edit is pending. SelectRange keeps that
 * order. Reset clears the record directly instead of through Store, because it has to reach the
 * ranges that are not selected too.
 */
#include "app/main/models/palettes/selective_colour_palette_model.h"

#include <array>

#include "app/core/frames/frame_store.h"

namespace pexora::mainui {

namespace {

enum Field : std::size_t { kCyan, kMagenta, kYellow, kBlack };

constexpr std::array<SliderField, 4> kFields{{
    {kSelectiveCyanEdit, kSelectiveCyanSlider, -100, 100, 20, 1, -100, 100},
    {kSelectiveMagentaEdit, kSelectiveMagentaSlider, -100, 100, 20, 1, -100, 100},
    {kSelectiveYellowEdit, kSelectiveYellowSlider, -100, 100, 20, 1, -100, 100},
    {kSelectiveBlackEdit, kSelectiveBlackSlider, -100, 100, 20, 1, -100, 100},
}};

} // namespace

SelectiveColourPaletteModel::SelectiveColourPaletteModel(PaletteOwner& owner)
    : PaletteModel(kSelectiveColourTemplate, kFields, owner) {
    for (std::size_t i = 0; i < FieldCount(); ++i) ShowValue(i, 0);
}

void SelectiveColourPaletteModel::Store(core::CCorrectParam& working) const {
    working.selectiveColor[static_cast<std::size_t>(range_)] = {PositionOf(kCyan), PositionOf(kMagenta), PositionOf(kYellow),
                                                                PositionOf(kBlack)};
}

void SelectiveColourPaletteModel::Load(const core::CCorrectParam& working) {
    const core::SelectiveInks& inks = working.selectiveColor[static_cast<std::size_t>(range_)];
    ShowValue(kCyan, inks.cyan);
    ShowValue(kMagenta, inks.magenta);
    ShowValue(kYellow, inks.yellow);
    ShowValue(kBlack, inks.black);
}

std::optional<FieldProblem> SelectiveColourPaletteModel::SelectRange(int range) {
    if (range < 0 || range >= kSelectiveRanges || range == range_) return std::nullopt;
    if (std::optional<FieldProblem> problem = ConfirmEdits()) return problem;
    // Has to come before range_ changes. Going from range 0 with cyan 20 to range 2, entry 0 gets
    // the 20 and Reload then shows entry 2; written later, the 20 would land in entry 2.
    WritePending();
    range_ = range;
    Reload();
    return std::nullopt;
}

void SelectiveColourPaletteModel::Reset() {
    WritePending();
    const core::CCorrectParam* working = Working();
    if (!working) return;
    // Looks at the stored record, not the fields: with the shown range at 0 and cyan 20 in
    // another, there is still something to clear.
    const bool allZero = working->selectiveColor == decltype(working->selectiveColor){};
    for (std::size_t i = 0; i < FieldCount(); ++i) ShowValue(i, 0);
    if (!allZero) {
        Frames().CheckOutCorrection()->selectiveColor = {};
        // The record is already cleared; the mark makes a later write close the step.
        MarkEdited(true);
    }
    Shown();
}

} // namespace pexora::mainui
