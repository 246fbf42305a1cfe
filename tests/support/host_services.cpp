/*
 * Gives code under test the memory and progress callbacks of a host, and records how it uses them.
 * Plain functions without a context argument reach their ledger or export recorder through one
 * global state, where scope objects install it; action callbacks find their recorder by the user
 * value in the request. Each recorded call gets a number, runs the test's hook, and is then judged
 * and stored, so a test can cancel at a chosen call and inspect the records later. The global
 * mutex is taken before the mutex of a ledger or recorder, and is not held while a hook runs.
 */
#include "tests/support/host_services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

namespace pexora::test {
namespace {

// What the context-free host functions reach: the installed ledger and export recorder, and
// the live action recorders that a user value may name.
struct HostServicesState {
    // Guards the three fields below. Code that already holds a recorder's or ledger's own mutex
    // must not take this one, or two threads could block each other.
    std::mutex mutex;
    MemoryLedger* ledger = nullptr;
    ExportProgressRecorder* exportRecorder = nullptr;
    // A recorder is listed from its construction until detach().
    std::set<ActionCallbackRecorder*> actionRecorders;
};

// Built on first use, so objects constructed before main() can reach it whatever the order of
// static initialisation.
HostServicesState& state() {
    static HostServicesState instance;
    return instance;
}

// Ends the process, so a forgotten scope shows up at the call that needed it and is not mistaken
// for a failed allocation.
[[noreturn]] void misuse(const char* what) {
    std::fprintf(stderr, "host services: %s\n", what);
    std::abort();
}

std::string hexAddress(const void* address) {
    std::ostringstream out;
    out << address;
    return out.str();
}

constexpr int32_t kCancel = STATUS_CANCELLED;
// A data record larger than this is taken for garbage rather than copied.
constexpr uint64_t kMaxDataRecordBytes = uint64_t{1} << 30;

}  // namespace

// ---------------------------------------------------------------------------------------------
// MemoryLedger

MemoryLedger::MemoryLedger(uint32_t bufferBudget) : budget_(bufferBudget) {}

// Blocks still live are freed here, so their pointers die with the ledger. Leaks have to be read
// from outstanding() or clean() before that.
MemoryLedger::~MemoryLedger() {
    for (auto& [address, block] : live_) std::free(const_cast<void*>(address));
}

// The number counts from the ledger's first allocation, not from this call: after three
// allocations, 4 makes the next one fail. Only that one fails, and 0 matches none, because the
// counter is raised before it is compared.
void MemoryLedger::failAllocation(uint64_t n) {
    std::lock_guard lock(mutex_);
    failAt_ = n;
}

void MemoryLedger::setBufferBudget(uint32_t bytes) {
    std::lock_guard lock(mutex_);
    budget_ = bytes;
}

uint32_t MemoryLedger::bufferBudget() const {
    std::lock_guard lock(mutex_);
    return budget_;
}

// Failed allocations count too, while freeCount() counts only real frees. With three requests, one
// of them refused, and two frees, the counts are 3 and 2 though nothing is outstanding.
uint64_t MemoryLedger::allocationCount() const {
    std::lock_guard lock(mutex_);
    return allocations_;
}

uint64_t MemoryLedger::freeCount() const {
    std::lock_guard lock(mutex_);
    return frees_;
}

std::vector<MemoryLedger::Block> MemoryLedger::outstanding() const {
    std::lock_guard lock(mutex_);
    std::vector<Block> blocks;
    for (const auto& [address, block] : live_) blocks.push_back(block);
    // The blocks are looked up by address, so they are sorted to list them in the order they were
    // requested.
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        return a.allocationNumber < b.allocationNumber;
    });
    return blocks;
}

std::vector<std::string> MemoryLedger::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

bool MemoryLedger::clean() const {
    std::lock_guard lock(mutex_);
    return live_.empty() && faults_.empty();
}

// Takes no lock itself, because outstanding() and faults() each lock mutex_. The text is empty
// when there is nothing to report.
std::string MemoryLedger::report() const {
    std::ostringstream out;
    for (const Block& block : outstanding())
        out << "not freed: " << block.size << " bytes at " << block.address << " (allocation "
            << block.allocationNumber << ")\n";
    for (const std::string& fault : faults()) out << fault << '\n';
    return out.str();
}

