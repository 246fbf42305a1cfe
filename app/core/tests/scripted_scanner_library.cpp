/*
 * Answers the scanner library's entry points from a script that the test sets beforehand, and
 * records the calls made. The table holds plain functions, which find the one live instance
 * through a global pointer and record the call before they check its arguments. Queued answers are
 * used up front to back, after which a default applies. One mutex guards the queues, sessions and
 * call record; an action lets go of it while it runs the host's callback, so that the callback can
 * call the library again. One condition variable serves both the focus-check waits and the hold
 * and release of actions.
 */
#include "app/core/tests/scripted_scanner_library.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pexora::core::fixtures {

namespace {

// Set by the constructor and cleared by the destructor; it is the sole link from the plain entry
// functions to an instance.
std::atomic<ScriptedScannerLibrary*> g_live{nullptr};

// Nothing here writes into the block. Its effect is that an open session shows up as memory taken
// from the host.
constexpr std::uint32_t kSessionBlockSize = 4096;

// Scanner indexes count by their low 16 bits: 0x10001 means scanner 1. The result is never
// negative (-1 becomes 65535), so callers need to check the upper bound alone.
std::int32_t low16(std::int32_t index) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(index) & 0xFFFF); }

// Takes the front of the queue, or the fallback once it is empty. It does not lock, so the caller
// must hold the mutex.
template <typename Queue>
auto popOr(Queue& queue, typename Queue::value_type fallback) {
    if (queue.empty()) return fallback;
    auto value = queue.front();
    queue.pop_front();
    return value;
}

ScriptedScannerLibrary::Call makeCall(const char* name, std::int32_t index = 0, ActionCode action = -1) {
    ScriptedScannerLibrary::Call call;
    call.name = name;
    call.index = index;
    call.action = action;
    return call;
}

} // namespace

// The record starts zeroed, so a short text is followed by zero bytes. A longer one is cut at the
// field size, and a text that fills its field has no terminator.
ScannerInfo MakeScannerInfo(std::int32_t modelType, std::string_view modelName, std::string_view revision) {
    ScannerInfo info{};
    info.modelType = modelType;
    info.interfaceKind = 1;
    std::memcpy(info.modelName, modelName.data(), std::min(modelName.size(), sizeof info.modelName));
    std::memcpy(info.revision, revision.data(), std::min(revision.size(), sizeof info.revision));
    return info;
}

ScriptedScannerLibrary::ScriptedScannerLibrary() {
    ScriptedScannerLibrary* expected = nullptr;
    // The exchange succeeds only from null, so a second instance stops the process at once instead
    // of taking over the calls of the first.
    if (!g_live.compare_exchange_strong(expected, this)) {
        std::fprintf(stderr, "only one scripted scanner library at a time\n");
        std::abort();
    }
}

// Leaves open sessions alone: their blocks go back to the host through QFSDeleteScanner and
// nowhere else.
ScriptedScannerLibrary::~ScriptedScannerLibrary() { g_live.store(nullptr); }

ScriptedScannerLibrary& ScriptedScannerLibrary::live() {
    ScriptedScannerLibrary* library = g_live.load();
    if (!library) {
        std::fprintf(stderr, "the scripted scanner library was called without a live instance\n");
        std::abort();
    }
    return *library;
}

