// The host's services as a test host provides them: the three memory functions with a ledger,
// a recording ActionCallback for scan and focus-check actions, and a recording export progress
// function. Tests of every lower module use these in place of the programs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/scanlib_records.h"

namespace pexora::test {

// ---------------------------------------------------------------------------------------------
// Memory

// Keeps every block handed out by the host's alloc until it comes back through free. The C
// memory functions carry no context, so a test installs one ledger for its scope with
// LedgerScope; libraries may call from any thread.
class MemoryLedger {
public:
    struct Block {
        const void* address;
        uint32_t size;
        uint64_t allocationNumber;  // 1-based, counting failed allocations too
    };

    // Fresh blocks are filled with this byte so that code relying on zeroed memory shows up.
    static constexpr uint8_t kFreshFill = 0xA5;

    explicit MemoryLedger(uint32_t bufferBudget = HOST_BUFFER_BUDGET_DEFAULT);
    ~MemoryLedger();  // releases whatever is still outstanding
    MemoryLedger(const MemoryLedger&) = delete;
    MemoryLedger& operator=(const MemoryLedger&) = delete;

    // The n-th allocation (1-based) fails as the host's does: ptr null, result -1. 0: none.
    void failAllocation(uint64_t n);
    void setBufferBudget(uint32_t bytes);
    uint32_t bufferBudget() const;

    uint64_t allocationCount() const;
    uint64_t freeCount() const;
    std::vector<Block> outstanding() const;   // blocks not freed, in allocation order
    std::vector<std::string> faults() const;  // frees of addresses this ledger does not hold
    bool clean() const;                       // nothing outstanding and no faults
    std::string report() const;               // outstanding blocks with sizes, then faults

    int32_t allocate(MemBlock* block);
    void release(MemBlock* block);

private:
    mutable std::mutex mutex_;
    uint32_t budget_;
    uint64_t failAt_ = 0;
    uint64_t allocations_ = 0;
    uint64_t frees_ = 0;
    std::map<const void*, Block> live_;
    std::vector<std::string> faults_;
};

// Makes a ledger the one the host functions use, for the scope; restores the previous one.
class LedgerScope {
public:
    explicit LedgerScope(MemoryLedger& ledger);
    ~LedgerScope();
    LedgerScope(const LedgerScope&) = delete;
    LedgerScope& operator=(const LedgerScope&) = delete;

private:
    MemoryLedger* previous_;
};

// The host functions; they abort with a message when no ledger is installed.
int32_t hostAlloc(MemBlock* block) noexcept;
void hostFree(MemBlock* block) noexcept;
uint32_t hostBufferBudget() noexcept;
HostCallbacks hostCallbacks();

// ---------------------------------------------------------------------------------------------
// Action callbacks

// Common part of the recording callbacks: numbering, the check that calls never overlap, a
// hook that runs inside each call, and the list of faults seen.
class CallbackRecorder {
public:
    CallbackRecorder() = default;
    virtual ~CallbackRecorder() = default;
    CallbackRecorder(const CallbackRecorder&) = delete;
    CallbackRecorder& operator=(const CallbackRecorder&) = delete;

    // Runs inside every call with its 1-based number (e.g. to hold a call open or to act as a
    // slow host). Set it before the library runs.
    void onCall(std::function<void(uint64_t callNumber)> hook);
    uint64_t callCount() const { return callCount_.load(); }
    std::vector<std::string> faults() const;

protected:
    // Brackets one call: numbers it and records a fault when another call is still inside.
    class CallScope {
    public:
        explicit CallScope(CallbackRecorder& recorder);
        ~CallScope();
        uint64_t number() const { return number_; }

    private:
        CallbackRecorder& recorder_;
        uint64_t number_;
    };
    void runHook(uint64_t callNumber);
    void addFault(std::string fault);

    mutable std::mutex mutex_;

private:
    std::atomic<uint64_t> callCount_{0};
    std::atomic<int> inside_{0};
    std::function<void(uint64_t)> hook_;
    std::vector<std::string> faults_;
};

// Base of the recorders that stand behind an ActionCallback; the request's user value names the
// recorder, so several can be live at once. A call with a user value that no live recorder owns
// is recorded as a fault in every live recorder and answered with 8.
class ActionCallbackRecorder : public CallbackRecorder {
public:
    ActionCallbackRecorder();
    ~ActionCallbackRecorder() override;  // waits for calls still inside

