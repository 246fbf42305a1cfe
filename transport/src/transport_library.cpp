/*
 * Merges the devices of two transports into one table of identified scanners and sends each
 * command to the transport that listed its device. totalScanners fills the table and has to run
 * first, since scannerInfo and execute reject an index not below the count it left. The
 * still-image transport also consults the table, in the middle of a command, to learn a device's
 * model.
 */
#include "transport/src/transport_library.h"

#include <array>

#include "transport/src/aspi_transport.h"
#include "transport/src/usb_scan_transport.h"
#include "transport/src/windows_version.h"

namespace pexora::transport {

bool isCarriable(const ScsiRequest& request) {
    if (request.cdb == nullptr || request.cdbLength <= 0) return false;
    if (request.direction < SCSI_DIRECTION_NONE || request.direction > SCSI_DIRECTION_OUT) return false;
    if (request.direction != SCSI_DIRECTION_NONE && request.dataLength > 0 && request.data == nullptr) return false;
    // The model-9 paths write their outcome to sense[0] without checking the length, so at least
    // one byte is required here.
    return request.sense != nullptr && request.senseLength > 0;
}

std::unique_ptr<TransportLibrary> TransportLibrary::create() {
    const auto version = readWindowsVersion(platform::openRegistry());
    if (!version) return nullptr;
    std::unique_ptr<TransportLibrary> library(new TransportLibrary);
    // The base class is private, so the conversion must be made here, inside a member; make_unique
    // could not do it.
    if (version->usesStillImage())
        library->scsiSide_ =
            std::make_unique<StillImageTransport>(library->resolver_, static_cast<const IdentifiedModels&>(*library));
    else
        library->scsiSide_ = std::make_unique<AspiTransport>();
    library->usb_ = std::make_unique<UsbScanTransport>(library->resolver_);
    return library;
}

TransportLibrary::~TransportLibrary() = default;

ModelType TransportLibrary::modelOf(const ScsiTransport& transport, std::uint16_t deviceIndex) const {
    // Both transports number their devices from 0, so an index identifies a device only together
    // with its transport. Rows from count_ on are ignored: they are unused or left from an earlier
    // enumeration.
    for (std::uint16_t i = 0; i < count_; ++i)
        if (table_[i].transport == &transport && table_[i].deviceIndex == deviceIndex) return table_[i].info.modelType;
    return MODEL_NONE;
}

int TransportLibrary::totalScanners() {
    const std::lock_guard lock(busMutex_);
    count_ = 0;
    for (ScsiTransport* transport : {scsiSide_.get(), usb_.get()}) {
        if (!transport) continue;
        const std::uint16_t devices = transport->Enumerate();
        for (std::uint16_t j = 0; j < devices; ++j) {
            if (count_ == kMaxScanners) return count_;
            Entry& entry = table_[count_];
            // A failed identification leaves count_ unchanged, so the next device reuses this row
            // and the table has no gaps.
            if (transport->Identify(j, entry.info) != kCarriedOut) continue;
            entry.transport = transport;
            entry.deviceIndex = j;
            ++count_;
        }
    }
    return count_;
}

int TransportLibrary::scannerInfo(std::uint16_t index, ScannerInfo& out) const {
    if (index >= count_) {
        clearScannerInfo(out);
        return kFailed;
    }
    out = table_[index].info;
    return kCarriedOut;
}

int TransportLibrary::execute(std::uint16_t index, ScsiRequest& request) {
    const std::lock_guard lock(busMutex_);
    if (request.valid == 0 || index >= count_ || !isCarriable(request)) return kFailed;
    const Entry& entry = table_[index];
    if (entry.transport->Execute(entry.deviceIndex, request) != kCarriedOut) return kFailed;
    // Model 9 is left out because its paths report the outcome in sense byte 0 and do not set
    // status.
    if (entry.info.modelType != MODEL_KESTREL2 && request.status == SCSI_STATUS_BUSY && request.autoSense == 1)
        return fetchSenseAfterBusy(*entry.transport, entry.deviceIndex, request);
    return kCarriedOut;
}

// A busy device keeps its reason for REQUEST SENSE; the answer lands in the caller's sense
// buffer and the caller's status stays busy.
int TransportLibrary::fetchSenseAfterBusy(ScsiTransport& transport, std::uint16_t deviceIndex, ScsiRequest& request) {
    const std::array<std::uint8_t, 6> cdb{0x03, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(request.senseLength % 256),
                                          0x00};
    // The fetched sense arrives in the caller's buffer as data, so this request needs a separate
    // buffer for its own sense.
    std::array<std::uint8_t, SCSI_SENSE_LENGTH> ownSense{};
    ScsiRequest requestSense{};
    requestSense.cdb = cdb.data();
    requestSense.cdbLength = static_cast<std::int32_t>(cdb.size());
    requestSense.data = request.sense;
    requestSense.dataLength = static_cast<std::uint32_t>(request.senseLength);
    requestSense.direction = SCSI_DIRECTION_IN;
    requestSense.valid = 0;
    requestSense.autoSense = 0;
    requestSense.sense = ownSense.data();
    requestSense.senseLength = static_cast<std::int32_t>(ownSense.size());
    requestSense.reserved = 0;
    // The transport is called directly: execute would refuse valid == 0 and lock busMutex_,
    // already held here, a second time.
    return transport.Execute(deviceIndex, requestSense) == kCarriedOut ? kCarriedOut : kFailed;
}

} // namespace pexora::transport
