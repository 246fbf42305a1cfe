// The batch's scan dialog: the scan dialog's own operation (the final scan of a frame into an
// image) on a progress runner, the program's windows or none. Without a window, for hosts and
// tests that run the batch headless, the headless runner's calling thread plays the UI thread.
#pragma once

#include "app/core/batch/batch_queue.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/headless_progress.h"

namespace pexora::core {

// The batch's scan dialog on a progress runner (the program's windows, or none).
class RunnerScanDialog final : public BatchScanDialog {
public:
    RunnerScanDialog(CoreContext& context, CScanner& scanner, ProgressRunner& runner)
        : context_(context), scanner_(scanner), runner_(runner), frames_(context) {}
    int RunScan(CFrameSetting& frame, CImageBuffer& output) override;

private:
    CoreContext& context_;
    CScanner& scanner_;
    ProgressRunner& runner_;
    FrameStoreFrames frames_;
};

class HeadlessScanDialog final : public BatchScanDialog {
public:
    // Constructed on the thread that runs the batch.
    HeadlessScanDialog(CoreContext& context, CScanner& scanner) : dialog_(context, scanner, runner_) {}
    int RunScan(CFrameSetting& frame, CImageBuffer& output) override { return dialog_.RunScan(frame, output); }

    // The runner of the scans: its cancel script and listener, and what each scan's dialog was told.
    HeadlessProgressRunner& runner() { return runner_; }

private:
    HeadlessProgressRunner runner_;
    RunnerScanDialog dialog_;
};

} // namespace pexora::core