    // Routes the request's reports here (sets callback and user).
    void attachTo(ActionRequest& request) const;
    intptr_t user() const;
    static int32_t callback(int32_t status, void* info, intptr_t user) noexcept;

protected:
    virtual int32_t handle(int32_t status, void* info, uint64_t callNumber) = 0;
    // Stops routing calls here and waits for calls still inside; every derived destructor
    // calls it first, before its own members go.
    void detach();

private:
    std::atomic<int> active_{0};
};

// The scan and progress dialogs' callback: records every record, copies the lines of every data
// record (the library may reuse its buffer once the call returns) and answers as the hosts do:
// 8 for a nonzero status or once cancelled, else 0.
class ProgressRecorder : public ActionCallbackRecorder {
public:
    ~ProgressRecorder() override { detach(); }
    struct Call {
        int32_t status;
        ProgressInfo record;         // as received, with data cleared
        std::vector<uint8_t> lines;  // the copied lines of a data record
        int32_t result;
    };
    struct Image {
        int32_t pixelsPerLine = 0;
        int32_t lines = 0;  // one past the highest line delivered
        uint8_t channels = 0;
        uint8_t bytesPerSample = 0;
        std::vector<uint8_t> bytes;  // lines top to bottom
        std::vector<uint32_t> deliveries;  // times each line was delivered
        uint32_t mismatchedRecords = 0;    // data records whose geometry differs from the first
    };

    // The user cancels before the n-th call (1-based): it and every later call answer 8.
    void cancelAtCall(uint64_t n);
    std::vector<Call> calls() const;
    // The copied lines of the data records, placed by firstLine.
    Image image() const;

protected:
    int32_t handle(int32_t status, void* info, uint64_t callNumber) override;

private:
    uint64_t cancelAt_ = 0;
    bool cancelled_ = false;
    std::vector<Call> calls_;
};

// The manual focus dialog's callback for ACTION_FOCUS_CHECK: answers 8 for a nonzero status;
// from its second call on answers 8 once the user has cancelled, and sets done 1 (answering 0)
// once the user has accepted; otherwise keeps the largest measure and sets focusPosition to the
// slider position.
class FocusCheckRecorder : public ActionCallbackRecorder {
public:
    ~FocusCheckRecorder() override { detach(); }
    struct Call {
        int32_t status;
        uint16_t measure;
        int16_t positionIn;   // focusPosition as the library passed it
        int16_t positionOut;  // as the host left it
        uint8_t doneOut;
        int32_t result;
    };

    // The slider positions set by the 1st, 2nd, ... call; the last one stays. Default: 0.
    // The user accepts, or cancels, before the n-th call (1-based) and the answer holds for every
    // later call. The hosts look at both only from their second call on; a script may ask for
    // the first, to show what a library does with done set at once.
    void setSliderPositions(std::vector<int16_t> positions);
    void acceptAtCall(uint64_t n);
    void cancelAtCall(uint64_t n);
    std::vector<Call> calls() const;
    uint16_t largestMeasure() const;

protected:
    int32_t handle(int32_t status, void* info, uint64_t callNumber) override;

private:
    std::vector<int16_t> positions_;
    uint64_t acceptAt_ = 0;
    uint64_t cancelAt_ = 0;
    uint16_t largest_ = 0;
    std::vector<Call> calls_;
};

// ---------------------------------------------------------------------------------------------
// Export progress

// The export dialog's progress function: records (done, total, reserved) and answers the
// dialog's cancel flag, which stays set once the user has cancelled. The function carries no
// context, so a test installs one recorder for its scope with ExportProgressScope.
class ExportProgressRecorder : public CallbackRecorder {
public:
    struct Call {
        int32_t done;
        int32_t total;
        int32_t reserved;
        int32_t result;
    };

    void cancelAtCall(uint64_t n);  // the n-th call (1-based) and every later one answer 1
    std::vector<Call> calls() const;
    int32_t record(int32_t done, int32_t total, int32_t reserved);

private:
    uint64_t cancelAt_ = 0;
    std::vector<Call> calls_;
};

class ExportProgressScope {
public:
    explicit ExportProgressScope(ExportProgressRecorder& recorder);
    ~ExportProgressScope();
    ExportProgressScope(const ExportProgressScope&) = delete;
    ExportProgressScope& operator=(const ExportProgressScope&) = delete;

private:
    ExportProgressRecorder* previous_;
};

// Has the type of the plug-ins' ExportProgressProc; aborts when no recorder is installed. Keep
// the scope open until the export has returned.
int32_t exportProgress(int32_t done, int32_t total, int32_t reserved) noexcept;

}  // namespace pexora::test
