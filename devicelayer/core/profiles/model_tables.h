// The per-model values that the device layer hands up: image sizes per film format and the
// extended information, for every profiled model (3, 8 and the USB model 9).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pexora/device_records.h"

namespace pexora::devicelayer {

struct SizeTriple {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t resolution = 0;
};

struct FormatSizes {
    std::uint32_t formats;   // the film format bits this row serves
    SizeTriple full, prescan, index, measure;
};

// Rows of a model, empty for a model without a profile.
std::span<const FormatSizes> ImageSizesOfModel(std::int32_t modelType);
const FormatSizes* FindFormatSizes(std::int32_t modelType, std::uint32_t format);
// 0 with the four sizes, or −1 with every size zero for a format the model does not know.
std::int32_t FillImageAbility(std::int32_t modelType, std::uint32_t format, ImageAbility* out);

struct ExtInfoRow {
    std::uint32_t geometryFormatMask;
    std::array<std::int8_t, 8> channelValueWords;   // uint16 words of the base data; −1: 0
    std::array<std::uint8_t, 6> stripFrameOrder;
    std::array<std::uint8_t, 4> slideFrameOrder;
    std::array<std::uint8_t, 6> modelFlags;
    std::array<double, 4> channelGains;
    std::int32_t bitDepthCode;
};

const ExtInfoRow* ExtInfoOfModel(std::int32_t modelType);
// Fills the record from the model's row and the head of its base data (little-endian words;
// words the block does not hold read as 0). False for a model without a row.
bool FillExtInfo(std::int32_t modelType, std::span<const std::uint8_t> baseData, ScannerExtInfo* out);

} // namespace pexora::devicelayer
