#include "transport/src/still_image_transport.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "transport/src/outcome_byte.h"

namespace pexora::transport {
namespace {

// The scanners this transport lists, by the beginning of their registry device id (compared
// case-insensitively), tried in this order. Which model each one is follows from INQUIRY.
struct RegisteredScanner {
    std::array<std::string_view, 2> ids;  // alternative spellings; empty when there is only one
    std::int32_t kind;
};
constexpr RegisteredScanner kRegisteredScanners[] = {
    {{"sbp2\\tavenor&scanner_7145&cmdsetid104d8", ""}, INTERFACE_IEEE1394},                        // model 8
    {{"scsi\\scannertavenor_#7145___________", "scsi\\tavenor_#7145___________"}, INTERFACE_SCSI},  // model 8
    {{"scsi\\scannertavenor_#7141___________", "scsi\\tavenor_#7141___________"}, INTERFACE_SCSI},  // model 3
    {{"sbp2\\tavenor&PQ_Kestrel2&cmdsetid104d8", ""}, INTERFACE_IEEE1394},                         // model 9
};

constexpr std::string_view kPathPrefixes[] = {"\\\\.\\scanner", "\\\\.\\sbp2scan"};

// The model-9 firmware reports itself busy with this additional sense code.
constexpr std::uint8_t kBusyAsc = 0x90, kBusyAscq = 0x00;

std::optional<std::int32_t> matchRegistered(dev::DeviceResolver& resolver, std::string_view deviceId,
                                            std::string_view path) {
    if (std::none_of(std::begin(kPathPrefixes), std::end(kPathPrefixes),
                     [&](std::string_view prefix) { return startsWithNoCase(path, prefix); }))
        return std::nullopt;
    for (const auto& scanner : kRegisteredScanners) {
        const bool idMatches = std::any_of(scanner.ids.begin(), scanner.ids.end(), [&](std::string_view id) {
            return !id.empty() && startsWithNoCase(deviceId, id);
        });
        if (idMatches && probeOpen(resolver, path)) return scanner.kind;
    }
    return std::nullopt;
}

dev::Direction directionOf(std::int32_t direction) {
    switch (direction) {
    case SCSI_DIRECTION_IN: return dev::Direction::In;
    case SCSI_DIRECTION_OUT: return dev::Direction::Out;
    default: return dev::Direction::None;
    }
}

// The I/O control reached the device when it succeeded or failed with one of the two errors
// that carry an SRB status.
bool reachedDevice(dev::HostError error) {
    return error == dev::HostError::None || error == dev::HostError::IoDevice || error == dev::HostError::NotReady;
}

} // namespace

StillImageTransport::StillImageTransport(dev::DeviceResolver& resolver, const IdentifiedModels& models)
    : list_(resolver), models_(models) {
    walkRegistry();
}

void StillImageTransport::walkRegistry() {
    list_.clear();
    const platform::KeyStore registry = platform::openRegistry();
    if (const auto version = readWindowsVersion(registry)) {
        walkImageClass(
            registry, *version, list_,
            [this](std::string_view id, std::string_view path) { return matchRegistered(list_.resolver(), id, path); },
            kMaxDevices);
    }
    deviceCount_ = list_.count();
}

std::uint16_t StillImageTransport::Enumerate() {
    if (list_.count() == 0) walkRegistry();
    deviceCount_ = list_.count();
    return deviceCount_;
}

std::int32_t StillImageTransport::InterfaceKind(std::uint16_t deviceIndex) const { return list_.kind(deviceIndex); }

std::int32_t StillImageTransport::DeviceAddress(std::uint16_t deviceIndex) {
    if (list_.kind(deviceIndex) != INTERFACE_SCSI) return 0;
    dev::DevicePort* port = list_.open(deviceIndex);
    if (!port) return 0;
    return port->targetId().value_or(0);
}

int StillImageTransport::Execute(std::uint16_t deviceIndex, ScsiRequest& request) {
    request.transferred = 0;
    const bool model9 = models_.modelOf(*this, deviceIndex) == MODEL_KESTREL2;
    dev::DevicePort* port = list_.open(deviceIndex);
    if (!port) {
        // Model 9's caller reads the outcome from sense byte 0 alone, so a failure must show there.
        if (model9) request.sense[0] = outcome::kTransferFailed;
        return kFailed;
    }
    std::fill_n(request.sense, request.senseLength, std::uint8_t{0});
    if (request.cdbLength > SCSI_MAX_CDB_LENGTH) {
        if (model9) request.sense[0] = outcome::kTransferFailed;
        return kFailed;
    }
    return model9 ? executeModel9(*port, request) : executeScsi(*port, request);
}

dev::ScsiResult StillImageTransport::passThrough(dev::DevicePort& port, ScsiRequest& request,
                                                 std::size_t senseCapacity) {
    std::span<std::uint8_t> data;
    if (request.direction != SCSI_DIRECTION_NONE && request.dataLength > 0)
        data = {static_cast<std::uint8_t*>(request.data), request.dataLength};
    const dev::ScsiCommand command{
        std::span<const std::uint8_t>(request.cdb, static_cast<std::size_t>(request.cdbLength)),
        directionOf(request.direction), data, senseCapacity};
    dev::ScsiResult result = port.execute(command);
    request.transferred = reachedDevice(result.hostError)
                              ? static_cast<std::uint32_t>(std::min<std::size_t>(result.bytesTransferred, data.size()))
                              : 0;
    // A device that went away leaves a dead handle: drop it, so that the next command opens the
    // device afresh once it is back.
    if (result.hostError == dev::HostError::DeviceNotConnected) list_.closeCurrent();
    return result;
}

int StillImageTransport::executeScsi(dev::DevicePort& port, ScsiRequest& request) {
    const dev::ScsiResult result = passThrough(port, request, static_cast<std::size_t>(request.senseLength));
    if (!reachedDevice(result.hostError)) return kFailed;
    switch (dev::srb::statusOf(result.srbStatus)) {
    case dev::srb::Success:
        request.status = SCSI_STATUS_GOOD;
        return kCarriedOut;
    case dev::srb::Busy:
        request.status = SCSI_STATUS_BUSY;
        return kCarriedOut;
    case dev::srb::Error:
        // Only a check condition with its sense data is a device answer; an error without
        // sense says nothing about the command and is a failure, not a good status.
        if (!(result.srbStatus & dev::srb::AutosenseValid)) return kFailed;
        request.status = SCSI_STATUS_CHECK_CONDITION;
        std::copy_n(result.sense.begin(), std::min<std::size_t>(result.sense.size(), request.senseLength),
                    request.sense);
        return kCarriedOut;
    default:
        // Time-outs, selection failures, aborts, overruns: the command was not carried out.
        return kFailed;
    }
}

int StillImageTransport::executeModel9(dev::DevicePort& port, ScsiRequest& request) {
    const dev::ScsiResult result = passThrough(port, request, kModel9SenseLength);
    std::uint8_t& outcomeByte = request.sense[0];
    if (!reachedDevice(result.hostError)) {
        outcomeByte = outcome::kTransferFailed;
        return kFailed;
    }
    const std::uint8_t srbStatus = dev::srb::statusOf(result.srbStatus);
    if (srbStatus == dev::srb::Success) {
        outcomeByte = outcome::kGood;
        if (result.bytesTransferred != request.dataLength) {
            if (request.direction == SCSI_DIRECTION_IN) outcomeByte = outcome::kShortRead;
            if (request.direction == SCSI_DIRECTION_OUT) outcomeByte = outcome::kShortWrite;
        }
        return kCarriedOut;
    }
    const bool deviceAnswered = srbStatus == dev::srb::Busy ||
                                (srbStatus == dev::srb::Error && (result.srbStatus & dev::srb::AutosenseValid));
    if (!deviceAnswered) {
        outcomeByte = outcome::kTransferFailed;
        return kFailed;
    }
    // The private sense data stays here; the caller asks the device for it when it needs it.
    std::array<std::uint8_t, kModel9SenseLength> sense{};
    std::copy_n(result.sense.begin(), std::min(result.sense.size(), sense.size()), sense.begin());
    outcomeByte = sense[12] == kBusyAsc && sense[13] == kBusyAscq ? outcome::kBusy : outcome::kCheckCondition;
    return kCarriedOut;
}

} // namespace pexora::transport
