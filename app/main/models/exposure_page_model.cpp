/*
 * Keeps four exposure values, the film kind and the box texts in step. Load, SetFilm, slider
 * moves, TakeBoxes and Reset all end in refresh, which zeroes the colour channels on other than
 * colour film and rewrites every box text from the values. Typed text goes the other way:
 * SetBoxText only stores it, and it becomes a value when TakeBoxes runs, so a slider move or film
 * change in between discards it. Control ids are turned into channels by one table.
 */
#include "app/main/models/exposure_page_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/core/text/string_table.h"
#include "app/core/util/text_utils.h"

namespace pexora::mainui {

namespace {

struct ChannelControls {
    int slider, box, label;  // label -1: the master's label is not one to disable
};
// By ExposurePageModel::Channel.
constexpr std::array<ChannelControls, 4> kChannels{{
    {kExposureMasterSlider, kExposureMasterBox, -1},
    {kExposureRedSlider, kExposureRedBox, kExposureRedLabel},
    {kExposureGreenSlider, kExposureGreenBox, kExposureGreenLabel},
    {kExposureBlueSlider, kExposureBlueBox, kExposureBlueLabel},
}};

// The channel a slider, box or label belongs to, or -1 for another control. Callers that accept
// only one kind of control compare the id with the table entry again.
int channelOf(int controlId) {
    for (std::size_t c = 0; c < kChannels.size(); ++c)
        if (kChannels[c].slider == controlId || kChannels[c].box == controlId || kChannels[c].label == controlId)
            return static_cast<int>(c);
    return -1;
}

// The leading decimal number of a text after blanks, as the C library reads it but in no
// locale's way; 0 when there is none or it is not finite ("nan" is no number to shift by).
double readDecimal(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // std::from_chars accepts a minus sign but neither a plus sign nor leading blanks, so both are
    // removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

} // namespace

void ExposurePageModel::Load(const core::CExposureAdjust& exposure, bool colourFilm, core::FilmFormatCode format) {
    // Set before SetFilm, whose refresh drops the colour values when the film has none. They are
    // taken unclamped; SliderPosition does its own clamping.
    values_ = {exposure.master, exposure.red, exposure.green, exposure.blue};
    SetFilm(colourFilm, format);
}

void ExposurePageModel::SetFilm(bool colourFilm, core::FilmFormatCode format) {
    colourFilm_ = colourFilm;
    format_ = format;
    refresh();
}

bool ExposurePageModel::SliderMoved(int sliderId, int position, bool endOfScroll) {
    const int channel = channelOf(sliderId);
    // A box or label id also finds a channel, hence the second comparison with the slider's own
    // id.
    if (endOfScroll || channel < 0 || kChannels[channel].slider != sliderId) return false;
    if (channel != kMaster && !colourFilm_) return false;
    // Tenths divided, not multiplied, so a slider value equals the same value typed in a box.
    values_[channel] = ClampPosition(position) / 10.0;
    refresh();
    return true;
}

int ExposurePageModel::ClampPosition(int position) {
    return std::clamp(position, kExposureSliderMinimum, kExposureSliderMaximum);
}

void ExposurePageModel::SetBoxText(int boxId, std::string text) {
    const int channel = channelOf(boxId);
    if (channel >= 0 && kChannels[channel].box == boxId) texts_[channel] = std::move(text);
}

void ExposurePageModel::TakeBoxes() {
    // All four boxes are read, so text typed in several of them is taken together; refresh then
    // shows the values really kept.
    for (std::size_t c = 0; c < values_.size(); ++c) values_[c] = core::ClampExposureValue(readDecimal(texts_[c]));
    refresh();
}

void ExposurePageModel::Reset() {
    values_ = {};
    refresh();
}

core::CExposureAdjust ExposurePageModel::Exposure(bool keepCache) const {
    core::CExposureAdjust exposure;
    exposure.master = values_[kMaster];
    exposure.red = values_[kRed];
    exposure.green = values_[kGreen];
    exposure.blue = values_[kBlue];
    exposure.flag1 = 0;
    exposure.flag2 = keepCache ? 1 : 0;
    return exposure;
}

const std::string& ExposurePageModel::BoxText(int boxId) const {
    // Static because a reference is returned: it must outlive the call.
    static const std::string none;
    const int channel = channelOf(boxId);
    return channel >= 0 && kChannels[channel].box == boxId ? texts_[channel] : none;
}

int ExposurePageModel::SliderPosition(int sliderId) const {
    const int channel = channelOf(sliderId);
    if (channel < 0) return 0;
    // Tenths toward zero; a stored value that is a tenth stays on its tick.
    return ClampPosition(static_cast<int>(std::lround(core::ClampExposureValue(values_[channel]) * 10.0)));
}

bool ExposurePageModel::ControlEnabled(int controlId) const {
    if (controlId == kExposureSimulate) return format_ == core::film::k35mm || format_ == core::film::kAps;
    const int channel = channelOf(controlId);
    // Master is channel 0 and an unknown control is -1, so both pass the first test; only red,
    // green and blue depend on the film.
    return channel <= kMaster || colourFilm_;
}

void ExposurePageModel::refresh() {
    if (!colourFilm_) values_[kRed] = values_[kGreen] = values_[kBlue] = 0;
    for (std::size_t c = 0; c < values_.size(); ++c) texts_[c] = core::FormatDecimal(values_[c]);
}

std::string ExposureReadout(const core::StringTable& strings, ReadoutPixel raw, ReadoutPixel shown, bool cmy) {
    // For example, level 128 in percent is 127 * 100 / 255 = 49. The numbers below go in pairs,
    // raw then shown, for each colour, and the loaded format string has to take them in that
    // order.
    const auto show = [cmy](std::uint8_t v) { return cmy ? (255 - v) * 100 / 255 : std::int32_t{v}; };
    const std::int32_t numbers[] = {show(raw.red),  show(shown.red),  show(raw.green),
                                    show(shown.green), show(raw.blue), show(shown.blue)};
    return core::FormatNumbers(strings.Load(cmy ? kReadoutCmy : kReadoutRgb), numbers);
}

std::string EmptyExposureReadout(const core::StringTable& strings) { return strings.Load(kReadoutEmpty); }

} // namespace pexora::mainui
