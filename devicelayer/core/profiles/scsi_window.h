// The SET WINDOW parameter list of the SCSI models: an 8-byte header and one window descriptor
// whose vendor area differs per model. Fields are kept natively and packed big-endian at the end.
#pragma once

#include <array>
#include <cstdint>

#include "devicelayer/core/profiles/model_profile.h"

namespace pexora::devicelayer {

// Image composition codes.
inline constexpr std::uint8_t kCompositionColour = 255;
inline constexpr std::uint8_t kCompositionSingle = 250;
// Bit ordering of a pass that runs backwards.
inline constexpr std::uint16_t kBitOrderingBackwards = 0x8000;

struct WindowHeader {
    std::uint16_t descriptorLength = 0;
    std::int64_t upperLeftX = 0;
    std::int64_t upperLeftY = 0;
    std::int64_t width = 0;
    std::int64_t length = 0;
    std::uint8_t brightness = 0;
    std::uint8_t threshold = 0;
    std::uint8_t contrast = 128;
    std::uint8_t composition = 0;
    std::uint8_t bitsPerPixel = 8;
    std::uint16_t bitOrdering = 0;
    std::int16_t focusPosition = 0;
    std::uint8_t ratioWhole = 0;
    std::uint8_t ratioFraction = 0;
    std::uint8_t averagingStep = 0;
    std::uint8_t byte53 = 0;
};

// Vendor area of model 3 (bytes 54-85).
struct BrindleVendorArea {
    std::array<std::uint8_t, 3> level{48, 48, 48};
    std::uint8_t fixed57 = 255;
    std::uint8_t modeFlags = 100;
    std::uint8_t speedCode = 255;
    std::array<std::uint16_t, 3> speedWords{0xFFFF, 0xFFFF, 0xFFFF};
    std::uint16_t linePeriod = 0;
    std::array<std::uint16_t, 3> exposure{};
    std::uint16_t word74 = 0;
    std::uint8_t samplingCode = 0;
    std::array<std::uint8_t, 3> offsetA{0, 0, 0};
    std::array<std::uint8_t, 3> gainB{128, 128, 128};
    std::array<std::uint8_t, 3> offsetC{0, 0, 0};
};

// Vendor area of model 8 (bytes 54-99).
struct BrindleProVendorArea {
    std::array<std::uint8_t, 3> fixed54{255, 255, 255};
    std::uint8_t sampleCount = 0;
    std::array<std::uint16_t, 3> words58{0xFFFF, 0xFFFF, 0xFFFF};
    std::uint8_t modeFlags = 0x70;
    std::uint8_t settle = 255;
    std::uint16_t acceleration = 0;
    std::uint16_t speed = 0;
    std::uint16_t speedMode = 0;
    std::uint16_t largestExposure = 0;
    std::uint16_t infraredPlus = 0;
    std::array<std::uint16_t, 3> exposure{};
    std::uint16_t infraredExposure = 0;
    std::uint16_t word84 = 0;
    std::array<std::uint8_t, 2> samplingCode{};
    std::array<std::uint8_t, 4> bytes88{0, 0, 0, 0};
    std::array<std::uint8_t, 4> bytes92{128, 128, 128, 128};
    std::array<std::uint8_t, 4> bytes96{0, 0, 0, 0};
};

// Packing sets bit 0 of the sampling code, as the device expects.
WindowData PackWindow(const WindowHeader& header, const BrindleVendorArea& vendor);
WindowData PackWindow(const WindowHeader& header, const BrindleProVendorArea& vendor);

} // namespace pexora::devicelayer
