/*
 * Each of setup, reportProgress and reportData holds the one-permit gate from start to end, the
 * host's call included, so the host never sees a record mixed from two frames. A data record first
 * writes its values into the shared state, and later progress records are built from that state.
 * After a last block, progress stays silent until setup or another data record clears the flag.
 */
#include "scanlib/core/progress/progress_gate.h"

namespace pexora::scanlib {

namespace {

class GateHold {
public:
    // The gate has one permit and does not know its holder, so a host callback must not call setup
    // or a report on the same thread: it would wait for itself.
    explicit GateHold(platform::Semaphore& gate) : gate_(gate) { gate_.acquire(); }
    ~GateHold() { gate_.release(); }
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;

private:
    platform::Semaphore& gate_;
};

std::int32_t hostAnswer(std::int32_t result) { return result != 0 ? 8 : 0; }

} // namespace

void ProgressGate::setup(std::int16_t frameNumber, std::int16_t frameCount,
                         ActionCallback callback, intptr_t user) {
    GateHold hold(gate_);
    frameNumber_.store(frameNumber);
    frameCount_.store(frameCount);
    callback_.store(callback);
    user_.store(user);
    percent_.store(0);
    phase_.store(PHASE_SCANNING);
    lastBlockSent_.store(false);
}

std::int32_t ProgressGate::reportProgress() {
    GateHold hold(gate_);
    // Tested inside the gate: a data record with the last block may be on its way right now.
    if (lastBlockSent_.load()) return 0;
    const ActionCallback callback = callback_.load();
    if (!callback) return 0;
    ProgressInfo info{};
    info.phase = phase_.load();
    info.percent = percent_.load();
    info.frameCount = frameCount_.load();
    info.frameNumber = frameNumber_.load();
    return hostAnswer(callback(0, &info, user_.load()));
}

std::int32_t ProgressGate::reportData(ProgressInfo info) {
    GateHold hold(gate_);
    // The host gets the stored percentage in place of the keep value, and the state stays as it
    // is.
    if (info.percent == PROGRESS_PERCENT_KEEP) info.percent = percent_.load();
    else percent_.store(info.percent);
    frameNumber_.store(info.frameNumber);
    frameCount_.store(info.frameCount);
    phase_.store(info.phase);
    // Stored before the call and even without a callback, so a progress report waiting at the gate
    // finds it set.
    lastBlockSent_.store(info.lastBlock != 0);
    const ActionCallback callback = callback_.load();
    if (!callback) return 0;
    return hostAnswer(callback(0, &info, user_.load()));
}

} // namespace pexora::scanlib
