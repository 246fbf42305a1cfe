// Model profile of model type 3.
#pragma once

#include "devicelayer/core/profiles/scsi_profile.h"
#include "devicelayer/core/profiles/scsi_window.h"

namespace pexora::devicelayer {

// Supplies the parts in which model type 3 differs from the shared ScsiProfile. The object is not
// stateless: BuildWindow and ParkWindow change the travel count, so one object has to follow the
// passes of one scanner in order.
class BrindleProfile final : public ScsiProfile {
public:
    BrindleProfile();

    std::int32_t NextPositionState(const BaseScanParams& p, HolderKind holder, std::int32_t state) const override;
    void GetChannelLayout(const BaseScanParams& p, std::int32_t direction, ChannelLayout& layout) const override;
    std::int32_t GetFrameOrigin(std::uint32_t format, std::int32_t filmType, std::int32_t frame, HolderKind holder,
                                Point& origin) const override;
    std::uint16_t GetReadMask(const BaseScanParams& p, std::int32_t state) const override;
    Point GetWindowOrigin(std::uint32_t format, const RatioRecord& ratio, const BaseScanParams& p) const override;
    std::optional<WindowData> BuildWindow(const BaseScanParams& p, HolderKind holder, std::int32_t direction,
                                          std::array<double, 3>& exposureOut, std::span<const std::uint8_t> baseData,
                                          bool reference) override;
    // The extra pixel of the final scan is matched by a shift of the left edge in BuildWindow;
    // change both together.
    std::int32_t ExtraPixels(std::int32_t scanType) const override { return scanType == BASE_SCAN_FINAL ? 1 : 0; }
    bool HasInfrared(const BaseScanParams&) const override { return false; }
    std::optional<WindowData> ParkWindow(const BaseScanParams& p, HolderKind holder, std::int32_t state,
                                         std::int32_t linesTravelled) override;

    // Device lines travelled since the last window that reset the count.
    std::int32_t travelTotal() const { return travelTotal_; }

private:
    // BuildWindow sets it to the start line for a forward pass that is not a reference, otherwise
    // to 0; ParkWindow then adds the lines travelled.
    std::int32_t travelTotal_ = 0;
};

} // namespace pexora::devicelayer
