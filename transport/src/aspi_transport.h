// The SCSI-side transport of Windows 95, 98 and NT 4: the ASPI manager, loaded at run time,
// scanned bus by bus for the scanners of models 3, 5, 6 and 8.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/module.h"
#include "transport/aspi/aspi_srb.h"
#include "transport/src/scsi_transport.h"

namespace pexora::transport {

struct PendingAspiRequest;

struct AspiAddress {
    std::uint8_t adapter = 0;
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
};

// The bus level: the devices found by the bus scan and their addresses; how one request
// reaches an address is left to ExecuteSrb.
class AspiBusTransport : public ScsiTransport {
public:
    std::uint16_t Enumerate() override;
    std::int32_t DeviceAddress(std::uint16_t deviceIndex) override;

    // Runs a request at an explicit address.
    virtual int ExecuteSrb(const AspiAddress& address, ScsiRequest& request) = 0;

protected:
    std::uint8_t adapterCount_ = 0;
    std::array<AspiAddress, 8> devices_{};
};

class AspiTransport final : public AspiBusTransport {
public:
    // Loads the ASPI manager and asks it for the number of host adapters.
    AspiTransport();
    // The same over entry points given by a test that plays the manager, with its own limit.
    AspiTransport(AspiGetSupportInfoFn getSupportInfo, AspiSendCommandFn sendCommand,
                  std::chrono::milliseconds completionLimit);

    int Execute(std::uint16_t deviceIndex, ScsiRequest& request) override;
    std::int32_t InterfaceKind(std::uint16_t deviceIndex) const override;
    int ExecuteSrb(const AspiAddress& address, ScsiRequest& request) override;

    // How long a request may take before it counts as lost.
    static constexpr std::chrono::milliseconds kCompletionLimit{60'000};
    static constexpr std::uint32_t kMaxTransfer = 65536;

private:
    void load();
    void askAdapterCount();
    // Frees the abandoned requests that ASPI has completed since.
    void releaseCompleted();

    // Requests given up after the time limit, each with its SRB and completion event: ASPI may
    // still complete one and signal its event, so both stay until it has, or until the manager
    // is unloaded (this is declared before aspi_, so it goes after it).
    std::mutex abandonedMutex_;
    std::vector<std::shared_ptr<PendingAspiRequest>> abandoned_;
    platform::Module aspi_;
    AspiGetSupportInfoFn getSupportInfo_ = nullptr;
    AspiSendCommandFn sendCommand_ = nullptr;
    std::chrono::milliseconds completionLimit_ = kCompletionLimit;
};

} // namespace pexora::transport
