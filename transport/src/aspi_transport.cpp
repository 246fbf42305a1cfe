/*
 * Finds scanners on SCSI buses and carries requests to them through an ASPI manager. Construction
 * obtains the manager's two entry points and the adapter count; Enumerate then sends an INQUIRY to
 * each address and fills devices_, which Execute and DeviceAddress index, so it has to run before
 * them. Both the scan and Execute end in ExecuteSrb, which builds one SRB, hands it over and waits
 * on an eventfd. A request whose wait fails moves to abandoned_, where its memory and descriptor
 * stay alive until a later request finds the event signalled.
 */
#include "transport/src/aspi_transport.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace pexora::transport {
namespace {

// The completion event: an eventfd that ASPI signals when it has finished the request.
class CompletionEvent {
public:
    // The counter starts at zero, so the descriptor is not readable until someone writes to it.
    CompletionEvent() : fd_(::eventfd(0, EFD_CLOEXEC)) {}
    ~CompletionEvent() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    CompletionEvent(const CompletionEvent&) = delete;
    CompletionEvent& operator=(const CompletionEvent&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Polls without reading the counter, so a signalled event stays signalled and can be tested
    // again. A limit of zero only looks, which releaseCompleted relies on; a poll interrupted by a
    // signal is repeated.
    bool wait(std::chrono::milliseconds limit) const {
        pollfd p{fd_, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
            if (ready > 0) return true;
            if (ready == 0 || errno != EINTR) return false;
        }
    }

private:
    int fd_;
};

// The SRB with its sense area behind it, zero-filled.
class SrbBlock {
public:
    // The trailing parentheses zero the bytes. When the allocation fails, storage_ and srb_ stay
    // null and valid() tells the caller, with no exception thrown.
    explicit SrbBlock(std::size_t senseArea)
        : size_(ASPI_SENSE_AREA_OFFSET + senseArea),
          storage_(new (std::nothrow) std::uint8_t[size_]()) {
        if (storage_) srb_ = new (storage_.get()) AspiExecScsiCmd{};
    }
    bool valid() const { return srb_ != nullptr; }
    AspiExecScsiCmd& srb() { return *srb_; }
    std::uint8_t* senseArea() { return storage_.get() + ASPI_SENSE_AREA_OFFSET; }

private:
    // Declared ahead of storage_, whose initializer reads it; members are initialized in
    // declaration order.
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> storage_;
    AspiExecScsiCmd* srb_ = nullptr;
};

} // namespace

// One request's SRB and the event ASPI signals when it has finished it.
struct PendingAspiRequest {
    // Event and block share one lifetime because the SRB carries the descriptor's number: closed
    // early, that number could be given to another file, and a late signal would be written there.
    explicit PendingAspiRequest(std::size_t senseArea) : block(senseArea) {}
    CompletionEvent event;
    SrbBlock block;
};

// Starts over on each call. Scan order sets the device index: scanners at adapter 0, target 5 and
// adapter 1, target 2 become devices 0 and 1.
std::uint16_t AspiBusTransport::Enumerate() {
    deviceCount_ = 0;
    for (std::uint8_t adapter = 0; adapter < adapterCount_; ++adapter) {
        for (std::uint8_t target = 0; target < 8; ++target) {
            const AspiAddress address{adapter, target, 0};
            InquiryRequest inquiry;
            if (ExecuteSrb(address, inquiry.request()) != kCarriedOut) continue;
            const ModelIdentity* model = matchInquiry(inquiry.data());
            // Skips devices that are not in the model table, and those that are but have onAspiBus
            // false.
            if (!model || !model->onAspiBus) continue;
            devices_[deviceCount_++] = address;
            // Stops once the array is full; one more match would be stored past its end.
            if (deviceCount_ == devices_.size()) return deviceCount_;
        }
    }
    return deviceCount_;
}

// Adapter 1, target 2 gives 18. An index outside the list gives 0, which is also the address of
// adapter 0, target 0, so the result alone cannot tell the two apart.
std::int32_t AspiBusTransport::DeviceAddress(std::uint16_t deviceIndex) {
    if (deviceIndex >= deviceCount_) return 0;
    return devices_[deviceIndex].adapter * 16 + devices_[deviceIndex].target;
}

AspiTransport::AspiTransport() {
    // Must come first, as askAdapterCount returns at once without an entry point.
    load();
    askAdapterCount();
}

AspiTransport::AspiTransport(AspiGetSupportInfoFn getSupportInfo, AspiSendCommandFn sendCommand,
                             std::chrono::milliseconds completionLimit)
    : getSupportInfo_(getSupportInfo), sendCommand_(sendCommand), completionLimit_(completionLimit) {
    askAdapterCount();
}

void AspiTransport::askAdapterCount() {
    if (!getSupportInfo_) return;
    const std::uint32_t info = getSupportInfo_();
    // Any status but ASPI_SS_COMP leaves the count at 0, and Enumerate then has no adapter to
    // scan.
    if (((info >> 8) & 0xFF) == ASPI_SS_COMP) adapterCount_ = static_cast<std::uint8_t>(info & 0xFF);
}

void AspiTransport::releaseCompleted() {
    std::lock_guard lock(abandonedMutex_);
    std::erase_if(abandoned_, [](const std::shared_ptr<PendingAspiRequest>& r) {
        return r->event.wait(std::chrono::milliseconds(0));
    });
}

void AspiTransport::load() {
    if (aspi_) return;
    aspi_ = platform::Module::load("Wnaspi32.dll");
    if (!aspi_) return;
    getSupportInfo_ = aspi_.bind<AspiGetSupportInfoFn>("GetASPI32SupportInfo");
    sendCommand_ = aspi_.bind<AspiSendCommandFn>("SendASPI32Command");
    // Both entry points or neither: the pointers are cleared along with the module, so none is
    // left leading into an unloaded library.
    if (!getSupportInfo_ || !sendCommand_) {
        getSupportInfo_ = nullptr;
        sendCommand_ = nullptr;
        aspi_.reset();
    }
}

int AspiTransport::Execute(std::uint16_t deviceIndex, ScsiRequest& request) {
    if (deviceIndex >= deviceCount_) return kFailed;
    return ExecuteSrb(devices_[deviceIndex], request);
}

std::int32_t AspiTransport::InterfaceKind(std::uint16_t) const { return INTERFACE_SCSI; }

// kCarriedOut means the device answered, not that the command succeeded; the caller still has to
// read request.status.
int AspiTransport::ExecuteSrb(const AspiAddress& address, ScsiRequest& request) {
    // Set before the first return, so every failure reports no bytes moved.
    request.transferred = 0;
    if (!sendCommand_) return kFailed;
    if (request.dataLength > kMaxTransfer || request.cdbLength > SCSI_MAX_CDB_LENGTH) return kFailed;
    // The SRB's sense length is one byte; every caller asks for 21.
    const std::size_t senseLength = static_cast<std::size_t>(std::clamp(request.senseLength, 0, 255));
    releaseCompleted();
    std::shared_ptr<PendingAspiRequest> pending;
    try {
        // The area never falls below ASPI_MIN_SENSE_AREA, even when fewer sense bytes are asked
        // for; SRB_SenseLen still carries the requested length.
        pending = std::make_shared<PendingAspiRequest>(std::max<std::size_t>(senseLength, ASPI_MIN_SENSE_AREA));
    } catch (const std::bad_alloc&) {
        return kFailed;
    }
    const CompletionEvent& event = pending->event;
    SrbBlock& block = pending->block;
    if (!event.valid() || !block.valid()) return kFailed;

    AspiExecScsiCmd& srb = block.srb();
    srb.SRB_Cmd = ASPI_SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = address.adapter;
    srb.SRB_Flags = ASPI_SRB_EVENT_NOTIFY | (request.direction == SCSI_DIRECTION_IN    ? ASPI_SRB_DIR_IN
                                             : request.direction == SCSI_DIRECTION_OUT ? ASPI_SRB_DIR_OUT
                                                                                       : 0);
    srb.SRB_Target = address.target;
    srb.SRB_Lun = address.lun;
    srb.SRB_BufLen = request.dataLength;
    srb.SRB_BufPointer = static_cast<std::uint8_t*>(request.data);
    srb.SRB_SenseLen = static_cast<std::uint8_t>(senseLength);
    srb.SRB_CDBLen = static_cast<std::uint8_t>(request.cdbLength);
    srb.SRB_PostProc = event.fd();
    std::copy_n(request.cdb, request.cdbLength, srb.CDBByte);

    // Waits only on ASPI_SS_PENDING, since a refused request gets no signal and would use up the
    // whole limit. After a failed wait the manager may still write to the SRB, so ownership passes
    // to abandoned_ and the block is not freed here.
    if (sendCommand_(&srb) == ASPI_SS_PENDING && !event.wait(completionLimit_)) {
        std::lock_guard lock(abandonedMutex_);
        abandoned_.push_back(std::move(pending));
        return kFailed;
    }
    // Copies senseLength bytes whatever the outcome, so request.sense must have room for them.
    std::copy_n(block.senseArea(), senseLength, request.sense);
    request.status = srb.SRB_TargStat;
    const bool completed = srb.SRB_Status == ASPI_SS_PENDING || srb.SRB_Status == ASPI_SS_COMP;
    // ASPI completes a request only with its whole data phase; an underrun is an adapter error.
    if (completed && srb.SRB_TargStat == SCSI_STATUS_GOOD && request.direction != SCSI_DIRECTION_NONE)
        request.transferred = request.dataLength;
    // CHECK CONDITION and BUSY are answers from the device, so they count as carried out even if
    // the manager reports an error; transferred then stays 0.
    const bool deviceAnswered = srb.SRB_TargStat == SCSI_STATUS_CHECK_CONDITION || srb.SRB_TargStat == SCSI_STATUS_BUSY;
    return completed || deviceAnswered ? kCarriedOut : kFailed;
}

} // namespace pexora::transport