// Takes the mutex itself. The mutex is not recursive, so an entry point has to record its call
// before it locks.
void ScriptedScannerLibrary::record(Call call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Adds to what is already queued, as the other queue functions do.
void ScriptedScannerLibrary::queueCounts(std::vector<std::int32_t> counts) {
    std::lock_guard lock(mutex_);
    counts_.insert(counts_.end(), counts.begin(), counts.end());
}

void ScriptedScannerLibrary::queueOpenStatuses(std::vector<std::int32_t> statuses) {
    std::lock_guard lock(mutex_);
    openStatuses_.insert(openStatuses_.end(), statuses.begin(), statuses.end());
}

void ScriptedScannerLibrary::queueActionStatuses(ActionCode action, std::vector<std::int32_t> statuses) {
    std::lock_guard lock(mutex_);
    auto& queue = actionStatuses_[action];
    queue.insert(queue.end(), statuses.begin(), statuses.end());
}

void ScriptedScannerLibrary::queueStateAnswers(std::vector<StateAnswer> answers) {
    std::lock_guard lock(mutex_);
    stateAnswers_.insert(stateAnswers_.end(), answers.begin(), answers.end());
}

void ScriptedScannerLibrary::setState(const ScannerState& state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

// Replaces the records set before instead of adding to them. The next valid action takes them,
// whatever its code.
void ScriptedScannerLibrary::reportDuringNextAction(std::vector<ProgressInfo> records) {
    std::lock_guard lock(mutex_);
    reports_ = std::move(records);
}

void ScriptedScannerLibrary::reportFocusDuringNextAction(std::vector<FocusCheckInfo> records) {
    std::lock_guard lock(mutex_);
    focusReports_ = std::move(records);
    // Drops the answers of an earlier check, so that waitUntilFocusCall counts from this script
    // on.
    focusAnswers_.clear();
}

// Has no timeout: it blocks for good if the focus check ends with fewer callbacks.
void ScriptedScannerLibrary::waitUntilFocusCall(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return focusAnswers_.size() >= n; });
}

std::vector<FocusCheckInfo> ScriptedScannerLibrary::focusAnswers() const {
    std::lock_guard lock(mutex_);
    return focusAnswers_;
}

void ScriptedScannerLibrary::holdActions() {
    std::lock_guard lock(mutex_);
    hold_ = true;
}

// Returns once an action has made its callbacks and reached the hold point, not when it has merely
// started.
void ScriptedScannerLibrary::waitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
}

void ScriptedScannerLibrary::release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
}

std::vector<ScriptedScannerLibrary::Call> ScriptedScannerLibrary::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void ScriptedScannerLibrary::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    calls_.shrink_to_fit();
}

// Refused calls count too, because a call is recorded before its arguments are checked.
std::size_t ScriptedScannerLibrary::count(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.name == name; }));
}

// Compares the index as given, while sessions are stored under the low 16 bits, so pass the plain
// index.
bool ScriptedScannerLibrary::hasSession(std::int32_t index) const {
    std::lock_guard lock(mutex_);
    return sessions_.count(index) != 0;
}