int32_t MemoryLedger::allocate(MemBlock* block) {
    std::lock_guard lock(mutex_);
    const uint64_t number = ++allocations_;
    block->reserved = 0;
    void* address = nullptr;
    // A request for 0 bytes still asks malloc for 1, since malloc(0) may return null and would
    // look like a failure. A planned failure leaves the address null and so takes the same path as
    // real exhaustion.
    if (number != failAt_) address = std::malloc(std::max<size_t>(block->size, 1));
    if (address == nullptr) {
        // The null pointer makes a later release() of this block do nothing.
        block->ptr = nullptr;
        return -1;
    }
    // Overwrites whatever malloc left there, so code that reads a block before writing it sees the
    // same bytes in each run.
    std::memset(address, kFreshFill, block->size);
    live_[address] = Block{address, block->size, number};
    block->ptr = address;
    return 0;
}

void MemoryLedger::release(MemBlock* block) {
    if (block->ptr == nullptr) return;
    std::lock_guard lock(mutex_);
    auto found = live_.find(block->ptr);
    if (found == live_.end()) {
        // Not ours, or freed before: leave it alone rather than corrupt the heap.
        faults_.push_back("free of an address not allocated or already freed: " +
                          hexAddress(block->ptr));
        return;
    }
    // block->ptr keeps its value, so releasing the same block again ends in the fault above,
    // unless malloc has handed the address out anew.
    ++frees_;
    std::free(block->ptr);
    live_.erase(found);
}

// Scopes may nest: the inner one remembers the outer ledger and puts it back. They must therefore
// end in reverse order, and the ledger must outlive its scope.
LedgerScope::LedgerScope(MemoryLedger& ledger) {
    std::lock_guard lock(state().mutex);
    previous_ = state().ledger;
    state().ledger = &ledger;
}

LedgerScope::~LedgerScope() {
    std::lock_guard lock(state().mutex);
    state().ledger = previous_;
}

// The global mutex stays locked for the whole allocation, so a LedgerScope ending on another
// thread cannot take the ledger away midway.
int32_t hostAlloc(MemBlock* block) noexcept {
    std::lock_guard lock(state().mutex);
    if (state().ledger == nullptr) misuse("alloc called with no memory ledger installed");
    return state().ledger->allocate(block);
}

void hostFree(MemBlock* block) noexcept {
    std::lock_guard lock(state().mutex);
    if (state().ledger == nullptr) misuse("free called with no memory ledger installed");
    state().ledger->release(block);
}

uint32_t hostBufferBudget() noexcept {
    std::lock_guard lock(state().mutex);
    if (state().ledger == nullptr) misuse("buffer budget asked with no memory ledger installed");
    return state().ledger->bufferBudget();
}

HostCallbacks hostCallbacks() {
    return HostCallbacks{&hostAlloc, &hostFree, &hostBufferBudget};
}

// ---------------------------------------------------------------------------------------------
// CallbackRecorder

