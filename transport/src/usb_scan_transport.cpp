/*
 * Lists the USB scanner and carries commands to it over bulk transfers. The list is built at
 * construction, and again when an enumeration finds it empty or a command block cannot be written,
 * so a scanner that reconnects can be found in the middle of a command. Each step of a command
 * depends on the one before: when one fails, the rest are skipped and sense byte 0 tells why.
 */
#include "transport/src/usb_scan_transport.h"

#include <algorithm>

#include <span>
#include <string>
#include <string_view>

#include "transport/src/outcome_byte.h"

namespace pexora::transport {
namespace {

constexpr std::string_view kProbePrefix = "\\\\.\\UsbScan";
constexpr std::string_view kRegisteredPathPrefix = "\\\\.\\usbscan";
constexpr std::string_view kRegisteredDeviceId = "USB\\VID_0E4B&PID_5D21";

} // namespace

UsbScanTransport::UsbScanTransport(dev::DeviceResolver& resolver) : list_(resolver) { buildList(); }

void UsbScanTransport::buildList() {
    list_.clear();
    const platform::KeyStore registry = platform::openRegistry();
    if (const auto version = readWindowsVersion(registry)) {
        // Version 4.90 or 5.1 probes the names, while 4.10 looks in the registry.
        if (version->probesUsbNames()) {
            probeDeviceNames();
        } else {
            walkImageClass(
                registry, *version, list_,
                [this](std::string_view id, std::string_view path) -> std::optional<std::int32_t> {
                    // The device is opened last, only after both texts match. Only the beginnings
                    // are compared, so an id that continues with &REV_0105 still matches.
                    if (!startsWithNoCase(path, kRegisteredPathPrefix) || !startsWithNoCase(id, kRegisteredDeviceId) ||
                        !probeOpen(list_.resolver(), path))
                        return std::nullopt;
                    return INTERFACE_USB;
                },
                1);
        }
    }
    deviceCount_ = list_.count();
}

void UsbScanTransport::probeDeviceNames() {
    for (int n = 0; n <= kLastProbeNumber; ++n) {
        std::string path = std::string(kProbePrefix) + std::to_string(n);
        auto opened = list_.resolver().open(path, dev::OpenMode::Shared);
        if (!opened.port) continue;
        // The first device name that opens ends the probe, whoever's device it is.
        const auto descriptor = opened.port->deviceDescriptor();
        // A device that gives no descriptor is treated like a foreign one: it is not listed, yet
        // it ends the probe. With a foreign device at 0 and the scanner at 1, the list stays
        // empty.
        if (descriptor && descriptor->vendorId == kVendorId && descriptor->productId == kProductId)
            list_.add(std::move(path), INTERFACE_USB);
        return;
    }
}

std::uint16_t UsbScanTransport::Enumerate() {
    // A list that is not empty is kept without checking that its device is still there.
    if (list_.count() == 0) buildList();
    deviceCount_ = list_.count();
    return deviceCount_;
}

std::int32_t UsbScanTransport::DeviceAddress(std::uint16_t) { return 0; }

std::int32_t UsbScanTransport::InterfaceKind(std::uint16_t deviceIndex) const { return list_.kind(deviceIndex); }

// The port is passed by reference because a rebuild replaces the handle, and Execute must run the
// data phase and the status wait on the new one.
int UsbScanTransport::sendCommandBlock(std::uint16_t deviceIndex, dev::DevicePort*& port, ScsiRequest& request) {
    const std::span<const std::uint8_t> block(request.cdb, static_cast<std::size_t>(request.cdbLength));
    dev::UsbTransfer written = port->bulkWrite(block);
    if (written.error != dev::UsbError::None) {
        // The device may have dropped off the bus and come back under a new handle (or name):
        // find it again and send the command block once more. Then go on as after a first
        // write: the device now expects this command's data phase.
        buildList();
        port = list_.open(deviceIndex);
        if (port) written = port->bulkWrite(block);
        if (!port || written.error != dev::UsbError::None) {
            request.sense[0] = outcome::kTransferFailed;
            return kFailed;
        }
    }
    // A short write is not retried, on either attempt: 4 bytes written of a 6-byte block end the
    // command here.
    if (written.bytesTransferred < block.size()) {
        request.sense[0] = outcome::kShortWrite;
        return kFailed;
    }
    return kCarriedOut;
}

int UsbScanTransport::Execute(std::uint16_t deviceIndex, ScsiRequest& request) {
    std::uint8_t& outcomeByte = request.sense[0];
    outcomeByte = outcome::kGood;
    request.transferred = 0;
    dev::DevicePort* port = list_.open(deviceIndex);
    if (!port) {
        // The caller reads the outcome from sense byte 0 alone: 0 would read as good.
        outcomeByte = outcome::kTransferFailed;
        return kFailed;
    }
    if (sendCommandBlock(deviceIndex, port, request) != kCarriedOut) return kFailed;

    // isCarriable lets a null pointer through only when the length is 0 or there is no data phase,
    // so the empty span never hides expected data.
    const std::span<std::uint8_t> data(static_cast<std::uint8_t*>(request.data),
                                       request.data ? request.dataLength : 0);
    if (request.direction == SCSI_DIRECTION_IN) {
        const dev::UsbTransfer read = port->bulkRead(data);
        // The count is recorded even when the read fails. If 300 of 512 bytes arrive without an
        // error, transferred is 300, the outcome is kShortRead and the command fails.
        request.transferred = static_cast<std::uint32_t>(std::min(read.bytesTransferred, data.size()));
        if (read.error != dev::UsbError::None) outcomeByte = outcome::kTransferFailed;
        else if (read.bytesTransferred < request.dataLength) outcomeByte = outcome::kShortRead;
    } else if (request.direction == SCSI_DIRECTION_OUT) {
        const dev::UsbTransfer write = port->bulkWrite(data);
        request.transferred = static_cast<std::uint32_t>(std::min(write.bytesTransferred, data.size()));
        if (write.error != dev::UsbError::None) outcomeByte = outcome::kTransferFailed;
        else if (write.bytesTransferred < request.dataLength) outcomeByte = outcome::kShortWrite;
    }
    // A failed or short data phase ends the command without the status wait, which could take two
    // minutes.
    if (outcomeByte != outcome::kGood) return kFailed;

    const dev::UsbStatusEvent event = port->waitStatusEvent(kStatusWaitMs);
    if (event.error != dev::UsbError::None) {
        outcomeByte = outcome::kTransferFailed;  // no status byte arrived: never report it as good
        return kFailed;
    }
    // The device's own status replaces the provisional good value. kCarriedOut is returned
    // whatever that byte says, so the caller must still read sense byte 0.
    outcomeByte = event.data[0];
    return kCarriedOut;
}

} // namespace pexora::transport
