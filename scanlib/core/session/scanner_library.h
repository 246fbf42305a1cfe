// The scanner library's module state and the behaviour of its exports: the table of sessions
// (one per scanner index, each in one block of the host's heap), the pass-through queries, the
// action dispatch with its warm-up wait and the library-wide busy flag, the worker registry and
// the progress gate of the running job. One object per loaded library; tests make their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "pexora/scanlib_records.h"
#include "platform/clock.h"
#include "scanlib/core/kits/kit_bindings.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/progress/progress_gate.h"
#include "scanlib/core/session/device_layer_api.h"
#include "scanlib/core/threads/worker_registry.h"

namespace pexora::scanlib {

inline constexpr int kSessionSlots = 8;

// Everything the library keeps for one open scanner index.
struct ScannerSession {
    HostCallbacks host{};
    MemBlock block{};           // the session's own block, for its release
    ModelData modelData;
    std::int32_t modelType = 0;
    ScannerState state{};
    const ActionRequest* currentRequest = nullptr;
    IceKitBinding iceKit;
    RocGemKitBinding rocGemKit;
};

// Runs one of the four job actions (scan, prescan, index scan, focus check) for a session.
using JobActionRunner = std::function<StatusCode(std::int32_t index, ScannerSession& session,
                                                 const ActionRequest& request)>;

// Files loaded in place of the kits (tests); empty names load the model's own kits.
struct KitFiles {
    std::string ice;
    std::string rocGem;
};

class ScannerLibrary {
public:
    explicit ScannerLibrary(const DeviceLayerApi& deviceLayer);
    ~ScannerLibrary();
    ScannerLibrary(const ScannerLibrary&) = delete;
    ScannerLibrary& operator=(const ScannerLibrary&) = delete;

    // The exports.
    std::int32_t libInit();
    void libEnd();
    StatusCode newScanner(std::int32_t index, const HostCallbacks* host);
    std::int32_t deleteScanner(std::int32_t index);
    std::int32_t getAvailableScanFunction(std::int32_t index, std::int32_t* mask);
    StatusCode action(std::int32_t index, const ActionRequest* request);
    std::int32_t getAvailableFilmFormat(std::int32_t index, std::int32_t* mask);
    std::int32_t getImageAbility(std::int32_t index, std::int32_t filmFormat, HostImageAbility* out);
    StatusCode getState(std::int32_t index, ScannerState* state);
    std::int32_t getTotalScanner();
    std::int32_t getScannerInfo(std::int32_t index, ScannerInfo* out);

    // Module state used by the job actions.
    ScannerSession* session(std::int32_t index) const;
    WorkerRegistry& workers() { return workers_; }
    ProgressGate& progress() { return progress_; }
    platform::ClockSlot& clock() { return clock_; }
    const DeviceLayerApi& device() const { return device_; }
    bool busy() const { return busy_.load(); }

    // Seams: the job actions (built on top of this module) and the kit files.
    void setJobActionRunner(JobActionRunner runner) { jobRunner_ = std::move(runner); }
    void setKitFiles(KitFiles files) { kitFiles_ = std::move(files); }

private:
    // Closes an open session: saves its model data, releases its kits, frees its block.
    void closeSession(std::int32_t slot);
    StatusCode waitForWarmUp(std::int32_t index, ScannerSession& session, const ActionRequest& request);
    StatusCode runDeviceAction(std::int32_t index, const ActionRequest& request);

    DeviceLayerApi device_;
    std::array<ScannerSession*, kSessionSlots> sessions_{};
    std::atomic<bool> busy_{false};
    // Held by a state query from its look at the busy flag until its answer, and by an action
    // while it raises the flag: a query that found the library idle ends before the action's
    // job reaches the device, and none starts after it.
    std::mutex stateMutex_;
    WorkerRegistry workers_;
    ProgressGate progress_;
    platform::ClockSlot clock_;
    JobActionRunner jobRunner_;
    KitFiles kitFiles_;
};

// The SCAN_OPTION_* bits a model supports; none for a model outside the table.
std::optional<ScanFunctionMask> scanFunctionMask(std::int32_t modelType);

} // namespace pexora::scanlib
