// The scan-job controller: runs the scan, prescan and index-scan actions of a session on the
// caller's thread. Each job is checked against the holder, gets its buffers from the host, moves
// to its frame, fixes its exposure and tables, and runs the pipeline of reader, line worker and
// progress ticker that hands the image to the host block by block.
//
// Auto exposure runs on an exposure thread before the tables are prepared; an index scan or
// prescan whose exposure pass read its image, and a preview kept from the previous identical
// one, are delivered whole without a pipeline. A job with a focus point is focused first (or
// takes the frame's cached position); the focus check lets the host focus by hand. Colour
// matching runs in the line stages; a job with defect correction runs its pre-pass on the exposure
// thread and its blocks through the defect-correction stage.
#pragma once

#include <cstdint>
#include <functional>

#include "scanlib/core/session/scanner_library.h"

namespace pexora::scanlib {

class ScanJobController {
public:
    explicit ScanJobController(ScannerLibrary& library) : library_(library) {}

    // The library's JobActionRunner.
    StatusCode run(std::int32_t index, ScannerSession& session, const ActionRequest& request);

    // Plugs a controller into the library for the library's lifetime.
    static void install(ScannerLibrary& library);

private:
    struct Job;

    StatusCode runScanAction(Job& job);
    StatusCode runPrescanAction(Job& job);
    StatusCode runIndexScanAction(Job& job);
    StatusCode runScanJob(Job& job);
    StatusCode runFocusCheckAction(Job& job);
    struct FocusContext focusContext(Job& job, class ProgressGate* progress);
    StatusCode validateJob(Job& job, ScanJobParams& params);
    StatusCode afterJobStep(Job& job);
    StatusCode runPipeline(Job& job, ScanJobParams& params, class JobBuffers& buffers, const BaseScanParams& pass,
                           const struct JobTables& tables, const struct JobFacts& facts, const struct DefectPath* defect,
                           const struct RestorationPath* restoration);
    StatusCode runExposureThread(const struct AutoExposureJob& job, struct AutoExposureOutcome& outcome);
    // Runs body on the exposure thread at time-critical priority and waits for it.
    StatusCode runOnExposureThread(const std::function<StatusCode(const class StopSignal*)>& body);
    StatusCode waitForIdle(std::int32_t index, ScannerState& state, bool notReadyFails);
    StatusCode moveToFrame(std::int32_t index, std::int16_t frameNumber);
    StatusCode returnHome(std::int32_t index);
    StatusCode finishFinalScan(Job& job, const ScanJobParams& params);
    void invalidateFrameCaches(Job& job, FilmFormatBit filmFormat, std::int32_t frameNumber, std::int32_t count);

    ScannerLibrary& library_;
};

} // namespace pexora::scanlib
