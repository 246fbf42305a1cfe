// The scan dialog's work without a window, for hosts and tests that run the batch headless: the
// final scan of a frame through the scanner object, its blocks through the scan-data queue into a
// heap image kept turned as the program keeps its images. Progress records reach an observer on
// the library's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "app/core/batch/batch_queue.h"
#include "pexora/device_records.h"

namespace pexora::core {

class CScanDataQueue;

class HeadlessScan final : public BatchScanDialog {
public:
    explicit HeadlessScan(CScanner& scanner) : scanner_(scanner) {}
    int RunScan(CFrameSetting& frame, CImageBuffer& output) override;

    // Called for every progress record; a true result cancels the scan.
    std::function<bool(const ProgressInfo&)> onProgress;

private:
    static std::int32_t Callback(std::int32_t status, void* info, std::intptr_t user);

    CScanner& scanner_;
    CScanDataQueue* queue_ = nullptr;
    std::int32_t lines_ = 0;
    std::atomic<bool> cancelled_{false};
};

} // namespace pexora::core
