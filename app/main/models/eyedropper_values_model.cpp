/*
 * Turns two packed colours into six box texts and back. The constructor unpacks the targets into
 * values_, BoxLeft reads the texts again and restores the gap between black and white, and Ok
 * packs the result. Both read into a copy first, so a bad box leaves values_ as it was. Ok checks
 * only each box's own range, so the gap depends on BoxLeft having run for the last edited box.
 */
#include "app/main/models/eyedropper_values_model.h"

namespace pexora::mainui {
namespace {

// The ranges leave room for the gap: black 253 pushes white to 255 at most, and white 2 pulls
// black to 0 at least, so a pushed level stays in range.
constexpr std::int32_t kBlackMinimum = 0, kBlackMaximum = 253;
constexpr std::int32_t kWhiteMinimum = 2, kWhiteMaximum = 255;
constexpr std::int32_t kGap = 2;

// Channel 0 is the lowest byte: for 0xFF8040, channel 0 gives 0x40 and channel 1 gives 0x80.
std::int32_t channelOf(std::uint32_t colour, int channel) { return static_cast<std::int32_t>((colour >> (8 * channel)) & 0xFF); }

} // namespace

// In the order the dialog exchanges them: black red, green, blue, then white.
const std::array<EyedropperValuesModel::Box, 6>& EyedropperValuesModel::boxes() {
    // Other code relies on this order: black of a channel is at index channel, white at 3 +
    // channel, and Ok packs from 0 and 3.
    static const std::array<Box, 6> table{{
        {kBlackRedBox, false, 0},
        {kBlackGreenBox, false, 1},
        {kBlackBlueBox, false, 2},
        {kWhiteRedBox, true, 0},
        {kWhiteGreenBox, true, 1},
        {kWhiteBlueBox, true, 2},
    }};
    return table;
}

EyedropperValuesModel::EyedropperValuesModel(EyedropperTargets targets, bool colourFilm) : colourFilm_(colourFilm) {
    for (std::size_t i = 0; i < boxes().size(); ++i)
        values_[i] = channelOf(boxes()[i].white ? targets.white : targets.black, boxes()[i].channel);
    showBoxes();
}

std::vector<int> EyedropperValuesModel::HiddenControls() const {
    if (colourFilm_) return {};
    return {kBlackRedLabel, kBlackGreenLabel, kBlackBlueLabel, kWhiteRedLabel, kWhiteGreenLabel, kWhiteBlueLabel,
            kBlackRedBox,   kBlackBlueBox,    kWhiteRedBox,    kWhiteBlueBox};
}

void EyedropperValuesModel::SetBoxText(int controlId, std::string text) {
    for (std::size_t i = 0; i < boxes().size(); ++i)
        if (boxes()[i].id == controlId) texts_[i] = std::move(text);
}

const std::string& EyedropperValuesModel::BoxText(int controlId) const {
    static const std::string none;
    for (std::size_t i = 0; i < boxes().size(); ++i)
        if (boxes()[i].id == controlId) return texts_[i];
    return none;
}

// Stops at the first box that fails, with the earlier entries of values already overwritten, so
// callers pass a copy. Hidden boxes are read too.
std::optional<FieldError> EyedropperValuesModel::readBoxes(std::array<std::int32_t, 6>& values) const {
    for (std::size_t i = 0; i < boxes().size(); ++i) {
        const bool white = boxes()[i].white;
        const FieldRead read = ReadIntegerField(boxes()[i].id, texts_[i], white ? kWhiteMinimum : kBlackMinimum,
                                                white ? kWhiteMaximum : kBlackMaximum);
        if (read.error) return read.error;
        values[i] = read.value;
    }
    return std::nullopt;
}

std::optional<FieldError> EyedropperValuesModel::BoxLeft(int controlId, bool focusToCancel) {
    // Tested before any reading, so a half-typed number cannot hold up Cancel.
    if (cancelling_ || focusToCancel) return std::nullopt;
    std::array<std::int32_t, 6> values = values_;
    if (std::optional<FieldError> error = readBoxes(values)) return error;
    values_ = values;
    for (std::size_t i = 0; i < boxes().size(); ++i) {
        if (boxes()[i].id != controlId) continue;
        const auto channel = static_cast<std::size_t>(boxes()[i].channel);
        std::int32_t& black = values_[channel];
        std::int32_t& white = values_[3 + channel];
        if (boxes()[i].white) {
            // The box just left wins and the other level gives way: with black at 60, white typed
            // as 50 moves black to 48.
            if (white < black + kGap) black = white - kGap;
        } else if (black > white - kGap) {
            white = black + kGap;
        }
    }
    showBoxes();
    return std::nullopt;
}

EyedropperValuesModel::OkResult EyedropperValuesModel::Ok() {
    std::array<std::int32_t, 6> values = values_;
    // The targets returned with an error are just the defaults, so the caller has to look at the
    // error first.
    if (std::optional<FieldError> error = readBoxes(values)) return {error, {}};
    values_ = values;
    EyedropperTargets targets;
    if (colourFilm_) {
        auto pack = [&](std::size_t first) {
            return static_cast<std::uint32_t>(values_[first]) | static_cast<std::uint32_t>(values_[first + 1]) << 8 |
                   static_cast<std::uint32_t>(values_[first + 2]) << 16;
        };
        targets = {pack(0), pack(3)};
    } else {
        // The grey level in all three channels.
        targets = {static_cast<std::uint32_t>(values_[1]) * 65793u, static_cast<std::uint32_t>(values_[4]) * 65793u};
    }
    return {std::nullopt, targets};
}

void EyedropperValuesModel::showBoxes() {
    for (std::size_t i = 0; i < boxes().size(); ++i) texts_[i] = std::to_string(values_[i]);
}

} // namespace pexora::mainui
