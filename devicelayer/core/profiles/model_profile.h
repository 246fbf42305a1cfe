// A model profile holds everything that differs between the scanner models of one driver class:
// film formats and image sizes, buffer sizes, calibration geometry, mechanical frame positions
// and the builder of the device window (the SET WINDOW data).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "devicelayer/core/ratio_code.h"
#include "pexora/device_records.h"

namespace pexora::devicelayer {

// Sizes of the line blocks 0-6 and of each work block of a scanner object.
struct BufferSizes {
    std::array<std::int32_t, 7> lineBlocks{};
    std::int32_t workBlock = 0;
};

// Geometry of the calibration reference rows.
struct ReferenceGeometry {
    std::uint8_t bytesPerSample = 0;
    std::int32_t pixels35 = 0;
    std::int32_t pixelsMedium = 0;
};

// Where the colour lines of a device line lie and how many lines each lags behind.
struct ChannelLayout {
    std::array<std::uint8_t, 4> order{};
    std::array<std::uint8_t, 4> delay{};
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The packed SET WINDOW parameter list (big-endian), as it goes to the device.
using WindowData = std::vector<std::uint8_t>;

// The infrared correction of a pass: four rows (red, green, blue, infrared) of `length` factors
// each, every row in its own quarter of the rows buffer, and the crosstalk of red into the
// infrared channel.
struct InfraredRows {
    double crosstalk = 0.0;
    std::uint32_t length = 0;
};

// What every model profile answers, whichever driver class uses it: the film formats, the image
// sizes and the model folder that the shared scanner operations read.
class ScannerProfile {
public:
    virtual ~ScannerProfile() = default;

    virtual std::uint32_t GetFilmFormats() const = 0;
    // 0, or −1 with every size zero for a format the model does not know.
    virtual std::int32_t GetImageAbility(std::uint32_t format, ImageAbility* out) const = 0;
    virtual std::string_view GetModelFolder() const = 0;
};

class ModelProfile : public ScannerProfile {
public:
    virtual BufferSizes GetBufferSizes() const = 0;
    virtual std::int16_t FramePosition(std::int32_t frame, HolderKind holder) const = 0;
    virtual std::int32_t ReservedValue() const { return 2; }
    virtual std::uint8_t GetChannelCount() const = 0;
    virtual ReferenceGeometry GetReferenceGeometry() const = 0;
    // READ data-type codes of the calibration reads; 0x99 marks an unused entry.
    virtual std::array<std::uint8_t, 7> GetReferenceDataTypes() const = 0;
    virtual std::array<std::int16_t, 5> GetReferenceQualifiers() const = 0;
    // Direction of a pass (0 forward, 1 backward) and the position state after it; the state
    // (0-4) is kept by the scanner between passes.
    virtual std::int32_t ScanDirection(const BaseScanParams& p, HolderKind holder, std::int32_t state) const = 0;
    virtual std::int32_t NextPositionState(const BaseScanParams& p, HolderKind holder, std::int32_t state) const = 0;
    // Fills the layout for the scan kinds the model knows; leaves it untouched otherwise.
    virtual void GetChannelLayout(const BaseScanParams& p, std::int32_t direction, ChannelLayout& layout) const = 0;
    // Origin of a frame in device units. Coordinates the model does not define stay as given;
    // −1 for a format the model does not know.
    virtual std::int32_t GetFrameOrigin(std::uint32_t format, std::int32_t filmType, std::int32_t frame,
                                        HolderKind holder, Point& origin) const = 0;
    virtual std::uint8_t GetLineGap(const BaseScanParams& p) const = 0;
    virtual std::uint16_t GetReadMask(const BaseScanParams& p, std::int32_t state) const = 0;
    virtual Point GetWindowOrigin(std::uint32_t format, const RatioRecord& ratio, const BaseScanParams& p) const = 0;
    // The SET WINDOW data of a pass; exposureOut receives the exposure left to the software per
    // colour channel. nullopt for a window the device cannot scan (unknown format, empty window,
    // a resolution above the optical one).
    virtual std::optional<WindowData> BuildWindow(const BaseScanParams& p, HolderKind holder, std::int32_t direction,
                                                  std::array<double, 3>& exposureOut,
                                                  std::span<const std::uint8_t> baseData, bool reference) = 0;
    virtual std::int16_t GetWindowLength() const = 0;
    virtual bool LinesFollowDirection() const = 0;
    virtual bool MirrorsLines() const = 0;
    virtual bool RunsPreScanStep() const = 0;
    virtual RatioRecord GetRatio(std::int32_t scanType, std::int32_t resolution, std::uint32_t format) const = 0;
    virtual double GetLineGapFactor() const = 0;
    virtual std::int16_t GetLockFocusValue() const = 0;
    virtual std::int32_t GetDeviceLinePixels(const BaseScanParams& p) const = 0;
    virtual bool UsesDirectScan() const = 0;
    virtual std::int32_t ExtraPixels(std::int32_t scanType) const = 0;
    virtual std::uint8_t GetInterpolationWidth() const = 0;
    virtual bool HasInfrared(const BaseScanParams& p) const = 0;
    // Infrared correction (models with an infrared channel; the others do nothing). After
    // calibration the infrared samples of both reference rows of the base data become
    // correction factors.
    virtual void PrepareInfraredReference(std::span<std::uint8_t> /*baseData*/) const {}
    // Fills the four correction rows of a pass into the quarters of `rows`; nullopt when the
    // model has none or a quarter is too short for a row.
    virtual std::optional<InfraredRows> PrepareInfraredRow(const BaseScanParams& /*p*/,
                                                           std::span<const std::uint8_t> /*baseData*/,
                                                           std::span<std::uint16_t> /*rows*/) const {
        return std::nullopt;
    }
    // Corrects one mirrored line of interleaved red, green, blue and infrared samples.
    virtual void CorrectInfrared(std::span<std::uint16_t> /*line*/, std::span<const std::uint16_t> /*rows*/,
                                 const InfraredRows& /*correction*/) const {}
    virtual void GetExtInfo(std::span<const std::uint8_t> baseData, ScannerExtInfo* out) const = 0;
    // A parking window at the end of a pass, when the carriage must not stop where it is.
    virtual std::optional<WindowData> ParkWindow(const BaseScanParams& p, HolderKind holder, std::int32_t state,
                                                 std::int32_t linesTravelled) = 0;
    virtual bool EndsReadAheadEarly() const = 0;
    virtual bool ReadsReferenceBeforePreviews() const = 0;
};

// The profile of a SCSI model: 3 and 8 have one; every other model type has none (nullptr).
std::unique_ptr<ModelProfile> CreateScsiModelProfile(std::int32_t modelType);

} // namespace pexora::devicelayer
