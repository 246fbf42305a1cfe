// The export and index-save dialogs: the GUI-free export and index-save operations run as
// progress dialogs on the WorkProgress base, so a QtProgressRunner shows them in a window and a
// HeadlessProgressRunner without one. The export dialog shares the scan dialog's template (3024)
// and with it the remembered position; the index save (3025) cannot be cancelled.
#pragma once

#include "app/core/batch/batch_queue.h"
#include "app/core/export/export_progress.h"
#include "app/core/scan/work_progress.h"

namespace pexora::qt {

inline constexpr int kExportDialog = 3024;
inline constexpr int kIndexSaveDialog = 3025;

// Runs a CExportProgress: its progress reaches the bar and the Cancel button, a cancel reaches
// the plug-in through the operation's flag. A progress handler set on the operation beforehand
// is still called after the view's update.
class ExportWork final : public core::WorkProgress {
public:
    ExportWork(core::CoreContext& context, core::ProgressRunner& runner, core::CExportProgress& operation);
    ~ExportWork() override;   // the operation gets its own handler back

    void OnInitDialog() override;
    void OnShown() override;
    void OnCancel() override;

private:
    void ShowProgress(core::CExportProgress& operation);

    core::CExportProgress& export_;
    std::function<void(core::CExportProgress&)> chained_;
};

// Runs a CIndexSaveProgress; its Cancel button stays disabled and Escape does nothing.
class IndexSaveWork final : public core::WorkProgress {
public:
    IndexSaveWork(core::CoreContext& context, core::ProgressRunner& runner, core::CIndexSaveProgress& operation);

    void OnInitDialog() override;
    void OnShown() override;
    bool UserCanCancel() const override { return false; }

private:
    core::CIndexSaveProgress& save_;
};

// The batch's export dialog on a runner: the batch's values (progress bar shown, JFIF header).
class RunnerExportDialog final : public core::BatchExportDialog {
public:
    RunnerExportDialog(core::CoreContext& context, core::ProgressRunner& runner) : context_(context), runner_(runner) {}
    bool RunExport(const std::string& path, core::CImageBuffer& image) override;

private:
    core::CoreContext& context_;
    core::ProgressRunner& runner_;
};

} // namespace pexora::qt