void CallbackRecorder::onCall(std::function<void(uint64_t)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<std::string> CallbackRecorder::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void CallbackRecorder::addFault(std::string fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

// The hook is copied under the lock but called without it, so it may itself call functions that
// lock mutex_, such as cancelAtCall() or onCall().
void CallbackRecorder::runHook(uint64_t callNumber) {
    std::function<void(uint64_t)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (hook) hook(callNumber);
}

CallbackRecorder::CallScope::CallScope(CallbackRecorder& recorder)
    : recorder_(recorder), number_(++recorder.callCount_) {
    // fetch_add returns the count before the increment. If two calls overlap, the first sees 0 and
    // the second sees 1 and records a fault; the overlap is noted, not prevented.
    if (recorder.inside_.fetch_add(1) != 0)
        recorder.addFault("call " + std::to_string(number_) +
                          " entered while another call was still inside");
}

CallbackRecorder::CallScope::~CallScope() { recorder_.inside_.fetch_sub(1); }

// ---------------------------------------------------------------------------------------------
// ActionCallbackRecorder

ActionCallbackRecorder::ActionCallbackRecorder() {
    std::lock_guard lock(state().mutex);
    state().actionRecorders.insert(this);
}

ActionCallbackRecorder::~ActionCallbackRecorder() { detach(); }

// The order matters: once erased, the recorder can't be found by new callbacks, and the wait then
// covers those already inside. Waiting first would let another call slip in. It must not be called
// from the recorder's own hook, as that call keeps active_ above 0 and the wait would never end. A
// second call finds nothing to erase.
void ActionCallbackRecorder::detach() {
    {
        std::lock_guard lock(state().mutex);
        state().actionRecorders.erase(this);
    }
    while (active_.load() != 0) std::this_thread::yield();
}

void ActionCallbackRecorder::attachTo(ActionRequest& request) const {
    request.callback = &ActionCallbackRecorder::callback;
    request.user = user();
}

// The recorder's address serves as its identity, so the object must stay in place while a request
// carries it.
intptr_t ActionCallbackRecorder::user() const { return reinterpret_cast<intptr_t>(this); }

// Finds the recorder under the global mutex, then runs the hook and handle() without it. Being
// noexcept, it ends the process if an exception escapes from either.
int32_t ActionCallbackRecorder::callback(int32_t status, void* info, intptr_t user) noexcept {
    ActionCallbackRecorder* target = nullptr;
    {
        std::lock_guard lock(state().mutex);
        // The user value is only compared, never followed, until it names a live recorder.
        for (ActionCallbackRecorder* recorder : state().actionRecorders) {
            if (recorder->user() == user) {
                target = recorder;
                // Raised while the mutex is still held, so detach() either removes the recorder
                // before this lookup or waits for this call.
                target->active_.fetch_add(1);
            }
        }
        // The owner of a stray call is unknown, so each live recorder gets the fault; with none
        // alive, stderr is the only place left.
        if (target == nullptr) {
            if (state().actionRecorders.empty())
                std::fprintf(stderr, "host services: action callback with user value %#llx and "
                                     "no live recorder\n",
                             static_cast<unsigned long long>(user));
            for (ActionCallbackRecorder* recorder : state().actionRecorders)
                recorder->addFault("call with a user value no recorder owns: " +
                                   std::to_string(user));
            return kCancel;
        }
    }
    int32_t result;
    {
        // The inner block ends the CallScope before active_ drops. After that decrement detach()
        // may return and the recorder be destroyed, so nothing may touch it any more.
        CallScope scope(*target);
        target->runHook(scope.number());
        result = target->handle(status, info, scope.number());
    }
    target->active_.fetch_sub(1);
    return result;
}

// ---------------------------------------------------------------------------------------------
// ProgressRecorder

void ProgressRecorder::cancelAtCall(uint64_t n) {
    std::lock_guard lock(mutex_);
    cancelAt_ = n;
}

std::vector<ProgressRecorder::Call> ProgressRecorder::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int32_t ProgressRecorder::handle(int32_t status, void* info, uint64_t callNumber) {
    const std::string name = "call " + std::to_string(callNumber);
    if (info == nullptr) {
        addFault(name + " without a record");
        // No Call is stored here, so calls() can hold fewer entries than there were callbacks.
        return kCancel;
    }
    const auto* record = static_cast<const ProgressInfo*>(info);
    Call call{status, *record, {}, 0};
    // The pixels are copied to call.lines below; the sender's pointer is not kept, as its buffer
    // need not outlive the call.
    call.record.data = nullptr;

    // The lock covers only the cancel state, because addFault() further down locks the same mutex.
    bool cancelled;
    {
        std::lock_guard lock(mutex_);
        // Cancelling sticks: with cancelAt_ 3, call 3 and those after it are cancelled, even if
        // cancelAtCall(0) follows.
        if (cancelAt_ != 0 && callNumber >= cancelAt_) cancelled_ = true;
        cancelled = cancelled_;
    }
    if (status != 0 || cancelled) {
        call.result = kCancel;
    } else if (record->hasData == 1 && record->reserved == 0) {
        const bool shapeOk = record->pixelsPerLine > 0 && record->lineCount > 0 &&
                             (record->bytesPerSample == 1 || record->bytesPerSample == 2) &&
                             record->channels >= 1 && record->channels <= 4;
        // Widened to 64 bits before multiplying: 50000 pixels by 50000 lines by 3 channels by 2
        // bytes is 15,000,000,000, which would wrap in 32 bits but is refused by the size limit
        // here.
        const uint64_t bytes = shapeOk ? uint64_t(record->pixelsPerLine) *
                                             uint64_t(record->lineCount) * record->channels *
                                             record->bytesPerSample
                                       : 0;
        if (!shapeOk || record->data == nullptr || bytes > kMaxDataRecordBytes) {
            // The result stays 0, so the sender is not told to stop; the test learns of it from
            // faults().
            addFault(name + ": data record with a bad shape or no data");
        } else {
            call.lines.assign(record->data, record->data + bytes);
        }
    }
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    return calls_.back().result;
}

// Rebuilds the picture from the stored records, in whatever order their lines came. The first
// record with pixels sets the format, and records that differ from it are counted and left out.
ProgressRecorder::Image ProgressRecorder::image() const {
    std::lock_guard lock(mutex_);
    Image image;
    bool first = true;
    for (const Call& call : calls_) {
        const ProgressInfo& r = call.record;
        if (call.lines.empty()) continue;
        if (first) {
            image.pixelsPerLine = r.pixelsPerLine;
            image.channels = r.channels;
            image.bytesPerSample = r.bytesPerSample;
            first = false;
        }
        if (r.pixelsPerLine != image.pixelsPerLine || r.channels != image.channels ||
            r.bytesPerSample != image.bytesPerSample || r.firstLine < 0) {
            ++image.mismatchedRecords;
            continue;
        }
        const size_t lineBytes = size_t(image.pixelsPerLine) * image.channels * image.bytesPerSample;
        const int32_t end = r.firstLine + r.lineCount;
        if (end > image.lines) {
            image.lines = end;
            image.bytes.resize(size_t(end) * lineBytes);
            image.deliveries.resize(size_t(end));
        }
        // A line sent twice keeps the later pixels, and its delivery count of 2 shows the repeat.
        std::copy(call.lines.begin(), call.lines.end(),
                  image.bytes.begin() + std::ptrdiff_t(size_t(r.firstLine) * lineBytes));
        for (int32_t line = r.firstLine; line < end; ++line) ++image.deliveries[size_t(line)];
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// FocusCheckRecorder

void FocusCheckRecorder::setSliderPositions(std::vector<int16_t> positions) {
    std::lock_guard lock(mutex_);
    positions_ = std::move(positions);
}

void FocusCheckRecorder::acceptAtCall(uint64_t n) {
    std::lock_guard lock(mutex_);
    acceptAt_ = n;
}

void FocusCheckRecorder::cancelAtCall(uint64_t n) {
    std::lock_guard lock(mutex_);
    cancelAt_ = n;
}

std::vector<FocusCheckRecorder::Call> FocusCheckRecorder::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Covers only calls that were neither cancelled nor accepted, since handle() updates it in its
// last branch alone.
uint16_t FocusCheckRecorder::largestMeasure() const {
    std::lock_guard lock(mutex_);
    return largest_;
}

int32_t FocusCheckRecorder::handle(int32_t status, void* info, uint64_t callNumber) {
    if (info == nullptr) {
        addFault("call " + std::to_string(callNumber) + " without a record");
        return kCancel;
    }
    auto* focus = static_cast<FocusCheckInfo*>(info);
    std::lock_guard lock(mutex_);
    Call call{status, focus->measure, focus->focusPosition, 0, 0, 0};
    // Cancelling wins when both limits are reached, and it leaves the caller's record unchanged.
    if (status != 0 || (cancelAt_ != 0 && callNumber >= cancelAt_)) {
        call.result = kCancel;
    } else if (acceptAt_ != 0 && callNumber >= acceptAt_) {
        focus->done = 1;
    } else {
        largest_ = std::max(largest_, focus->measure);
        // Calls count from 1. Positions 10, 20, 30 answer calls 1 to 3, and call 4 gives min(4, 3)
        // - 1 = 2, so the last position, 30, repeats from then on.
        if (!positions_.empty())
            focus->focusPosition = positions_[std::min<size_t>(callNumber, positions_.size()) - 1];
        else
            focus->focusPosition = 0;
    }
    call.positionOut = focus->focusPosition;
    call.doneOut = focus->done;
    calls_.push_back(call);
    return call.result;
}

// ---------------------------------------------------------------------------------------------
// ExportProgressRecorder

void ExportProgressRecorder::cancelAtCall(uint64_t n) {
    std::lock_guard lock(mutex_);
    cancelAt_ = n;
}

std::vector<ExportProgressRecorder::Call> ExportProgressRecorder::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int32_t ExportProgressRecorder::record(int32_t done, int32_t total, int32_t reserved) {
    CallScope scope(*this);
    // Runs before the lock is taken, so a hook that calls cancelAtCall() can still cancel this
    // very call.
    runHook(scope.number());
    std::lock_guard lock(mutex_);
    const int32_t result = cancelAt_ != 0 && scope.number() >= cancelAt_ ? 1 : 0;
    calls_.push_back(Call{done, total, reserved, result});
    return result;
}

ExportProgressScope::ExportProgressScope(ExportProgressRecorder& recorder) {
    std::lock_guard lock(state().mutex);
    previous_ = state().exportRecorder;
    state().exportRecorder = &recorder;
}

ExportProgressScope::~ExportProgressScope() {
    std::lock_guard lock(state().mutex);
    state().exportRecorder = previous_;
}

int32_t exportProgress(int32_t done, int32_t total, int32_t reserved) noexcept {
    ExportProgressRecorder* recorder;
    {
        // The lock is dropped before record(), because a hook may call functions that take the
        // global mutex, such as hostAlloc(). Nothing counts calls in progress here, so the
        // recorder must outlive the export.
        std::lock_guard lock(state().mutex);
        recorder = state().exportRecorder;
    }
    if (recorder == nullptr) misuse("export progress called with no recorder installed");
    return recorder->record(done, total, reserved);
}

}  // namespace pexora::test
