// The line collector of the measuring passes (the auto-exposure passes, the focus strips): the
// lines of a small base scan go into a job buffer one after another, in the order they arrive,
// instead of through the pipeline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pexora/device_records.h"
#include "pexora/status_codes.h"

namespace pexora::scanlib {

class ProgressGate;
class StopSignal;

struct StripCollector {
    std::uint8_t* buffer = nullptr;   // null: lines are only counted
    std::size_t capacity = 0;         // bytes of buffer; a line that does not fit ends the pass
    std::uint32_t linesStored = 0;
    std::int32_t keepOrientation = 0; // while it and linesStored are 0, the next line sets bottomUp
    std::uint8_t bottomUp = 0;        // the first line arrived numbered from the far end
    // Set to 1 when 1-byte samples arrive; 2 keeps 2-byte samples as they are; any other value
    // keeps only the high byte of each 2-byte sample.
    std::uint8_t sampleMode = 2;
    const StopSignal* thread = nullptr;  // a stop request ends the pass with 8
    ProgressGate* progress = nullptr;    // where progress-only records go
    // 1 once a line did not fit the buffer: the pass failed, whatever the device layer answers.
    StatusCode refusal = STATUS_OK;
};

// The ActionCallback of every measuring pass; user is a StripCollector*. 0, 8, a progress
// report's answer, the status it was given, or 1 for a line that does not fit the buffer.
std::int32_t collectStripLines(std::int32_t status, void* info, intptr_t user);

// The result of a measuring pass from the device layer's answer: a line the collector refused is
// the pass's failure (the device layer may have answered the refusal as a cancel).
StatusCode measuringPassResult(std::int32_t deviceAnswer, const StripCollector& collector);

} // namespace pexora::scanlib
