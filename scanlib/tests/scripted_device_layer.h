// A device layer that answers from a script, standing in for the linked one in the tests of the
// session table and the action dispatch: what its state query reports (a queue of answers, the
// last one staying), what its actions answer, and every call it received.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "scanlib/core/session/device_layer_api.h"

namespace pexora::scanlib::fixtures {

// Hands out a table of functions that find the live object through one static pointer, count the
// call and answer from the object's public fields or its queue of states. Just one object may
// exist at a time, and the table must not be used after it is gone. The mutex guards the queue and
// the recorded holder kinds, and the counters are atomic. The result fields and onAction are
// plain, so set them while no other thread is calling.
class ScriptedDeviceLayer {
public:
    // The defaults describe a ready device with six frames, so an empty {} in a script means ready
    // and {{code}} changes the status alone.
    struct StateAnswer {
        StatusCode status = STATUS_OK;
        std::int32_t deviceState = DEVICE_STATE_READY;
        std::uint16_t frameCount = 6;
    };

    ScriptedDeviceLayer() { current() = this; }
    ~ScriptedDeviceLayer() { current() = nullptr; }
    ScriptedDeviceLayer(const ScriptedDeviceLayer&) = delete;
    ScriptedDeviceLayer& operator=(const ScriptedDeviceLayer&) = delete;

    std::int32_t modelType = 8;
    StatusCode newScannerResult = STATUS_OK;
    std::int32_t scannerInfoResult = 0;
    std::int32_t colourVersion = 0x01030101;
    // Runs on the caller's thread with no lock held, so it may block while another thread queries
    // the state. It must not throw, because the table's function is noexcept.
    std::function<StatusCode(const ActionRequest&)> onAction = [](const ActionRequest&) { return STATUS_OK; };

    // Answers of the state query in order; the last one repeats.
    void scriptStates(std::vector<StateAnswer> answers) {
        std::lock_guard lock(mutex_);
        // The rest of the old script is discarded, but the recorded holder kinds are kept.
        states_.assign(answers.begin(), answers.end());
    }
    std::vector<std::int32_t> holderKindsAsked() const {
        std::lock_guard lock(mutex_);
        return holderKinds_;
    }
    std::atomic<int> actions{0};
    std::atomic<int> newScanners{0};
    std::atomic<int> deletes{0};

    DeviceLayerApi api() const {
        DeviceLayerApi a;
        a.libInit = []() noexcept { return 0; };
        a.libEnd = []() noexcept {};
        a.newScanner = [](std::int32_t, const HostCallbacks*) noexcept {
            ++current()->newScanners;
            return current()->newScannerResult;
        };
        a.deleteScanner = [](std::int32_t) noexcept {
            ++current()->deletes;
            return 0;
        };
        a.action = [](std::int32_t, const ActionRequest* request) noexcept {
            // Counted before onAction runs, so an action that is still blocked already shows in
            // the counter.
            ++current()->actions;
            return current()->onAction(*request);
        };
        a.getAvailableFilmFormat = [](std::int32_t, std::int32_t* mask) noexcept {
            *mask = 0x1FF;
            return 0;
        };
        a.getImageAbility = [](std::int32_t, std::int32_t format, ImageAbility* out) noexcept {
            if (format != 1) return -1;
            *out = ImageAbility{{4000, 2600, 4000, {}}, {600, 400, 600, {}}, {150, 100, 150, {}}, {1, 1, 1, {}}};
            return 0;
        };
        a.getState = [](std::int32_t, ScannerState* state) noexcept { return current()->answerState(*state); };
        a.getTotalScanner = []() noexcept { return 1; };
        a.getScannerInfo = [](std::int32_t, ScannerInfo* info) noexcept {
            // The model is filled in even when scannerInfoResult reports a failure.
            info->modelType = current()->modelType;
            return current()->scannerInfoResult;
        };
        a.getScannerExtInfo = [](std::int32_t, ScannerExtInfo*) noexcept { return 0; };
        a.colourVersion = []() noexcept { return current()->colourVersion; };
        return a;
    }

private:
    static ScriptedDeviceLayer*& current() {
        static ScriptedDeviceLayer* instance = nullptr;
        return instance;
    }

    StatusCode answerState(ScannerState& state) {
        std::lock_guard lock(mutex_);
        // Recorded first, because the same field is overwritten with the answer below.
        holderKinds_.push_back(state.holderKind);
        StateAnswer answer;
        if (!states_.empty()) {
            answer = states_.front();
            // The last answer is never removed: a script of A, B answers A, B, B and so on. With
            // no script the default ready answer is used.
            if (states_.size() > 1) states_.pop_front();
        }
        state.deviceState = answer.deviceState;
        state.frameCount = answer.frameCount;
        state.holderKind = HOLDER_STRIP;
        return answer.status;
    }

    mutable std::mutex mutex_;
    std::deque<StateAnswer> states_;
    std::vector<std::int32_t> holderKinds_;
};

} // namespace pexora::scanlib::fixtures
