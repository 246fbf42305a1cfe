// The transport library's state: the SCSI-side transport chosen by the Windows version, the USB
// transport, and the table of found scanners that the scanner index of every export addresses.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/devices/device_port.h"
#include "transport/src/scsi_transport.h"
#include "transport/src/still_image_transport.h"

namespace pexora::transport {

class TransportLibrary final : private IdentifiedModels {
public:
    // Chooses and creates the transports; nullptr when the Windows version cannot be read.
    static std::unique_ptr<TransportLibrary> create();
    ~TransportLibrary();

    TransportLibrary(const TransportLibrary&) = delete;
    TransportLibrary& operator=(const TransportLibrary&) = delete;

    // Enumerates afresh: the SCSI side first, then USB; at most eight scanners.
    int totalScanners();
    int scannerInfo(std::uint16_t index, ScannerInfo& out) const;
    int execute(std::uint16_t index, ScsiRequest& request);

    static constexpr std::size_t kMaxScanners = 8;

private:
    TransportLibrary() = default;
    ModelType modelOf(const ScsiTransport& transport, std::uint16_t deviceIndex) const override;
    int fetchSenseAfterBusy(ScsiTransport& transport, std::uint16_t deviceIndex, ScsiRequest& request);

    struct Entry {
        ScannerInfo info{};
        ScsiTransport* transport = nullptr;
        std::uint16_t deviceIndex = 0;
    };

    dev::DeviceResolver resolver_;
    std::unique_ptr<ScsiTransport> scsiSide_;
    std::unique_ptr<ScsiTransport> usb_;
    std::array<Entry, kMaxScanners> table_{};
    std::uint16_t count_ = 0;
    // One command at a time on the transports: the still-image and USB transports keep one
    // current device handle, and a command and its sense fetch belong together.
    std::mutex busMutex_;
};

// A request that can be carried without touching memory it does not name: a command block,
// a data buffer for a data phase, a sense buffer.
bool isCarriable(const ScsiRequest& request);

} // namespace pexora::transport
