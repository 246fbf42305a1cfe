/*
 * Edits the levels of one channel at a time, directly in records the caller owns, through two
 * sliders and five edit fields. Each change passes through a slider object, and what that reports
 * back is stored in the record and in fields_, from which showFields rewrites the texts. The grey
 * handle's place is not stored: it is worked out from gamma and the input black and white, so
 * those must be in the record first. Listeners hear of changes through notify.
 */
#include "app/main/models/levels_panel_model.h"

#include <charconv>
#include <cmath>

namespace pexora::mainui {
namespace {

struct ChannelLook {
    const char* label;
    std::uint32_t colour;
    int gradientBitmap;
};

constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

// Indexed by channel_, so the combined channel comes last, at 3.
constexpr std::array<ChannelLook, 4> kChannelLooks{{
    {"R", rgb(192, 0, 0), 1024},
    {"G", rgb(0, 192, 0), 1011},
    {"B", rgb(0, 0, 192), 1001},
    {"RGB", rgb(0, 0, 0), 1009},
}};

// The edit fields in the order they are exchanged, with their ranges.
struct EditField {
    int id;
    std::int32_t minimum, maximum;
};
// The position here is also the index into texts_, and the first four must match the pointer list
// in readFields. The ranges allow for the slider gaps: 2 between the input levels, 1 between the
// output levels.
constexpr std::array<EditField, 5> kEditOrder{{
    {kLevelsInWhiteEdit, 2, 255},
    {kLevelsInBlackEdit, 0, 253},
    {kLevelsOutWhiteEdit, 1, 255},
    {kLevelsOutBlackEdit, 0, 254},
    {kLevelsGammaEdit, 0, 0},  // text of at most five characters
}};

// Gives the table's size for an unknown id, which SetEditText and EditText take as not found.
std::size_t editIndex(int id) {
    for (std::size_t i = 0; i < kEditOrder.size(); ++i)
        if (kEditOrder[i].id == id) return i;
    return kEditOrder.size();
}

// What the typed gamma text is worth, as the C library reads a number's leading part: blanks,
// a sign, digits with a decimal point; anything else ends it, and no number is 0. Read in the
// C locale's form whatever the user's locale is.
double leadingNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    // The fixed format leaves exponents unread, so "1e2" counts as 1.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc{} || !std::isfinite(value)) return 0;
    return negative ? -value : value;
}

} // namespace

// Gamma is kept in hundredths: 145 gives "1.45". std::to_chars ignores the locale, so the
// separator is a point, the form leadingNumber reads.
std::string FormatGamma(std::int32_t gamma) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), gamma * 0.01, std::chars_format::fixed, 2);
    return std::string(buffer.data(), result.ptr);
}

LevelsPanelModel::LevelsPanelModel(std::string languageCode, ui::ControlNoticeSink* sink)
    : languageCode_(std::move(languageCode)), sink_(sink) {
    input_.SetGap(2);
    input_.SetRange(0, 255, 0, 255, 128);
    output_.SetGap(1);
    output_.SetRange(0, 255, 0, 255, 128);
    showFields();
}

// Points into the caller's records, so writing through it changes them at once, and they must
// outlive their use here. Null until SetData has supplied some.
core::LevelsSetting* LevelsPanelModel::current() const {
    return levels_ ? &(*levels_)[static_cast<std::size_t>(channel_)] : nullptr;
}

void LevelsPanelModel::notify(int code) const {
    if (sink_) sink_->OnControlNotice({code, 0, {}});
}

void LevelsPanelModel::SetData(LevelsRecords* levels, const HistogramCounts* bins) {
    levels_ = levels;
    bins_ = bins;
    UpdateFromData();
}

void LevelsPanelModel::SetChannel(int channel) {
    if (channel < 0 || channel > 3) return;
    // Sent before channel_ changes, so a listener still finds the old channel. The handles and
    // fields also keep the old channel's values until UpdateFromData runs.
    notify(kLevelsBeforeChange);
    channel_ = channel;
    label_ = kChannelLooks[static_cast<std::size_t>(channel)].label;
    if (channel == core::kGreen && languageCode_ == "FR") label_ = "V";
}

