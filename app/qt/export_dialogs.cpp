#include "app/qt/export_dialogs.h"

#include "app/core/scanner/scanner_select.h"

namespace pexora::qt {

ExportWork::ExportWork(core::CoreContext& context, core::ProgressRunner& runner, core::CExportProgress& operation)
    : WorkProgress(context, runner, kExportDialog), export_(operation), chained_(std::move(operation.onProgress)) {
    export_.onProgress = [this](core::CExportProgress& op) { ShowProgress(op); };
}

ExportWork::~ExportWork() { export_.onProgress = std::move(chained_); }

void ExportWork::OnInitDialog() { view().SetStatusText(export_.StatusText()); }

void ExportWork::OnShown() {
    StartWorker([this] {
        export_.Work();
        return !export_.Cancelled();
    });
}

void ExportWork::OnCancel() {
    WorkProgress::OnCancel();
    export_.Cancel();
}

void ExportWork::ShowProgress(core::CExportProgress& operation) {
    const core::ExportProgressView& state = operation.View();
    view().ShowProgressBar(state.barVisible);
    view().SetProgress(state.position, state.rangeMax);
    // A cancel already taken keeps the button disabled.
    view().EnableCancel(state.cancelEnabled && !cancelled());
    CallbackHandled();
    if (chained_) chained_(operation);
}

IndexSaveWork::IndexSaveWork(core::CoreContext& context, core::ProgressRunner& runner,
                             core::CIndexSaveProgress& operation)
    : WorkProgress(context, runner, kIndexSaveDialog), save_(operation) {}

void IndexSaveWork::OnInitDialog() { view().SetStatusText(core::CIndexSaveProgress::StatusText()); }

void IndexSaveWork::OnShown() {
    StartWorker([this] {
        save_.Work();
        return !save_.Cancelled();
    });
}

bool RunnerExportDialog::RunExport(const std::string& path, core::CImageBuffer& image) {
    core::CExportProgress operation(context_, path, &image, 1, 1, true);
    ExportWork work(context_, runner_, operation);
    return runner_.RunModalFromAnyThread(work) == core::kIdOk;
}

} // namespace pexora::qt
