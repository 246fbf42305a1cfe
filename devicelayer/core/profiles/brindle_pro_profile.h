// Model profile of model type 8.
#pragma once

#include "devicelayer/core/profiles/scsi_profile.h"
#include "devicelayer/core/profiles/scsi_window.h"

namespace pexora::devicelayer {

class BrindleProProfile final : public ScsiProfile {
public:
    BrindleProProfile();

    std::int32_t NextPositionState(const BaseScanParams& p, HolderKind holder, std::int32_t state) const override;
    void GetChannelLayout(const BaseScanParams& p, std::int32_t direction, ChannelLayout& layout) const override;
    std::int32_t GetFrameOrigin(std::uint32_t format, std::int32_t filmType, std::int32_t frame, HolderKind holder,
                                Point& origin) const override;
    std::uint16_t GetReadMask(const BaseScanParams& p, std::int32_t state) const override;
    Point GetWindowOrigin(std::uint32_t format, const RatioRecord& ratio, const BaseScanParams& p) const override;
    std::optional<WindowData> BuildWindow(const BaseScanParams& p, HolderKind holder, std::int32_t direction,
                                          std::array<double, 3>& exposureOut, std::span<const std::uint8_t> baseData,
                                          bool reference) override;
    std::int32_t ExtraPixels(std::int32_t) const override { return 0; }
    bool HasInfrared(const BaseScanParams& p) const override { return p.scanKind == SCAN_KIND_COLOUR_INFRARED; }
    void PrepareInfraredReference(std::span<std::uint8_t> baseData) const override;
    std::optional<InfraredRows> PrepareInfraredRow(const BaseScanParams& p, std::span<const std::uint8_t> baseData,
                                                   std::span<std::uint16_t> rows) const override;
    void CorrectInfrared(std::span<std::uint16_t> line, std::span<const std::uint16_t> rows,
                         const InfraredRows& correction) const override;
    std::optional<WindowData> ParkWindow(const BaseScanParams&, HolderKind, std::int32_t, std::int32_t) override {
        return std::nullopt;
    }
};

// Motion settings of a pass: settle time, acceleration, speed and the speed mode.
struct MotionSettings {
    double settle = 0.2;
    double acceleration = 1.4;
    double speed = 1.0;
    std::uint16_t mode = 2;
};

// The motion of a final scan or an infrared prescan from the pass's time per line T and its
// subsample step; the settings are chosen so the carriage never outruns the sensor.
MotionSettings BrindleProMotion(bool infraredPrescan, bool lowResMedium, bool infraredOrSamples, std::uint8_t subsample,
                                double timePerLine);

} // namespace pexora::devicelayer