std::uint32_t LevelsPanelModel::ChannelColour() const { return kChannelLooks[static_cast<std::size_t>(channel_)].colour; }

int LevelsPanelModel::GradientBitmapId() const { return kChannelLooks[static_cast<std::size_t>(channel_)].gradientBitmap; }

void LevelsPanelModel::Refresh() {
    notify(kLevelsBeforeChange);
    UpdateFromData();
}

void LevelsPanelModel::UpdateFromData() {
    const core::LevelsSetting* l = current();
    if (!l) return;
    input_.SetRange(0, 255, l->inputBlack, l->inputWhite, GammaToMid(l->gamma));
    // The output side has no gamma, so its middle handle is simply passed back unchanged.
    output_.SetRange(0, 255, l->outputBlack, l->outputWhite, output_.Middle());
    fields_.inBlack = l->inputBlack;
    fields_.inWhite = l->inputWhite;
    fields_.outBlack = l->outputBlack;
    fields_.outWhite = l->outputWhite;
    fields_.gammaText = FormatGamma(l->gamma);
    showFields();
}

std::int32_t LevelsPanelModel::GammaToMid(std::int32_t gamma) const {
    const core::LevelsSetting* l = current();
    if (!l) return 0;
    // A negative gamma (only a damaged record carries one) has no square root: it is the white
    // handle's place, as gamma 0.
    const double g = gamma < 0 ? 0.0 : gamma / 100.0;
    // Gamma 1.00 lies halfway between black and white, 0 on white and 4.00 on black. With levels 0
    // and 255, gamma 100 gives 255 - 127.5, cut to 127.
    return static_cast<std::int32_t>(l->inputWhite - std::sqrt(g) * (l->inputWhite - l->inputBlack) * 0.5);
}

// The inverse of GammaToMid: the distance from white, in half spans, squared. With levels 0 and
// 255, place 127 gives (128 / 127.5)² * 100, cut to 100. A handle beyond white counts as gamma 0.
std::int32_t LevelsPanelModel::MidToGamma(std::int32_t mid) const {
    const core::LevelsSetting* l = current();
    if (!l) return 100;
    const double x = l->inputWhite - mid;
    if (x < 0) return 0;
    const double half = (l->inputWhite - l->inputBlack) * 0.5;
    // Black on white (a damaged record): no span to place the grey handle in; the gamma stays.
    if (half <= 0) return l->gamma;
    const double ratio = x / half;
    return static_cast<std::int32_t>(ratio * ratio * 100);
}

void LevelsPanelModel::InputSliderDragged(int handle, std::int32_t value) {
    core::LevelsSetting* l = current();
    if (!l) return;
    input_.SetHandle(handle, value);
    if (handle == qt::kHandleLow || handle == qt::kHandleHigh) {
        // The black and white handles keep the gamma: the grey one moves with them.
        if (handle == qt::kHandleLow) l->inputBlack = fields_.inBlack = input_.Low();
        else l->inputWhite = fields_.inWhite = input_.High();
        input_.SetMiddle(GammaToMid(l->gamma));
    } else if (handle == qt::kHandleMiddle) {
        l->gamma = MidToGamma(input_.Middle());
        fields_.gammaText = FormatGamma(l->gamma);
    }
    showFields();
    notify(kLevelsDragging);
}

void LevelsPanelModel::OutputSliderDragged(int handle, std::int32_t value) {
    core::LevelsSetting* l = current();
    if (!l) return;
    output_.SetHandle(handle, value);
    if (handle == qt::kHandleLow) l->outputBlack = fields_.outBlack = output_.Low();
    else if (handle == qt::kHandleHigh) l->outputWhite = fields_.outWhite = output_.High();
    showFields();
    notify(kLevelsDragging);
}

// The drag calls have already stored the values; this only announces that they are final.
void LevelsPanelModel::SliderReleased() { notify(kLevelsValueSet); }

void LevelsPanelModel::SetEditText(int controlId, std::string text) {
    const std::size_t i = editIndex(controlId);
    if (i < texts_.size()) texts_[i] = std::move(text);
}

