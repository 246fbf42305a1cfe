/*
 * Runs one export as a modal progress operation and reports success only when the runner returns
 * the OK id.
 */
#include "app/qt/export_dialogs.h"

#include "app/core/scanner/scanner_select.h"

namespace pexora::qt {

bool RunnerExportDialog::RunExport(const std::string& path, core::CImageBuffer& image) {
    core::CExportProgress operation(context_, runner_, path, &image, 1, 1, true);
    return runner_.RunModalFromAnyThread(operation) == core::kIdOk;
}

} // namespace pexora::qt
