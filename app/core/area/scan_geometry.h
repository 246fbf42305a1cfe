// The scan geometry calculator: keeps the size fields of a scan area consistent after one edit,
// holds every value inside the scanner's limits and reports whether something was held. Pure
// functions on the record; every float-to-integer conversion truncates toward zero.
#pragma once

#include <cstdint>
#include <optional>

#include "app/core/area/scan_area.h"

namespace pexora::core {

struct ScanLimits {
    std::uint16_t maxResolution = 0;   // M
    std::uint32_t maxPixelsX = 0;      // PX, along x at M
    std::uint32_t maxPixelsY = 0;      // PY
    std::uint8_t minRatio = 1;
    std::uint8_t maxRatio = 0;         // Rmax
};

// The native preview of a frame: lengths paired with x and y, and its resolution.
struct NativePreview {
    std::int32_t xLength = 0, yLength = 0, resolution = 0;
};

// Status of a calculation: 0 nothing held, 1 cut to a maximum (or the frame), -1 raised to a minimum.
inline constexpr std::int16_t kGeoHeld = 0;

// The limits of the record's model type and format bit, PX and PY narrowed to a non-native
// preview; nothing for a format the model has no row for.
std::optional<ScanLimits> GetScanLimits(const ScanGeometry& record);
std::optional<NativePreview> GetNativePreview(std::int32_t modelType, std::int32_t filmFormatBit, bool smallPreview);

double SubsampleRatio(double inputRes, double maxRes, double minRatio, double maxRatio);
double GuiResolutionValue(std::uint16_t resolution);
double GuiLengthValue(std::uint16_t length);
double UnitFactor(std::int16_t unit);
void UpdateDataSize(ScanGeometry& record);

std::int16_t CalcScanGeometry(ScanGeometry& record);
void RescaleTrimming(ScanGeometry& record);

struct ScanPosition {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const ScanPosition&, const ScanPosition&) = default;
};
struct FramePositionInput {
    std::int32_t modelType = 0, filmFormatBit = 0, guiResolution = 0, inputRes = 0;
    std::int32_t cropX = 0, cropY = 0;   // origin of a cropped preview
    std::int32_t trimTop = 0, trimLeft = 0;
    std::uint32_t xLength = 0, yLength = 0;
};
// Where the trimmed area starts on the film, scanner pixels at the input resolution.
ScanPosition CalcScanPosition(const FramePositionInput& in);

struct ZoomInput {
    std::int32_t modelType = 0, filmFormatBit = 0, guiResolution = 0;
    std::int32_t trimmingSizeW = 0, trimmingSizeH = 0, trimLeft = 0, trimTop = 0;
    std::int32_t cropX = 0, cropY = 0;
    bool smallPreview = false;
};
struct ZoomGeometry {
    ScanPosition position;
    std::uint32_t xLength = 0, yLength = 0;
    std::int32_t resolution = 0;
    friend bool operator==(const ZoomGeometry&, const ZoomGeometry&) = default;
};
// The scan window of a zoom or focus preview of the trimmed area.
ZoomGeometry CalcZoomGeometry(const ZoomInput& in);

} // namespace pexora::core
