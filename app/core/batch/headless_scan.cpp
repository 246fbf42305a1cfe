/*
 * Each RunScan call builds a fresh scan progress and returns whatever its modal run on runner_
 * gives.
 */
#include "app/core/batch/headless_scan.h"

#include "app/core/scan/scan_progress.h"

namespace pexora::core {

int RunnerScanDialog::RunScan(CFrameSetting& frame, CImageBuffer& output) {
    CScanProgress scan({context_, scanner_, runner_, frames_}, frame, output, 0, false, false, -1, -1);
    return runner_.RunModal(scan);
}

} // namespace pexora::core
