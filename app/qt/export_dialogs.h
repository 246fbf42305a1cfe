// The batch's export dialog on a progress runner: the GUI-free export operation (a WorkProgress of
// template 3024, which it shares with the scan dialog and with it the remembered position) run by
// a QtProgressRunner in a window, or by a HeadlessProgressRunner without one.
#pragma once

#include "app/core/batch/batch_queue.h"
#include "app/core/export/export_progress.h"
#include "app/core/scan/work_progress.h"

namespace pexora::qt {

// The batch's values: progress bar shown, JFIF header.
class RunnerExportDialog final : public core::BatchExportDialog {
public:
    RunnerExportDialog(core::CoreContext& context, core::ProgressRunner& runner) : context_(context), runner_(runner) {}
    bool RunExport(const std::string& path, core::CImageBuffer& image) override;

private:
    core::CoreContext& context_;
    core::ProgressRunner& runner_;
};

} // namespace pexora::qt