const std::string& LevelsPanelModel::EditText(int controlId) const {
    static const std::string none;
    const std::size_t i = editIndex(controlId);
    return i < texts_.size() ? texts_[i] : none;
}

// Stops at the first bad field, possibly with fields partly filled, so callers pass a copy. Gamma
// is checked for length only, since any text has a value in leadingNumber.
std::optional<FieldError> LevelsPanelModel::readFields(Fields& fields) const {
    std::array<std::int32_t*, 4> numbers{&fields.inWhite, &fields.inBlack, &fields.outWhite, &fields.outBlack};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const FieldRead read = ReadIntegerField(kEditOrder[i].id, texts_[i], kEditOrder[i].minimum, kEditOrder[i].maximum);
        if (read.error) return read.error;
        *numbers[i] = read.value;
    }
    const std::string& gamma = texts_[editIndex(kLevelsGammaEdit)];
    if (gamma.size() > kLevelsGammaMaxChars)
        return FieldError{kLevelsGammaEdit, FieldError::TooLong, 0, kLevelsGammaMaxChars};
    fields.gammaText = gamma;
    return std::nullopt;
}

std::optional<FieldError> LevelsPanelModel::CheckEdits() const {
    // Read into a copy that is thrown away: this tells whether the fields are valid and stores
    // nothing.
    Fields read = fields_;
    return readFields(read);
}

std::optional<FieldError> LevelsPanelModel::ConfirmEdit(int controlId) {
    Fields read = fields_;
    // All fields must read, not just the confirmed one. Their values then go to fields_, but only
    // the confirmed field reaches the record.
    if (std::optional<FieldError> error = readFields(read)) return error;
    fields_ = read;
    core::LevelsSetting* l = current();
    if (!l) return std::nullopt;
    switch (controlId) {
    case kLevelsInBlackEdit:
        input_.SetLow(fields_.inBlack);
        l->inputBlack = fields_.inBlack = input_.Low();
        input_.SetMiddle(GammaToMid(l->gamma));
        break;
    case kLevelsInWhiteEdit:
        input_.SetHigh(fields_.inWhite);
        l->inputWhite = fields_.inWhite = input_.High();
        input_.SetMiddle(GammaToMid(l->gamma));
        break;
    case kLevelsGammaEdit: {
        // The typed gamma is rounded to what a handle position gives.
        const double typed = leadingNumber(fields_.gammaText) * 100;
        // Negative input counts as 0. Five characters reach 99999 at most, so the product fits in
        // 32 bits.
        const std::int32_t gamma = typed < 0 ? 0 : static_cast<std::int32_t>(typed);
        input_.SetMiddle(GammaToMid(gamma));
        // Going through a whole handle position can shift the number: with levels 0 and 255,
        // "1.50" puts the handle at 98, which reads back as 1.51.
        l->gamma = MidToGamma(input_.Middle());
        fields_.gammaText = FormatGamma(l->gamma);
        break;
    }
    case kLevelsOutBlackEdit:
        output_.SetLow(fields_.outBlack);
        l->outputBlack = fields_.outBlack = output_.Low();
        break;
    case kLevelsOutWhiteEdit:
        output_.SetHigh(fields_.outWhite);
        l->outputWhite = fields_.outWhite = output_.High();
        break;
    // An id that is no edit field stores nothing in the record and sends no notice.
    default: return std::nullopt;
    }
    showFields();
    notify(kLevelsValueSet);
    return std::nullopt;
}

// Replaces all five texts, including anything typed but not yet read into fields_.
void LevelsPanelModel::showFields() {
    texts_[editIndex(kLevelsInWhiteEdit)] = std::to_string(fields_.inWhite);
    texts_[editIndex(kLevelsInBlackEdit)] = std::to_string(fields_.inBlack);
    texts_[editIndex(kLevelsOutWhiteEdit)] = std::to_string(fields_.outWhite);
    texts_[editIndex(kLevelsOutBlackEdit)] = std::to_string(fields_.outBlack);
    texts_[editIndex(kLevelsGammaEdit)] = fields_.gammaText;
}

} // namespace pexora::mainui
