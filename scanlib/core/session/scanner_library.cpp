/*
 * Connects the host's calls to the scanner sessions in its slots and passes device work on to the
 * device layer's function table. newScanner builds a session in host memory, loads its model data
 * and binds the kits; closeSession saves the data and takes the session down again. action is the
 * central path: it reads the device state, waits for warm-up where needed, marks the library busy
 * and runs a device action or the installed job runner. The busy flag belongs to the library, not
 * to a slot, so during an action on one scanner getState answers STATUS_BUSY for the others too.
 */
#include "scanlib/core/session/scanner_library.h"

#include <array>
#include <new>
#include <optional>

#include "scanlib/core/threads/tick_clock.h"

namespace pexora::scanlib {

namespace {

constexpr std::uint32_t kWarmUpPauseMs = 3000;  // 180 ticks between warm-up reads

struct MaskRow {
    std::int32_t modelType;
    ScanFunctionMask mask;
};
// A model type that is not listed has no mask; getAvailableScanFunction then still returns 0 and
// leaves the caller's value as it was.
constexpr std::array<MaskRow, 5> kScanFunctionMasks{{
    {3, 0xDF}, {5, 0x3D}, {6, 0x3D}, {8, 0xFF}, {9, 0xFF},
}};

// The hosts pass the index in a 32-bit argument whose high half carries nothing; only slots
// 0-7 exist.
std::optional<std::int32_t> slotOf(std::int32_t index) {
    // An index of 0x00010002 becomes slot 2, while -1 becomes 65535 and is turned away.
    const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(index) & 0xFFFF);
    if (low >= kSessionSlots) return std::nullopt;
    return static_cast<std::int32_t>(low);
}

// Both tests are ranges over the action codes, so a new code must lie within the right range to
// reach its runner.
bool isDeviceAction(ActionCode action) { return action >= ACTION_INITIALIZE && action <= ACTION_LOCK_OPTICS; }
bool isJobAction(ActionCode action) { return action >= ACTION_SCAN && action <= ACTION_FOCUS_CHECK; }

// States in which only initialisation may go on: no holder, no film, setting up.
bool onlyInitialiseMayRun(StatusCode status) {
    return status == STATUS_NO_HOLDER || status == STATUS_NO_FILM || status == STATUS_SETTING_UP;
}

// The frame named in the set-up progress records of a warm-up wait.
std::int16_t frameOfRequest(const ActionRequest& request) {
    // What params points to depends on the action, so it is read only for actions whose layout is
    // known here; the rest report frame 0.
    if (!request.params) return 0;
    if (isJobAction(request.action)) return static_cast<const ScanJobParams*>(request.params)->frameNumber;
    if (request.action == ACTION_MOVE_TO_FRAME) return *static_cast<const std::int16_t*>(request.params);
    return 0;
}

// Marks the library busy for the life of the scope. Raising the flag under stateMutex waits for a
// getState that is already asking the device, and later ones see the flag, so host polls do not
// overlap the action.
class BusyScope {
public:
    BusyScope(std::atomic<bool>& flag, std::mutex& stateMutex) : flag_(flag) {
        const std::lock_guard lock(stateMutex);
        flag_.store(true);
    }
    ~BusyScope() { flag_.store(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::atomic<bool>& flag_;
};

} // namespace

std::optional<ScanFunctionMask> scanFunctionMask(std::int32_t modelType) {
    for (const MaskRow& row : kScanFunctionMasks)
        if (row.modelType == modelType) return row.mask;
    return std::nullopt;
}

ScannerLibrary::ScannerLibrary(const DeviceLayerApi& deviceLayer) : device_(deviceLayer) {}

ScannerLibrary::~ScannerLibrary() = default;

// The slots are emptied without closing sessions, so this belongs before the first newScanner. A
// missing colourVersion function counts as a failure, like a negative version.
std::int32_t ScannerLibrary::libInit() {
    if (device_.libInit() != 0) return -1;
    sessions_.fill(nullptr);
    return device_.colourVersion && device_.colourVersion() >= 0 ? 0 : -1;
}

void ScannerLibrary::libEnd() { device_.libEnd(); }

ScannerSession* ScannerLibrary::session(std::int32_t index) const {
    const auto slot = slotOf(index);
    return slot ? sessions_[static_cast<std::size_t>(*slot)] : nullptr;
}

// Builds up in the order device, memory, session, model data, kits, and a failure undoes the steps
// before it. An occupied slot is refused and keeps its session.
StatusCode ScannerLibrary::newScanner(std::int32_t index, const HostCallbacks* host) {
    const auto slot = slotOf(index);
    if (!slot) return STATUS_BAD_PARAMETER;
    const std::int32_t i = *slot;
    if (sessions_[static_cast<std::size_t>(i)]) return STATUS_FAILED;
    if (!host || !host->alloc || !host->free || !host->bufferLimit) return STATUS_BAD_PARAMETER;

    if (const StatusCode status = device_.newScanner(i, host); status != STATUS_OK) {
        device_.deleteScanner(i);
        return status;
    }

    MemBlock block{};
    block.size = sizeof(ScannerSession);
    if (host->alloc(&block) != 0 || !block.ptr) {
        device_.deleteScanner(i);
        return STATUS_NO_MEMORY;
    }
    // Placement new needs storage aligned for ScannerSession. A block that is not aligned goes
    // back to the host and is reported as lack of memory.
    if (reinterpret_cast<std::uintptr_t>(block.ptr) % alignof(ScannerSession) != 0) {
        host->free(&block);
        device_.deleteScanner(i);
        return STATUS_NO_MEMORY;
    }
    auto* s = new (block.ptr) ScannerSession;
    // The session keeps its own copies of the callbacks and the block, because closeSession needs
    // both to return the memory long after this call has ended.
    s->host = *host;
    s->block = block;
    sessions_[static_cast<std::size_t>(i)] = s;

    // closeSession would save model data that was never loaded and could replace the stored data
    // with defaults, so early failures take this shorter way out.
    auto discard = [&] {  // nothing of the model file or the kits is loaded yet
        s->~ScannerSession();
        host->free(&block);
        sessions_[static_cast<std::size_t>(i)] = nullptr;
        device_.deleteScanner(i);
    };

    ScannerInfo info{};
    if (device_.getScannerInfo(i, &info) != 0) {
        discard();
        return STATUS_FAILED;
    }
    s->modelType = info.modelType;
    if (const StatusCode status = loadModelData(s->modelType, s->modelData); status != STATUS_OK) {
        discard();
        return status;
    }
    if (!bindIceKit(s->modelType, s->iceKit, kitFiles_.ice) ||
        !bindRocGemKit(s->modelType, s->rocGemKit, kitFiles_.rocGem)) {
        // The model data is loaded by now, so the full closing applies. It also releases the first
        // kit when only the second failed to bind.
        closeSession(i);
        device_.deleteScanner(i);
        return STATUS_FAILED;
    }
    return STATUS_OK;
}

// Expects an occupied slot. The data is saved while the session still exists, and a failed save
// does not stop the closing.
void ScannerLibrary::closeSession(std::int32_t slot) {
    ScannerSession* s = sessions_[static_cast<std::size_t>(slot)];
    (void)saveModelData(s->modelType, s->modelData);
    s->iceKit.release();
    s->rocGemKit.release();
    // The block and the free callback live inside the session, so they are copied out before its
    // destructor runs.
    MemBlock block = s->block;
    const HostFree release = s->host.free;
    s->~ScannerSession();
    release(&block);
    sessions_[static_cast<std::size_t>(slot)] = nullptr;
}

// An empty slot answers STATUS_OK without calling the device layer, so a second delete succeeds
// too.
std::int32_t ScannerLibrary::deleteScanner(std::int32_t index) {
    const auto slot = slotOf(index);
    if (!slot) return STATUS_BAD_PARAMETER;
    if (!sessions_[static_cast<std::size_t>(*slot)]) return STATUS_OK;
    closeSession(*slot);
    return device_.deleteScanner(*slot);
}

std::int32_t ScannerLibrary::getAvailableScanFunction(std::int32_t index, std::int32_t* mask) {
    const auto slot = slotOf(index);
    if (!slot || !sessions_[static_cast<std::size_t>(*slot)] || !mask) return -1;
    ScannerInfo info{};
    (void)device_.getScannerInfo(*slot, &info);
    if (const auto bits = scanFunctionMask(info.modelType)) *mask = *bits;
    return 0;
}

// Needs a valid slot number but no open session; the answer is left to the device layer.
std::int32_t ScannerLibrary::getAvailableFilmFormat(std::int32_t index, std::int32_t* mask) {
    const auto slot = slotOf(index);
    if (!slot) return -1;
    return device_.getAvailableFilmFormat(*slot, mask);
}

std::int32_t ScannerLibrary::getImageAbility(std::int32_t index, std::int32_t filmFormat, HostImageAbility* out) {
    const auto slot = slotOf(index);
    if (!slot || !out) return -1;
    // Filled locally first, so a failed call leaves the caller's record untouched.
    ImageAbility ability{};
    if (device_.getImageAbility(*slot, filmFormat, &ability) != 0) return -1;
    // Width, height and resolution of the first three sizes; the padding is not written.
    auto copy = [](const ImageSize& from, ImageSize& to) {
        to.width = from.width;
        to.height = from.height;
        to.resolution = from.resolution;
    };
    copy(ability.fullSize, out->fullSize);
    copy(ability.prescanSize, out->prescanSize);
    copy(ability.indexSize, out->indexSize);
    return 0;
}

std::int32_t ScannerLibrary::getTotalScanner() { return device_.getTotalScanner(); }

std::int32_t ScannerLibrary::getScannerInfo(std::int32_t index, ScannerInfo* out) {
    const auto slot = slotOf(index);
    if (!slot) return STATUS_BAD_PARAMETER;
    return device_.getScannerInfo(*slot, out);
}

StatusCode ScannerLibrary::getState(std::int32_t index, ScannerState* state) {
    const auto slot = slotOf(index);
    if (!slot || !state) return STATUS_BAD_PARAMETER;
    const std::lock_guard lock(stateMutex_);
    if (busy_.load()) return STATUS_BUSY;
    return device_.getState(*slot, state);
}

StatusCode ScannerLibrary::action(std::int32_t index, const ActionRequest* request) {
    const auto slot = slotOf(index);
    ScannerSession* s = slot ? sessions_[static_cast<std::size_t>(*slot)] : nullptr;
    if (!s || !request) return STATUS_BAD_PARAMETER;
    const std::int32_t i = *slot;
    const bool initialise = request->action == ACTION_INITIALIZE;

    // holderKind is set before the call, unlike in the later polls, which pass a fresh record. A
    // changed holder is not an error here: the frame caches are dropped and the action goes on.
    s->state.holderKind = HOLDER_REPORT_CHANGE;
    StatusCode before = device_.getState(i, &s->state);
    if (before == STATUS_HOLDER_CHANGED) {
        dropFrameCaches(s->modelData);
    } else if (onlyInitialiseMayRun(before)) {
        if (!initialise) return before;
    } else if (before != STATUS_OK && before != STATUS_NOT_READY) {
        return before;
    }

    if (s->state.deviceState == DEVICE_STATE_NOT_READY) {
        const StatusCode warmUp = waitForWarmUp(i, *s, *request);
        // A holder change that ends the warm-up wait is treated like one seen before it: the
        // caches go and the action continues. Other results end the action.
        if (warmUp == STATUS_HOLDER_CHANGED) {
            dropFrameCaches(s->modelData);
            before = warmUp;
        } else if (warmUp != STATUS_OK) {
            return warmUp;
        }
    }

    // The session borrows the caller's request and nothing here clears the pointer afterwards, so
    // it should not be followed once the action has returned.
    s->currentRequest = request;
    // Raised only now, so the host can still call getState during a long warm-up; from here until
    // return it gets STATUS_BUSY.
    BusyScope busy(busy_, stateMutex_);
    if (isDeviceAction(request->action)) return runDeviceAction(i, *request);
    if (isJobAction(request->action)) return jobRunner_ ? jobRunner_(i, *s, *request) : STATUS_FAILED;
    return before;  // an action code the library does not know: nothing runs
}

// Asks the device layer directly, because ScannerLibrary::getState would answer STATUS_BUSY while
// the action's own flag is up. The NOT_READY test comes before the second settingUp case, so even
// initialisation is not sent to a device in that state. The polling has no limit on its number of
// tries.
StatusCode ScannerLibrary::runDeviceAction(std::int32_t index, const ActionRequest& request) {
    const bool initialise = request.action == ACTION_INITIALIZE;
    for (;;) {
        ScannerState local{};
        const StatusCode status = device_.getState(index, &local);
        const bool settingUp = initialise && onlyInitialiseMayRun(status);
        if (status != STATUS_OK && !settingUp) return status;
        if (local.deviceState == DEVICE_STATE_READY) return device_.action(index, &request);
        if (local.deviceState == DEVICE_STATE_NOT_READY) return STATUS_NOT_READY;
        if (settingUp) return device_.action(index, &request);
        // Still busy with its own operation: look again after a tick.
        pauseCancellable(clock_.get(), kTickMilliseconds, nullptr);
    }
}

// Without a callback there is no one to report to, so the wait is refused at once. Otherwise the
// device is asked first and the pause comes last: one that becomes ready after 7 seconds is asked
// at about 0, 3, 6 and 9 seconds, with progress reported at the first three. STATUS_OK is not
// enough to finish; the device state must be READY as well.
StatusCode ScannerLibrary::waitForWarmUp(std::int32_t index, ScannerSession& s, const ActionRequest& request) {
    if (!request.callback) return STATUS_NOT_READY;
    progress_.setup(frameOfRequest(request), static_cast<std::int16_t>(s.state.frameCount), request.callback,
                    request.user);
    progress_.setPhase(PHASE_SETUP);
    for (;;) {
        ScannerState local{};
        const StatusCode status = device_.getState(index, &local);
        if (status == STATUS_OK && local.deviceState == DEVICE_STATE_READY) return STATUS_OK;
        // Other statuses, a changed holder among them, leave the loop and are judged by action.
        if (status != STATUS_OK && status != STATUS_NOT_READY && status != STATUS_BUSY) return status;
        // An answer other than STATUS_OK ends the wait, which gives the host a way out while the
        // device is still warming up.
        if (const StatusCode answer = progress_.reportProgress(); answer != STATUS_OK) return answer;
        pauseCancellable(clock_.get(), kWarmUpPauseMs, nullptr);
    }
}

} // namespace pexora::scanlib
