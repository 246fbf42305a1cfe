// The levels panel without its window: one channel's input black, grey (gamma) and white, and
// output black and white, shown on two level sliders and five edit fields, edited in the
// parent's four LevelsSetting records. Every change is told to the parent: 1025 before a
// channel switch or refresh, 1027 while a slider handle is dragged, 1026 when a value is set.
// The Qt view forwards slider moves, edit texts and confirmations (focus leaving, Enter) and
// shows what the model holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/correction/correct_param.h"
#include "app/main/models/dialog_fields.h"
#include "app/qt/level_slider/level_slider_values.h"
#include "app/qt/ui_models/control_notice.h"

namespace pexora::mainui {

enum LevelsPanelControl : int {
    kLevelsChannelGroup = 2017,
    kLevelsHistogram = 2143,
    kLevelsInWhiteEdit = 2154,
    kLevelsGammaEdit = 2155,
    kLevelsInBlackEdit = 2156,
    kLevelsInputSlider = 2189,
    kLevelsOutputSlider = 2190,
    kLevelsOutWhiteEdit = 2222,
    kLevelsOutBlackEdit = 2223,
    kLevelsGradientPlace = 2228,
};

enum LevelsPanelNotice : int { kLevelsBeforeChange = 1025, kLevelsValueSet = 1026, kLevelsDragging = 1027 };

inline constexpr int kLevelsGammaMaxChars = 5;

using LevelsRecords = std::array<core::LevelsSetting, 4>;
using HistogramCounts = std::array<std::int32_t, 256>;

class LevelsPanelModel {
public:
    // languageCode: the program's string 27; the green channel is labelled "V" under "FR".
    explicit LevelsPanelModel(std::string languageCode, ui::ControlNoticeSink* sink = nullptr);

    // The parent's records and the channel's histogram counts (both stay the parent's); shows
    // the data.
    void SetData(LevelsRecords* levels, const HistogramCounts* bins);
    void SetChannel(int channel);  // 0 red, 1 green, 2 blue, 3 master; others are ignored
    int Channel() const { return channel_; }
    void Refresh();
    void UpdateFromData();

    // The grey handle's place for a gamma (x 100) between the input black and white, and back:
    // the middle is gamma 1.00, the white handle 0.00, the black handle 4.00.
    std::int32_t GammaToMid(std::int32_t gamma) const;
    std::int32_t MidToGamma(std::int32_t mid) const;

    // A slider handle dragged to a value (0 low/black, 1 middle/grey, 2 high/white), and the
    // drag's end.
    void InputSliderDragged(int handle, std::int32_t value);
    void OutputSliderDragged(int handle, std::int32_t value);
    void SliderReleased();
    const qt::LevelSliderValues& InputSlider() const { return input_; }
    const qt::LevelSliderValues& OutputSlider() const { return output_; }

    // The edit fields as the user typed them; ConfirmEdit runs the field's confirmation (its
    // focus left, or Enter) after checking every field, and reports the first bad one.
    void SetEditText(int controlId, std::string text);
    const std::string& EditText(int controlId) const;
    std::optional<FieldError> ConfirmEdit(int controlId);
    // Every field checked as ConfirmEdit checks them, nothing taken over (the window around the
    // panel closes only when they read).
    std::optional<FieldError> CheckEdits() const;

    // The channel's name, its colour (red | green << 8 | blue << 16) for the label and the
    // histogram, and its gradient bitmap.
    const std::string& Label() const { return label_; }
    std::uint32_t ChannelColour() const;
    int GradientBitmapId() const;
    const HistogramCounts* Bins() const { return bins_; }

private:
    struct Fields {
        std::int32_t inWhite = 255, inBlack = 0, outWhite = 255, outBlack = 0;
        std::string gammaText = "1.00";
    };
    core::LevelsSetting* current() const;
    std::optional<FieldError> readFields(Fields& fields) const;
    void showFields();
    void notify(int code) const;

    std::string languageCode_;
    ui::ControlNoticeSink* sink_ = nullptr;
    LevelsRecords* levels_ = nullptr;
    const HistogramCounts* bins_ = nullptr;
    int channel_ = core::kMaster;
    std::string label_ = "RGB";
    Fields fields_;
    std::array<std::string, 5> texts_;  // in the order of editOrder
    qt::LevelSliderValues input_;
    qt::LevelSliderValues output_;
};

// The gamma as the panel shows it: gamma / 100 with two decimals.
std::string FormatGamma(std::int32_t gamma);

} // namespace pexora::mainui
