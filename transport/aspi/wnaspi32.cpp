// Our ASPI manager stand-in (libWnaspi32.so). Host adapters and their targets are the
// aspi:<adapter>:<target> device paths of the registry stand-in; each request runs through the
// device ports before SendASPI32Command returns, and its completion event is signalled as ASPI
// signals it.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "platform/devices/device_port.h"
#include "transport/aspi/aspi_srb.h"

namespace {

namespace dev = pexora::platform::devices;

// The two bytes an executed request writes back as SRB_Status and SRB_HaStat. The target's own
// status byte is not part of it: run copies that straight from the ScsiResult.
struct Completion {
    std::uint8_t status = ASPI_SS_COMP;
    std::uint8_t adapterStatus = ASPI_HASTAT_OK;
};

// The ASPI status of a request the device port has carried out.
Completion completionOf(const dev::ScsiResult& result, dev::Direction direction, std::uint32_t requested) {
    // The host error is judged before the SRB status. None, IoDevice and NotReady leave the
    // decision to the second switch, while the others return here without srbStatus being looked
    // at.
    switch (result.hostError) {
    case dev::HostError::None:
    case dev::HostError::IoDevice:
    case dev::HostError::NotReady:
        break;
    case dev::HostError::Timeout: return {ASPI_SS_ERR, ASPI_HASTAT_TIMEOUT};
    case dev::HostError::DeviceNotConnected: return {ASPI_SS_ERR, ASPI_HASTAT_SEL_TO};
    default: return {ASPI_SS_ERR, result.adapterStatus};
    }
    switch (dev::srb::statusOf(result.srbStatus)) {
    // A read of 96 bytes that moved 36 ends as ASPI_SS_ERR with ASPI_HASTAT_DO_DU; one that moved
    // all 96 ends as ASPI_SS_COMP.
    case dev::srb::Success:
        // The adapter knows the residual count: a data-in phase that came up short is an underrun.
        if (direction == dev::Direction::In && result.bytesTransferred < requested)
            return {ASPI_SS_ERR, ASPI_HASTAT_DO_DU};
        return {ASPI_SS_COMP, ASPI_HASTAT_OK};
    case dev::srb::Error:
    case dev::srb::Busy: return {ASPI_SS_ERR, result.adapterStatus};
    case dev::srb::Aborted: return {ASPI_SS_ABORTED, result.adapterStatus};
    case dev::srb::DataOverrun: return {ASPI_SS_ERR, ASPI_HASTAT_DO_DU};
    case dev::srb::Timeout:
    case dev::srb::CommandTimeout: return {ASPI_SS_ERR, ASPI_HASTAT_TIMEOUT};
    case dev::srb::SelectionTimeout:
    case dev::srb::NoDevice: return {ASPI_SS_ERR, ASPI_HASTAT_SEL_TO};
    default: return {ASPI_SS_ERR, result.adapterStatus};
    }
}

// The manager: the resolver and the ports of the targets addressed so far.
class AspiManager {
public:
    // Packs the status into bits 8 to 15 and the adapter count into the low byte, so two adapters
    // give (ASPI_SS_COMP << 8) | 2. AspiTransport::askAdapterCount takes the value apart the same
    // way.
    std::uint32_t supportInfo() {
        std::lock_guard lock(mutex_);
        const std::uint8_t adapters = resolver_.aspiAdapterCount();
        if (adapters == 0) return std::uint32_t{ASPI_SS_NO_ADAPTERS} << 8;
        return (std::uint32_t{ASPI_SS_COMP} << 8) | adapters;
    }

    // Returns ASPI_SS_PENDING for a request that passes check, although run has already finished
    // it by then; the real outcome lies in the SRB. A refused request returns its own status and
    // its event is not signalled, so a caller may wait only after ASPI_SS_PENDING.
    std::uint32_t send(AspiExecScsiCmd& srb) {
        // Held through the whole execution, so requests run one at a time, and no other thread can
        // erase from ports_ the port that run is still using.
        std::lock_guard lock(mutex_);
        // Both bytes are reset first because the logical unit refusal in run sets SRB_Status
        // alone; a reused record would otherwise keep the bytes of its previous request.
        srb.SRB_HaStat = ASPI_HASTAT_OK;
        srb.SRB_TargStat = 0;
        const std::uint8_t refused = check(srb);
        if (refused != ASPI_SS_COMP) {
            srb.SRB_Status = refused;
            return refused;
        }
        srb.SRB_Status = ASPI_SS_PENDING;
        run(srb);
        // Comes after run has filled in status and sense, since the waiter may read the record as
        // soon as it wakes. SRB_PostProc holds an eventfd descriptor here; a negative value means
        // there is none to signal.
        if ((srb.SRB_Flags & ASPI_SRB_EVENT_NOTIFY) && srb.SRB_PostProc >= 0) {
            const std::uint64_t one = 1;
            // An eventfd write of 8 bytes cannot be short; a failure leaves the waiter to its time limit.
            [[maybe_unused]] auto written = ::write(srb.SRB_PostProc, &one, sizeof one);
        }
        return ASPI_SS_PENDING;
    }

private:
    // Tests the record before any port is touched. ASPI_SS_COMP as the result means only that
    // there is nothing to refuse, not that anything has run.
    std::uint8_t check(const AspiExecScsiCmd& srb) const {
        if (srb.SRB_Cmd != ASPI_SC_EXEC_SCSI_CMD) return ASPI_SS_INVALID_CMD;
        // With two adapters, ids 0 and 1 pass and 2 is refused; with none, every id is refused.
        if (srb.SRB_HaId >= resolver_.aspiAdapterCount()) return ASPI_SS_INVALID_HA;
        if (srb.SRB_CDBLen == 0 || srb.SRB_CDBLen > ASPI_MAX_CDB_LENGTH) return ASPI_SS_INVALID_SRB;
        const bool in = srb.SRB_Flags & ASPI_SRB_DIR_IN, out = srb.SRB_Flags & ASPI_SRB_DIR_OUT;
        // Both directions at once are refused, but neither is allowed: that is a command without a
        // data phase.
        if (in && out) return ASPI_SS_INVALID_SRB;
        // run builds a span over this pointer, so a null buffer passes only when the length is
        // zero or no direction is set.
        if ((in || out) && srb.SRB_BufLen > 0 && srb.SRB_BufPointer == nullptr) return ASPI_SS_INVALID_SRB;
        // Target ids run from 0 to 7, the range that AspiBusTransport::Enumerate scans.
        if (srb.SRB_Target > 7) return ASPI_SS_INVALID_SRB;
        return ASPI_SS_COMP;
    }

