// The batch's scan dialog without a window, for hosts and tests that run the batch headless: the
// scan dialog's own operation (the final scan of a frame into an image) run by the headless
// progress runner, the calling thread playing the UI thread.
#pragma once

#include "app/core/batch/batch_queue.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/headless_progress.h"

namespace pexora::core {

class HeadlessScanDialog final : public BatchScanDialog {
public:
    // Constructed on the thread that runs the batch.
    HeadlessScanDialog(CoreContext& context, CScanner& scanner) : context_(context), scanner_(scanner), frames_(context) {}
    int RunScan(CFrameSetting& frame, CImageBuffer& output) override;

    // The runner of the scans: its cancel script and listener, and what each scan's dialog was told.
    HeadlessProgressRunner& runner() { return runner_; }

private:
    CoreContext& context_;
    CScanner& scanner_;
    FrameStoreFrames frames_;
    HeadlessProgressRunner runner_;
};

} // namespace pexora::core