// The entry points: plain functions, as the table holds them.
struct ScriptedEntryPoints {
    static std::int32_t libInit() {
        auto& l = ScriptedScannerLibrary::live();
        l.record(makeCall("QFSLibInit"));
        return l.initResult;
    }
    static std::int32_t libEnd() {
        ScriptedScannerLibrary::live().record(makeCall("QFSLibEnd"));
        return 0;
    }
    static std::int32_t getTotalScanner() {
        auto& l = ScriptedScannerLibrary::live();
        l.record(makeCall("QFSGetTotalScanner"));
        std::lock_guard lock(l.mutex_);
        // With two scanners and the counts 0 and 1 queued, successive calls answer 0, 1, 2, 2.
        return popOr(l.counts_, static_cast<std::int32_t>(l.scanners.size()));
    }
    static std::int32_t getScannerInfo(std::int32_t index, ScannerInfo* out) {
        auto& l = ScriptedScannerLibrary::live();
        l.record(makeCall("QFSGetScannerInfo", index));
        const std::int32_t i = low16(index);
        if (!out || i >= static_cast<std::int32_t>(l.scanners.size())) return STATUS_FAILED;
        *out = l.scanners[static_cast<std::size_t>(i)];
        return STATUS_OK;
    }
    static std::int32_t newScanner(std::int32_t index, const HostCallbacks* callbacks) {
        auto& l = ScriptedScannerLibrary::live();
        l.record(makeCall("QFSNewScanner", index));
        const std::int32_t i = low16(index);
        std::lock_guard lock(l.mutex_);
        // These refusals come before the queue is touched, so opening an index twice does not use
        // up a queued status.
        if (l.sessions_.count(i) || !callbacks || i >= static_cast<std::int32_t>(l.scanners.size())) return STATUS_FAILED;
        // A queued failure leaves no session behind; a queued 0 goes on to open one.
        if (const std::int32_t status = popOr(l.openStatuses_, 0); status != STATUS_OK) return status;
        MemBlock block{nullptr, kSessionBlockSize, 0};
        // The host's function runs with the mutex held, so it must not call back into this
        // library.
        if (callbacks->alloc(&block) != 0) return STATUS_NO_MEMORY;
        // The callbacks are kept by pointer for the later free, so the host must keep them alive
        // until the session is deleted.
        l.sessions_[i] = {block, callbacks};
        return STATUS_OK;
    }
    static std::int32_t deleteScanner(std::int32_t index) {
        auto& l = ScriptedScannerLibrary::live();
        l.record(makeCall("QFSDeleteScanner", index));
        std::lock_guard lock(l.mutex_);
        auto found = l.sessions_.find(low16(index));
        if (found == l.sessions_.end()) return STATUS_OK;
        // The block goes back through the callbacks it came from, and before the erase, which
        // destroys the stored pair.
        found->second.second->free(&found->second.first);
        l.sessions_.erase(found);
        return STATUS_OK;
    }
    static std::int32_t getAvailableScanFunction(std::int32_t index, std::int32_t* mask) {
        auto& l = ScriptedScannerLibrary::live();
        l.record(makeCall("QFSGetAvailableScanFunction", index));
        const std::int32_t i = low16(index);
        std::lock_guard lock(l.mutex_);
        if (!l.sessions_.count(i) || !mask) return -1;
        // The open session vouches for the index, which was checked against the list at opening. A
        // model not listed here leaves the mask as the caller set it and still answers 0.
        switch (l.scanners[static_cast<std::size_t>(i)].modelType) {
        case 3: *mask = 0xDF; break;
        case 5: case 6: *mask = 0x3D; break;
        case 8: case 9: *mask = 0xFF; break;
        default: break;
        }
        return 0;
    }
    // Runs in stages: record the call, take the script under the lock, make the callbacks without
    // it, wait while actions are held, then return the result. The running count stays up from the
    // second stage to the last, which makes state queries answer busy throughout.
    static std::int32_t action(std::int32_t index, ActionRequest* request) {
        auto& l = ScriptedScannerLibrary::live();
        ScriptedScannerLibrary::Call call = makeCall("QFSAction", index, request ? request->action : -1);
        if (request && request->params) {
            // The type behind the parameter pointer depends on the action code, so it is read only
            // for codes whose type is known. The values are copied, since the caller's object may
            // be gone when a test looks at the record.
            if (request->action >= ACTION_SCAN && request->action <= ACTION_FOCUS_CHECK)
                call.params = *static_cast<const ScanJobParams*>(request->params);
            if (request->action == ACTION_MOVE_TO_FRAME) call.frame = *static_cast<const std::int16_t*>(request->params);
        }
        l.record(call);
        std::vector<ProgressInfo> reports;
        std::vector<FocusCheckInfo> focus;
        {
            std::unique_lock lock(l.mutex_);
            if (!request || !l.sessions_.count(low16(index))) return STATUS_BAD_PARAMETER;
            ++l.actionsRunning_;
            // Swapping empties the script, so the records serve this action alone. Focus measures
            // stay queued until a focus check comes.
            reports.swap(l.reports_);
            if (request->action == ACTION_FOCUS_CHECK) focus.swap(l.focusReports_);
        }
        std::int32_t result = STATUS_OK;
        FocusCheckInfo info{};
        // With two measures, calls 0 and 1 send them at once, and from call 2 on the second
        // repeats every 5 ms. The limit of 2000 calls ends a check that the host neither finishes
        // nor cancels.
        for (std::size_t call = 0; !focus.empty() && request->callback && call < 2000; ++call) {
            if (call >= focus.size()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Just the measure is renewed; the other fields carry over what the host wrote in the
            // previous callback.
            info.measure = focus[std::min(call, focus.size() - 1)].measure;
            const std::int32_t answer = request->callback(0, &info, request->user);
            {
                std::lock_guard lock(l.mutex_);
                // Stored before the answer is looked at, so the callback that cancels or finishes
                // the check is counted as well.
                l.focusAnswers_.push_back(info);
                l.changed_.notify_all();
            }
            if (answer != 0) {
                result = STATUS_CANCELLED;
                break;
            }
            if (info.done) break;
        }
        for (ProgressInfo& report : reports) {
            if (request->callback && request->callback(0, &report, request->user) != 0) {
                result = STATUS_CANCELLED;
                break;
            }
        }
        std::unique_lock lock(l.mutex_);
        l.held_ = l.hold_;
        l.changed_.notify_all();
        // Waiting releases the mutex, so other threads can still query the state and get busy.
        // Without a hold the condition is already true and the action passes straight through.
        l.changed_.wait(lock, [&] { return !l.hold_; });
        l.held_ = false;
        // The queued status is used up even when a callback cancelled. With one failure queued, a
        // cancelled action returns STATUS_CANCELLED and the next one of that code returns 0.
        const std::int32_t scripted = popOr(l.actionStatuses_[request->action], 0);
        --l.actionsRunning_;
        return result != STATUS_OK ? result : scripted;
    }
    static std::int32_t getAvailableFilmFormat(std::int32_t index, std::int32_t* out) {
        ScriptedScannerLibrary::live().record(makeCall("QFSGetAvailableFilmFormat", index));
        if (out) *out = 0x1FF;
        return 0;
    }
    static std::int32_t getImageAbility(std::int32_t index, std::int32_t filmFormatBit, HostImageAbility* out) {
        auto& l = ScriptedScannerLibrary::live();
        // The film format bit is recorded in the call's action field, where a test can read it
        // back.
        l.record(makeCall("QFSGetImageAbility", index, filmFormatBit));
        if (!out) return -1;
        // A scripted failure leaves the caller's structure untouched.
        if (l.abilityStatus != 0) return l.abilityStatus;
        *out = l.ability;
        return 0;
    }
    static std::int32_t getState(std::int32_t index, ScannerState* state) {
        auto& l = ScriptedScannerLibrary::live();
        l.record(makeCall("QFSGetState", index));
        std::lock_guard lock(l.mutex_);
        if (!state) return STATUS_BAD_PARAMETER;
        if (l.actionsRunning_ > 0) return STATUS_BUSY;   // the block is left as it is
        // Reached only when no action is running, so a busy answer does not use up a queued one.
        const auto answer = popOr(l.stateAnswers_, {STATUS_OK, l.state_});
        // The holder kind is an input as well and must be read before the block is overwritten.
        const std::int32_t holderIn = state->holderKind;
        *state = answer.state;
        // A holder change is reported just to callers that asked by passing HOLDER_REPORT_CHANGE.
        // Others get STATUS_OK with the new state, and the queued answer is spent either way.
        if (holderIn != HOLDER_REPORT_CHANGE && answer.status == STATUS_HOLDER_CHANGED) return STATUS_OK;
        return answer.status;
    }
};

const ScannerLibraryApi& ScriptedScannerLibrary::api() {
    // Filled by position, so the order must follow the members of ScannerLibraryApi. Some entries
    // share a signature, such as the two that return a mask, and swapping those would still
    // compile. The table can be fetched before an instance exists; calling through it cannot.
    static const ScannerLibraryApi table{
        ScriptedEntryPoints::libInit,          ScriptedEntryPoints::libEnd,
        ScriptedEntryPoints::newScanner,       ScriptedEntryPoints::deleteScanner,
        ScriptedEntryPoints::getAvailableScanFunction, ScriptedEntryPoints::action,
        ScriptedEntryPoints::getTotalScanner,  ScriptedEntryPoints::getScannerInfo,
        ScriptedEntryPoints::getAvailableFilmFormat, ScriptedEntryPoints::getImageAbility,
        ScriptedEntryPoints::getState,
    };
    return table;
}

} // namespace pexora::core::fixtures
