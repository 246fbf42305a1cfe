// The USB transport: the model-9 scanner behind the USB still-image driver. A command is the
// command block written to the device, a data phase by read or write, and the device's status
// byte from its interrupt pipe, which is reported in sense byte 0.
#pragma once

#include <cstdint>

#include "transport/src/device_list.h"
#include "transport/src/scsi_transport.h"

namespace pexora::transport {

class UsbScanTransport final : public ScsiTransport {
public:
    // Builds the device list once.
    explicit UsbScanTransport(dev::DeviceResolver& resolver);

    std::uint16_t Enumerate() override;
    int Execute(std::uint16_t deviceIndex, ScsiRequest& request) override;
    std::int32_t DeviceAddress(std::uint16_t deviceIndex) override;
    std::int32_t InterfaceKind(std::uint16_t deviceIndex) const override;

    static constexpr int kLastProbeNumber = 50;
    static constexpr std::uint16_t kVendorId = 0x0E4B;
    static constexpr std::uint16_t kProductId = 0x5D21;
    // How long the status event may take: longer than the slowest mechanical action.
    static constexpr std::uint32_t kStatusWaitMs = 120'000;

private:
    void buildList();
    void probeDeviceNames();
    // Writes the command block, once more on a freshly built list when the first write fails.
    int sendCommandBlock(std::uint16_t deviceIndex, dev::DevicePort*& port, ScsiRequest& request);

    DeviceList list_;
};

} // namespace pexora::transport
