/*
 * Holds each field as a value, a slider position and a text, and carries the user's edits into the
 * current frame's correction. A drag updates all three forms at once, while a typed text waits
 * until ReadFields takes it. MarkEdited only records that a change is waiting and on which frame;
 * Write, reached through Poll or WritePending, later puts it into the record by way of Store.
 * Reload runs the other way through Load, after writing what is pending.
 */
#include "app/main/models/palettes/palette_model.h"

#include <algorithm>

#include "app/core/frames/frame_store.h"

namespace pexora::mainui {

namespace {
// EditText returns a reference, so the empty fallback has to outlive the call.
const std::string kNoText;
constexpr std::size_t kNoField = static_cast<std::size_t>(-1);
} // namespace

// The field table is only borrowed as a span, so it must outlive the model.
PaletteModel::PaletteModel(int dialogId, std::span<const SliderField> fields, PaletteOwner& owner)
    : dialogId_(dialogId), fields_(fields), owner_(owner), values_(fields.size()), positions_(fields.size()),
      texts_(fields.size()) {
    // Until the first reload every slider stands at its minimum.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        positions_[i] = fields_[i].sliderMinimum;
        values_[i] = fields_[i].ValueAt(positions_[i]);
        texts_[i] = FieldText(fields_[i], values_[i]);
    }
}

std::size_t PaletteModel::IndexOfEdit(int editId) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].editId == editId) return i;
    return kNoField;
}

std::size_t PaletteModel::IndexOfSlider(int sliderId) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].sliderId == sliderId) return i;
    return kNoField;
}

const SliderField* PaletteModel::FieldOfEdit(int editId) const {
    const std::size_t i = IndexOfEdit(editId);
    return i == kNoField ? nullptr : &fields_[i];
}

const SliderField* PaletteModel::FieldOfSlider(int sliderId) const {
    const std::size_t i = IndexOfSlider(sliderId);
    return i == kNoField ? nullptr : &fields_[i];
}

const std::string& PaletteModel::EditText(int editId) const {
    const std::size_t i = IndexOfEdit(editId);
    return i == kNoField ? kNoText : texts_[i];
}

std::int32_t PaletteModel::SliderPosition(int sliderId) const {
    const std::size_t i = IndexOfSlider(sliderId);
    return i == kNoField ? 0 : positions_[i];
}

double PaletteModel::Value(int editId) const {
    const std::size_t i = IndexOfEdit(editId);
    return i == kNoField ? 0 : values_[i];
}

void PaletteModel::SetImages(const PaletteImages& images) {
    images_ = images;
    ImagesChanged();
    Shown();
}

void PaletteModel::SetEditText(int editId, std::string text) {
    if (const std::size_t i = IndexOfEdit(editId); i != kNoField) texts_[i] = std::move(text);
}

void PaletteModel::ShowValue(std::size_t field, double value) {
    values_[field] = value;
    positions_[field] = fields_[field].SliderPosition(value);
    texts_[field] = FieldText(fields_[field], value);
}

void PaletteModel::SliderDragged(int sliderId, std::int32_t position) {
    const std::size_t i = IndexOfSlider(sliderId);
    if (i == kNoField) return;
    const SliderField& field = fields_[i];
    positions_[i] = std::clamp(position, field.sliderMinimum, field.sliderMaximum);
    values_[i] = field.ValueAt(positions_[i]);
    texts_[i] = FieldText(field, values_[i]);
    MarkEdited(false);
    Shown();
}

void PaletteModel::SliderFinished(int sliderId) {
    if (IndexOfSlider(sliderId) != kNoField) MarkEdited(true);
}

void PaletteModel::SliderStepped(int sliderId, std::int32_t position) {
    SliderDragged(sliderId, position);
    SliderFinished(sliderId);
}

std::optional<FieldProblem> PaletteModel::ReadFields() {
    std::vector<double> read(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const FieldReading reading = ReadField(fields_[i], texts_[i]);
        // Values are gathered in a local vector first, so a bad field leaves the ones before it
        // untouched: with hue typed as 50 and saturation as abc, the hue keeps its old value.
        if (reading.problem) return reading.problem;
        read[i] = reading.value;
    }
    // The texts stay as typed (a radius of 0.25 keeps showing 0.25 over slider step 2).
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        values_[i] = read[i];
        positions_[i] = fields_[i].SliderPosition(read[i]);
    }
    return std::nullopt;
}

std::optional<FieldProblem> PaletteModel::ConfirmEdits() {
    if (std::optional<FieldProblem> problem = ReadFields()) return problem;
    MarkEdited(true);
    Shown();
    return std::nullopt;
}

std::optional<FieldProblem> PaletteModel::FieldsToSliders() {
    if (std::optional<FieldProblem> problem = ReadFields()) return problem;
    if (onShow_) onShow_();
    return std::nullopt;
}

void PaletteModel::MarkEditedStepAlways() {
    MarkEdited(true);
    // For a palette that does not write on poll, MarkEdited returns early and changed_ is false,
    // so no forced step is left behind.
    stepAlways_ = changed_;
}

void PaletteModel::MarkEdited(bool commit) {
    if (!WritesOnPoll()) return;
    // Only the first edit after a write records the frame; later ones must not move a waiting
    // change to another frame.
    if (!changed_) editFrame_ = Frames().GetCurrentFrame();
    changed_ = true;
    // A commit once asked for stays: if a new drag begins before the poll picks up a released
    // slider, the write still closes the step.
    commit_ = commit_ || commit;
}

void PaletteModel::Shown() {
    ValuesChanged();
    if (onShow_) onShow_();
}

const core::CCorrectParam* PaletteModel::Working() {
    core::CFrameStore& frames = Frames();
    const core::CFilmFrame* frame = frames.GetCurrentFrame();
    return frame ? frames.GetWorkingCorrection(frame->filmFormat, -1) : nullptr;
}

void PaletteModel::Poll() {
    if (!stopped_ && changed_ && HasImages()) Write();
}

void PaletteModel::WritePending() {
    if (changed_) Write();
}

void PaletteModel::Write() {
    const bool commit = commit_;
    const bool stepAlways = stepAlways_;
    // Cleared before anything else runs, because Reload below calls WritePending, which would come
    // back here without end if changed_ were still set.
    changed_ = commit_ = stepAlways_ = false;
    core::CFrameStore& frames = Frames();
    core::CFilmFrame* frame = frames.GetCurrentFrame();
    if (!frame) return;
    // The frame changed without the change being written first: it belongs to a frame that is
    // no longer current and must not land on this one.
    if (frame != editFrame_) {
        Reload();
        return;
    }
    // A confirmation that changes nothing opens no history step.
    if (!frame->checkedOut && !stepAlways) {
        // The comparison is skipped for a checked-out record. After a drag written at 20 and
        // brought back to 0, the history entry would match again while the working correction
        // still held 20, so the 0 has to be written.
        core::CCorrectParam probe = frame->CurrentHistoryEntry();
        Store(probe);
        if (probe == frame->CurrentHistoryEntry()) return;
    }
    Store(*frames.CheckOutCorrection());
    frames.MarkCorrectionChanged(dialogId_, commit);
    owner_.CorrectionEdited(dialogId_);
}

void PaletteModel::Reload() {
    WritePending();
    // Without a current frame the old values stay, but the view is still told to show them.
    if (const core::CCorrectParam* working = Working()) Load(*working);
    Shown();
}

void PaletteModel::Stop() {
    WritePending();
    stopped_ = true;
}

} // namespace pexora::mainui