    // Expects a record that check has accepted. A failure found here is reported through the SRB
    // fields, and send still returns ASPI_SS_PENDING and signals the event.
    void run(AspiExecScsiCmd& srb) {
        if (srb.SRB_Lun != 0) {  // our targets have logical unit 0 only
            srb.SRB_Status = ASPI_SS_NO_DEVICE;
            return;
        }
        dev::DevicePort* port = portFor(srb.SRB_HaId, srb.SRB_Target);
        if (!port) {  // nobody answers the selection
            srb.SRB_Status = ASPI_SS_ERR;
            srb.SRB_HaStat = ASPI_HASTAT_SEL_TO;
            return;
        }
        const dev::Direction direction = (srb.SRB_Flags & ASPI_SRB_DIR_IN)    ? dev::Direction::In
                                         : (srb.SRB_Flags & ASPI_SRB_DIR_OUT) ? dev::Direction::Out
                                                                              : dev::Direction::None;
        std::span<std::uint8_t> data;
        if (direction != dev::Direction::None && srb.SRB_BufLen > 0) data = {srb.SRB_BufPointer, srb.SRB_BufLen};
        // The spans refer to the caller's record and data buffer without copying, so both must
        // stay in place until execute returns.
        const dev::ScsiCommand command{std::span<const std::uint8_t>(srb.CDBByte, srb.SRB_CDBLen), direction, data,
                                       srb.SRB_SenseLen};
        const dev::ScsiResult result = port->execute(command);
        // Forgetting the port makes the next request for this target open its path afresh. The
        // erase destroys the port, so `port` must not be used below this line.
        if (result.hostError == dev::HostError::DeviceNotConnected) ports_.erase({srb.SRB_HaId, srb.SRB_Target});

        const Completion done = completionOf(result, direction, srb.SRB_BufLen);
        srb.SRB_Status = done.status;
        srb.SRB_HaStat = done.adapterStatus;
        srb.SRB_TargStat = result.targetStatus;
        // The sense area lies behind the record, inside the caller's allocation.
        auto* senseArea = reinterpret_cast<std::uint8_t*>(&srb) + ASPI_SENSE_AREA_OFFSET;
        // Bounded by both sides: 18 sense bytes for an SRB_SenseLen of 21 copy 18, and the last
        // three bytes of the area keep what the caller had there.
        const std::size_t n = std::min<std::size_t>(result.sense.size(), srb.SRB_SenseLen);
        std::copy_n(result.sense.begin(), n, senseArea);
    }

    // Opens a target on its first request and keeps the port for later ones; adapter 1, target 4
    // becomes "aspi:1:4". A failed open is not remembered, so the next request tries again. The
    // caller must hold mutex_.
    dev::DevicePort* portFor(std::uint8_t adapter, std::uint8_t target) {
        auto found = ports_.find({adapter, target});
        if (found != ports_.end()) return found->second.get();
        const std::string path = "aspi:" + std::to_string(adapter) + ":" + std::to_string(target);
        auto opened = resolver_.open(path, dev::OpenMode::Shared);
        if (!opened.port) return nullptr;
        return ports_.emplace(std::pair{adapter, target}, std::move(opened.port)).first->second.get();
    }

    std::mutex mutex_;
    dev::DeviceResolver resolver_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::unique_ptr<dev::DevicePort>> ports_;
};

// Built on the first call, and the language guards that against concurrent callers. The first use
// sits inside the try block of an entry point, so an exception from construction is caught there.
AspiManager& manager() {
    static AspiManager instance;
    return instance;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint32_t GetASPI32SupportInfo() noexcept {
    try {
        return manager().supportInfo();
    } catch (...) {
        return std::uint32_t{ASPI_SS_NO_ADAPTERS} << 8;
    }
}

__attribute__((visibility("default"))) std::uint32_t SendASPI32Command(void* request) noexcept {
    if (request == nullptr) return ASPI_SS_INVALID_SRB;
    auto& srb = *static_cast<AspiExecScsiCmd*>(request);
    try {
        return manager().send(srb);
    } catch (...) {
        // An exception leaves send before the event is written, so the return value must differ
        // from ASPI_SS_PENDING or the caller would wait for a signal that does not come.
        srb.SRB_Status = ASPI_SS_ERR;
        return ASPI_SS_ERR;
    }
}

} // extern "C"
