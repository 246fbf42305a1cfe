// An in-process stand-in of the scanner library behind the same table of entry points: scanners
// to enumerate, queued statuses and state answers, progress records sent to an action's
// callback, actions that block until released, and a record of every call with the job
// parameters it carried. It keeps the library's rules that the programs rely on (one session per
// index, 34 to state queries while an action runs, 8 when a callback cancels) and allocates its
// session block through the host's callbacks. One instance at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/scanner/scanner_library_api.h"

namespace pexora::core::fixtures {

ScannerInfo MakeScannerInfo(std::int32_t modelType, std::string_view modelName, std::string_view revision);

class ScriptedScannerLibrary {
public:
    struct StateAnswer {
        std::int32_t status;
        ScannerState state;
    };
    struct Call {
        std::string name;
        std::int32_t index = 0;
        ActionCode action = -1;
        std::optional<ScanJobParams> params;   // of the job actions
        std::int16_t frame = -1;               // of ACTION_MOVE_TO_FRAME
    };

    ScriptedScannerLibrary();
    ~ScriptedScannerLibrary();
    ScriptedScannerLibrary(const ScriptedScannerLibrary&) = delete;
    ScriptedScannerLibrary& operator=(const ScriptedScannerLibrary&) = delete;

    // The table whose functions reach the live instance.
    static const ScannerLibraryApi& api();

    // --- script (set before the calls)
    std::int32_t initResult = 0;
    std::vector<ScannerInfo> scanners;
    HostImageAbility ability{};
    std::int32_t abilityStatus = 0;   // what QFSGetImageAbility answers
    // Answers of QFSGetTotalScanner before it reports the scanners.
    void queueCounts(std::vector<std::int32_t> counts);
    // Statuses of QFSNewScanner before it opens the session.
    void queueOpenStatuses(std::vector<std::int32_t> statuses);
    // Results of the next actions of that code (0 once the queue is empty).
    void queueActionStatuses(ActionCode action, std::vector<std::int32_t> statuses);
    // Answers of QFSGetState; afterwards 0 and `state`.
    void queueStateAnswers(std::vector<StateAnswer> answers);
    void setState(const ScannerState& state);
    // Records sent to the callback of the next action before it ends.
    void reportDuringNextAction(std::vector<ProgressInfo> records);
    // Measures of the next focus check: one callback per measure; after the last one the last
    // measure repeats (a few milliseconds apart) until the host answers done or cancels.
    void reportFocusDuringNextAction(std::vector<FocusCheckInfo> records);
    // Waits until the focus check has made that many callbacks.
    void waitUntilFocusCall(std::size_t n);
    // The records as the host left them after each callback.
    std::vector<FocusCheckInfo> focusAnswers() const;
    // Every action waits inside the library until release().
    void holdActions();
    void waitUntilHeld();
    void release();

    // --- what happened
    std::vector<Call> calls() const;
    std::size_t count(std::string_view name) const;
    // Forgets the calls so far (a long-running user keeps the record from growing).
    void clearCalls();
    bool hasSession(std::int32_t index) const;

private:
    friend struct ScriptedEntryPoints;
    static ScriptedScannerLibrary& live();
    void record(Call call);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::int32_t> counts_;
    std::deque<std::int32_t> openStatuses_;
    std::map<ActionCode, std::deque<std::int32_t>> actionStatuses_;
    std::deque<StateAnswer> stateAnswers_;
    ScannerState state_{};
    std::vector<ProgressInfo> reports_;
    std::vector<FocusCheckInfo> focusReports_;
    std::vector<FocusCheckInfo> focusAnswers_;
    bool hold_ = false;
    bool held_ = false;
    int actionsRunning_ = 0;
    std::map<std::int32_t, std::pair<MemBlock, const HostCallbacks*>> sessions_;
    std::vector<Call> calls_;
};

} // namespace pexora::core::fixtures
