// The records the USB driver core scans and calibrates with: the window the caller asks for, the
// geometry the core derives from it, the calibration arrays and the scan buffers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pexora::devicelayer::usb {

inline constexpr std::size_t kCalibrationRowLength = 2820;
inline constexpr int kFocusSteps = 9;
// The nine reference passes in the order they run; entry k is focus step k.
inline constexpr std::int16_t kCalibrationFocusOrder[kFocusSteps] = {0, 50, 100, 150, 200, -50, -100, -150, -200};
// The focus step of a focus position in the order of the calibration passes above (0 for -25
// to 24, 1-4 upwards in steps of 50, 5-8 downwards; 0 beyond ±200). The USB scanner class numbers
// its infrared tables the other way round, from 200 down.
int CalibrationFocusStep(std::int16_t focus);
// The stage counter outside the nine passes.
inline constexpr std::int16_t kCalibrationIdle = 9;

// Window option bits.
namespace windowopt {
inline constexpr std::uint16_t Infrared = 0x1, FormA = 0x2, FormB = 0x4, NoHome = 0x8, Byte57Bit2 = 0x10,
                               DoubleInfrared = 0x20, Base2400 = 0x40, Byte65Bit7 = 0x80, Byte57Bit1 = 0x100,
                               WholeLines = 0x800, ResolutionsGiven = 0x1000, Flag40 = 0x4000, Extended = 0x8000;
} // namespace windowopt

// The window of one pass. Positions and sizes are in base units (1/300 inch, 1/2400 with
// Base2400). Fields beyond the basic record (exposureByte) count only with Extended.
struct ScanWindow {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    std::uint16_t pixels = 0, lines = 0;
    std::uint8_t imageType = 4;  // 0 line art, 1 halftone, 2 grey, 3 grey composition with three samples, 4 colour
    std::uint8_t direction = 0;  // 1 and 2 the reverse forms
    std::uint8_t bitsPerPixel = 24;
    std::int8_t contrast = 0, brightness = 0;
    std::uint8_t halftone = 0;
    std::uint8_t vendor[2] = {0, 0};
    std::uint8_t reverse = 0;
    std::uint16_t options = 0;
    std::uint16_t exposure[3] = {0, 0, 0};  // percent; 0 means 100
    std::uint16_t xResolution = 0, yResolution = 0;  // 0 means derived
    std::int16_t focus = 0;
    std::uint16_t multiLines = 0;   // lines of the multi-sample forms
    std::uint8_t sampleCount = 0;   // samples of the multi-sample forms
    std::uint8_t doubleCount = 0;   // count of DoubleInfrared
    std::int32_t shadingShift = 0;  // 1: shading starts 552 pixels further right
    std::int32_t lineCondition[2] = {0, 0};
    std::int32_t byte65Bit6 = 0;
    std::int32_t stepUp = 0;        // 1: resolution steps one higher
    std::int32_t stageShading = 0;  // 1: shading from the infrared-pass rows
    std::uint8_t exposureByte = 100;
};

// What the core derives from a window for reading and assembly.
struct ScanGeometry {
    std::uint8_t imageType = 0, bitsPerPixel = 0;
    std::uint32_t outPixels = 0, outBytesPerLine = 0, outLines = 0;
    std::uint32_t rawPixels = 0, rawBytesPerLine = 0, rawLines = 0, rawBytesPerChannelLine = 0;
    std::uint64_t rawBytesLeft = 0, outputBytesLeft = 0;
    std::uint32_t yStep = 0;
    std::uint8_t resampleMode = 0, resampleKind = 0;  // kind: 0 copy, 1 resample, 4 copy of a widened line
    std::uint32_t verticalStep = 0, unit = 1000000;
    std::uint32_t lineGap = 0, ringEntries = 0;
    bool wideSamples = false, greyAsColour = false, doubleInfrared = false, oneLinePerRead = false,
         mirrorLines = false, skipHomeOnStop = false, scanRunning = false, readFailed = false;
    std::uint8_t direction = 0, sampleCount = 1, doubleCount = 0;
    std::int16_t focus = 0;
};

// Calibration arrays: rows of 2820 entries, one row per channel (red, green, blue, infrared).
using CalibrationRow = std::array<std::uint16_t, kCalibrationRowLength>;
struct CalibrationData {
    std::array<CalibrationRow, 4> dark{}, white{}, darkAvg{}, whiteAvg{}, infraredPass{};
    std::array<CalibrationRow, kFocusSteps> infraredWhite{};
    std::vector<std::uint16_t> firstDark;  // interleaved dark line of pass 0, kept until pass 8
};

} // namespace pexora::devicelayer::usb
