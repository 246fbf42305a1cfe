// The SCSI-side transport of Windows Me, 2000 and XP: the scanners of the registry's image
// device class, reached through the still-image pass-through drivers (SCSI and IEEE-1394).
#pragma once

#include <cstdint>

#include "transport/src/device_list.h"
#include "transport/src/scsi_transport.h"

namespace pexora::transport {

// Tells a transport which model a device of its list was identified as (MODEL_NONE before
// identification).
class IdentifiedModels {
public:
    virtual ModelType modelOf(const ScsiTransport& transport, std::uint16_t deviceIndex) const = 0;

protected:
    ~IdentifiedModels() = default;
};

class StillImageTransport final : public ScsiTransport {
public:
    // Walks the registry once.
    StillImageTransport(dev::DeviceResolver& resolver, const IdentifiedModels& models);

    std::uint16_t Enumerate() override;
    int Execute(std::uint16_t deviceIndex, ScsiRequest& request) override;
    std::int32_t DeviceAddress(std::uint16_t deviceIndex) override;
    std::int32_t InterfaceKind(std::uint16_t deviceIndex) const override;

    // The model-9 firmware's sense data is 22 bytes long.
    static constexpr std::size_t kModel9SenseLength = 22;

private:
    void walkRegistry();
    // Also records in the request how many bytes the data phase moved.
    dev::ScsiResult passThrough(dev::DevicePort& port, ScsiRequest& request, std::size_t senseCapacity);
    int executeModel9(dev::DevicePort& port, ScsiRequest& request);
    int executeScsi(dev::DevicePort& port, ScsiRequest& request);

    DeviceList list_;
    const IdentifiedModels& models_;
};

} // namespace pexora::transport
