// The library's one progress state and the one gate through which every progress and data
// record of a scan job reaches the host's callback: one call at a time, each with a consistent
// phase, percentage and frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "pexora/device_records.h"
#include "platform/sync.h"

namespace pexora::scanlib {

class ProgressGate {
public:
    // Starts the reports of one job frame (or focus check, or warm-up wait): percent 0, phase
    // scanning, last block not yet sent.
    void setup(std::int16_t frameNumber, std::int16_t frameCount, ActionCallback callback,
               intptr_t user);

    // One progress record from the current state; 0, or 8 when the host asked to stop. Nothing
    // goes out after the frame's last data record, nor without a callback.
    std::int32_t reportProgress();
    // One data record; percent PROGRESS_PERCENT_KEEP carries the last percentage sent. The
    // state takes the record's frame, phase and last-block flag. 0, or 8.
    std::int32_t reportData(ProgressInfo info);

    // Plain accessors for the thread that owns the current phase.
    void setPhase(ScanPhase phase) { phase_.store(phase); }
    ScanPhase phase() const { return phase_.load(); }
    void setPercent(std::uint8_t percent) { percent_.store(percent); }
    std::uint8_t percent() const { return percent_.load(); }
    bool lastBlockSent() const { return lastBlockSent_.load(); }

private:
    platform::Semaphore gate_{1, 1};
    std::atomic<std::int16_t> frameNumber_{0};
    std::atomic<std::int16_t> frameCount_{0};
    std::atomic<ActionCallback> callback_{nullptr};
    std::atomic<intptr_t> user_{0};
    std::atomic<std::uint8_t> percent_{0};
    std::atomic<bool> lastBlockSent_{false};
    std::atomic<ScanPhase> phase_{PHASE_SCANNING};
};

} // namespace pexora::scanlib
