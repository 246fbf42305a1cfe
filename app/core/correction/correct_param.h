// The complete image correction of one frame: levels, tone curves with the tables built from
// them, colour balance with contrast and brightness, hue/saturation/lightness, unsharp mask and
// selective colour. Its 10,484-byte little-endian image is the content of correction jobs and is
// embedded in the scan-info caches and the custom-wizard settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bytes.h"

namespace pexora::core {

class CoreContext;

// Channel index of every per-channel array.
enum ToneChannelIndex { kRed = 0, kGreen = 1, kBlue = 2, kMaster = 3 };

struct LevelsSetting {
    std::int32_t inputBlack = 0, inputWhite = 255, outputBlack = 0, outputWhite = 255;
    std::int32_t gamma = 100;  // x 100
    friend bool operator==(const LevelsSetting&, const LevelsSetting&) = default;
};

// Four channels of 256 levels: red, green, blue, master.
using ToneTable = std::array<std::array<std::int32_t, 256>, 4>;

// A tone curve: a point count and 128 points, each x in the low and y in the high 16 bits.
struct CurveSetting {
    std::int32_t count = 2;
    std::array<std::uint32_t, 128> points{0u, 255u | (255u << 16)};
    friend bool operator==(const CurveSetting&, const CurveSetting&) = default;
};

constexpr std::uint32_t CurvePoint(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint32_t>(x) & 0xFFFF) | (static_cast<std::uint32_t>(y) << 16);
}

// Adjustment in percent of cyan, magenta, yellow and black for one colour range.
struct SelectiveInks {
    std::int32_t cyan = 0, magenta = 0, yellow = 0, black = 0;
    friend bool operator==(const SelectiveInks&, const SelectiveInks&) = default;
};

// The colour ranges of selective colour, in stored order.
enum SelectiveRange { kRangeRed, kRangeGreen, kRangeBlue, kRangeCyan, kRangeMagenta, kRangeYellow };

inline constexpr std::size_t kCorrectParamBytes = 10484;
inline constexpr std::int32_t kDefaultUsmRadius = 10;
inline constexpr std::int32_t kDefaultUsmShadow = 16;

class CCorrectParam {
public:
    // Identity tables and default levels; the unsharp-mask threshold is the model's (2 for every
    // model) unless a context gives it.
    CCorrectParam() { SetDefaults(); }
    explicit CCorrectParam(const CoreContext& context);
    CCorrectParam(const CCorrectParam&) = default;
    CCorrectParam& operator=(const CCorrectParam&) = default;
    virtual ~CCorrectParam() = default;
    void Assign(const CCorrectParam& other) { *this = other; }
    friend bool operator==(const CCorrectParam&, const CCorrectParam&) = default;

    void SetDefaults(std::int32_t usmThresholdDefault = 2);
    void ResetAll();
    // Only what a monochrome film must not carry: balance, the colour channels' levels, tables
    // and curves, hue, saturation and lightness.
    void ResetTone();
    // Limits every value to what the engine and the palettes can take; a curve the tone-curve
    // control cannot draw a spline through (fewer than two points, x not strictly increasing,
    // a point outside 0..255) goes back to the straight line.
    void Clamp();

    void Write(bytes::Writer& out) const;
    std::vector<std::uint8_t> ToBytes() const;
    // Reads a whole image into the record, then Clamp; false (the record unchanged) when the
    // data is shorter than an image.
    bool Read(std::span<const std::uint8_t> data);

    std::array<LevelsSetting, 4> levels{};
    ToneTable toneTable{};
    ToneTable curveTable{};
    std::array<CurveSetting, 4> curves{};
    std::int32_t balanceRed = 0, balanceGreen = 0, balanceBlue = 0;
    std::int32_t contrast = 0, brightness = 0;
    std::int32_t hue = 0, saturation = 0, lightness = 0;
    std::int32_t reserved = 0;
    std::int32_t usmAmount = 0, usmRadius = kDefaultUsmRadius, usmThreshold = 2, usmShadow = kDefaultUsmShadow;
    std::array<SelectiveInks, 6> selectiveColor{};
};

} // namespace pexora::core
