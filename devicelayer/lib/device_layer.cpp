#include "devicelayer/lib/device_layer.h"

#include <chrono>
#include <thread>

#include "pexora/status_codes.h"

namespace pexora::devicelayer {

namespace {

// Scanner indexes travel in the low 16 bits of an int.
std::int32_t slotNumber(std::int32_t index) { return index & 0xFFFF; }
bool inTable(std::int32_t index) { return slotNumber(index) < kScannerSlots; }

// How long a state query waits for the object before it looks at the busy flag again.
constexpr std::chrono::milliseconds kStateLockPoll{1};

} // namespace

DeviceLayer::DeviceLayer(std::string transportModule, ScannerFactory factory, FirmwareStep firmware)
    : transportModule_(std::move(transportModule)), factory_(std::move(factory)), firmware_(std::move(firmware)) {
    firmwareCheck_.fill(1);
}

DeviceLayer::~DeviceLayer() {
    // Gone without LibEnd (the library unloaded, or the process ending): the transport may have
    // been torn down already, so it is released without being called.
    AbandonScanners();
    usbCore_.Release();
    transport_.Release();
}

void DeviceLayer::AbandonScanners() {
    // Objects the caller left behind go without closing, saving or freeing: the host that owns
    // their buffers may be gone already.
    for (auto& s : scanners_) {
        if (!s) continue;
        s->ForgetBuffers();
        s.reset();
    }
}

std::int32_t DeviceLayer::LibInit() {
    firmwareCheck_.fill(1);
    AbandonScanners();
    if (!usbCore_.Bind(transportModule_)) return -1;
    if (!transport_.Bind(transportModule_)) return -1;
    return transport_.libInit();
}

void DeviceLayer::LibEnd() {
    usbCore_.Release();
    if (transport_.libEnd) transport_.libEnd();
    transport_.Release();
}

ScannerBase* DeviceLayer::slot(std::int32_t index) const {
    return inTable(index) ? scanners_[static_cast<std::size_t>(slotNumber(index))].get() : nullptr;
}

std::mutex& DeviceLayer::lockOf(std::int32_t index) {
    return objectLocks_[static_cast<std::size_t>(slotNumber(index))];
}

std::int32_t DeviceLayer::NewScanner(std::int32_t index, const HostCallbacks* host) {
    if (!host || !host->alloc || !host->free) return STATUS_BAD_PARAMETER;
    ScannerInfo info{};
    if (!transport_.getScannerInfo || !inTable(index) || transport_.getScannerInfo(index, &info) != 0)
        return STATUS_NO_SCANNER;
    const std::lock_guard lock(lockOf(index));

    auto scanner = factory_ ? factory_(info.modelType, index, *host, transport_, clock_, usbDriver_) : nullptr;
    if (!scanner) return STATUS_NO_SCANNER;

    // A slot still holding an object is emptied properly first, so its buffers go back to the host.
    DeleteScannerLocked(index);
    auto& entry = scanners_[static_cast<std::size_t>(slotNumber(index))];
    entry = std::move(scanner);
    if (entry->AllocBuffers() != 0) return STATUS_NO_MEMORY;   // the object stays; the caller deletes it
    (void)entry->LoadBaseData();   // a missing or short file leaves the block zeroed
    return entry->Open();
}

std::int32_t DeviceLayer::DeleteScanner(std::int32_t index) {
    if (!inTable(index)) return STATUS_OK;
    const std::lock_guard lock(lockOf(index));
    return DeleteScannerLocked(index);
}

std::int32_t DeviceLayer::DeleteScannerLocked(std::int32_t index) {
    if (!slot(index)) return STATUS_OK;
    auto& entry = scanners_[static_cast<std::size_t>(slotNumber(index))];
    entry->Close();
    (void)entry->SaveBaseData();
    entry->FreeBuffers();
    entry.reset();
    return STATUS_OK;
}

std::int32_t DeviceLayer::Action(std::int32_t index, const ActionRequest* request) {
    if (!slot(index) || !request) return STATUS_BAD_PARAMETER;
    const std::lock_guard lock(lockOf(index));
    ScannerBase* s = slot(index);
    if (!s) return STATUS_BAD_PARAMETER;
    switch (request->action) {
    case ACTION_INITIALIZE: return s->Initialize();
    case ACTION_HOME: return s->Home();
    case ACTION_EJECT: return s->Eject();
    case ACTION_MOVE_TO_FRAME: return s->MoveToFrame(*request);
    case ACTION_LOCK_OPTICS: return s->LockOptics();
    case ACTION_BASE_SCAN: {
        struct BusyScope {
            std::atomic<int>& count;
            explicit BusyScope(std::atomic<int>& c) : count(c) { ++count; }
            ~BusyScope() { --count; }
        } busy(runningBaseScans_);
        return s->BaseScan(*request);
    }
    case ACTION_BASE_FINISH: return s->BaseFinish();
    default: return STATUS_BAD_PARAMETER;
    }
}

std::int32_t DeviceLayer::GetAvailableFilmFormat(std::int32_t index, std::int32_t* mask) {
    ScannerBase* s = slot(index);
    if (!s || !mask) return -1;
    return s->GetFilmFormats(mask);
}

std::int32_t DeviceLayer::GetImageAbility(std::int32_t index, std::int32_t format, ImageAbility* out) {
    ScannerBase* s = slot(index);
    if (!s || !out) return -1;
    return s->GetImageAbility(static_cast<std::uint32_t>(format), out);
}

std::int32_t DeviceLayer::GetState(std::int32_t index, ScannerState* state) {
    if (!slot(index) || !state) return STATUS_BAD_PARAMETER;
    // A base scan holds the object for its whole length: answer busy meanwhile, never wait for it.
    std::unique_lock lock(lockOf(index), std::defer_lock);
    for (;;) {
        if (busy()) return STATUS_BUSY;
        if (lock.try_lock()) break;
        std::this_thread::sleep_for(kStateLockPoll);
    }
    if (busy()) return STATUS_BUSY;
    ScannerBase* s = slot(index);
    if (!s) return STATUS_BAD_PARAMETER;
    return s->GetState(state);
}

std::int32_t DeviceLayer::GetTotalScanner() {
    return transport_.getTotalScanner ? transport_.getTotalScanner() : 0;
}

std::int32_t DeviceLayer::GetScannerInfo(std::int32_t index, ScannerInfo* info) {
    if (!info) return -1;
    if (!transport_.getScannerInfo) {
        *info = ScannerInfo{};
        return -1;
    }
    std::int32_t r = transport_.getScannerInfo(index, info);
    const std::int32_t n = slotNumber(index);
    if (info->modelType == MODEL_KESTREL2 && n < kScannerSlots && firmwareCheck_[static_cast<std::size_t>(n)]) {
        // A scanner that received firmware comes back as a new device: enumerate afresh.
        if (firmware_ && firmware_(index)) {
            transport_.getTotalScanner();
            r = transport_.getScannerInfo(index, info);
        }
        firmwareCheck_[static_cast<std::size_t>(n)] = 0;
    }
    return r;
}

std::int32_t DeviceLayer::GetExtInfo(std::int32_t index, ScannerExtInfo* info) {
    if (!slot(index) || !info) return -1;
    const std::lock_guard lock(lockOf(index));
    ScannerBase* s = slot(index);
    if (!s) return -1;
    return s->GetExtInfo(info);
}

} // namespace pexora::devicelayer
