/*
 * Runs an export or an index save on a progress dialog's worker and reports the outcome.
 * OnInitDialog sets the status line, OnShown starts the worker, and the worker function returns
 * whether the job succeeded. During an export the host calls PluginProgress, which updates the
 * view and hands a cancel back to the plug-in. Exceptions from either job are caught in the worker
 * function and turned into messages, except after a cancel.
 */
#include "app/core/export/export_progress.h"

#include "app/core/core_context.h"
#include "app/core/util/text_utils.h"

namespace pexora::core {
namespace {

namespace msg {
inline constexpr int kUnexpected = 9091;
inline constexpr int kWriteFailed = 9096;
inline constexpr int kProcessing = 9104;
inline constexpr int kProcessingFile = 9228;
} // namespace msg

} // namespace

int ExportErrorMessage(std::int32_t code) {
    switch (code) {
    // A plug-in's failure is a failed write; the disk-space text would send the user looking
    // for space that is there.
    case EXPORT_ERROR_PLUGIN:
    case EXPORT_ERROR_FILE: return msg::kWriteFailed;
    case EXPORT_ERROR_MEMORY: return text::kOutOfMemory;
    default: return msg::kUnexpected;
    }
}

// The image and the pointers in options are kept without copying their data, which must last until
// the worker has ended.
CExportProgress::CExportProgress(CoreContext& context, ProgressRunner& runner, std::string path, CImageBuffer* image,
                                 std::int32_t textValue1, std::int32_t textValue2, bool showProgressBar,
                                 const ExportOptions& options)
    : WorkProgress(context, runner, progress::kExportDialog), path_(std::move(path)), image_(image),
      textValue1_(textValue1), textValue2_(textValue2), showProgressBar_(showProgressBar), options_(options),
      host_(ExporterFolder(context)) {
    host_.SetProgress([this](std::int32_t done, std::int32_t total) { return PluginProgress(done, total); });
}

std::string CExportProgress::StatusText() const {
    std::string pattern = context().LoadString(msg::kProcessingFile);
    if (pattern.empty()) return context().LoadString(msg::kProcessing);
    // The table's text may name the two values and the file; ours names none of them.
    const std::string name = GetFileTitle(path_, true);
    // Replaces the first match only, and a missing one is no error. The second %d call therefore
    // meets the second place: "%d/%d" with 3 and 12 becomes "3/12". The name goes in last, so a %d
    // inside it stays as it is.
    auto replace = [&](std::string_view spec, const std::string& value) {
        if (auto at = pattern.find(spec); at != std::string::npos) pattern.replace(at, spec.size(), value);
    };
    replace("%d", std::to_string(textValue1_));
    replace("%d", std::to_string(textValue2_));
    replace("%s", name);
    return pattern;
}

void CExportProgress::OnInitDialog() { view().SetStatusText(StatusText()); }

void CExportProgress::OnShown() {
    StartWorker([this] { return Export(); });
}

bool CExportProgress::Export() {
    try {
        host_.Export(path_, image_, options_.exifData, options_.exifSize, options_.iccProfile, options_.iccSize,
                     options_.extraTags, options_.extraTagsSize, options_.writeJfif);
        // A cancel taken after the plug-in's last progress call still makes a finished export
        // return false.
        return !cancelled();
    } catch (const ExportException& e) {
        // A cancelled plug-in fails too; the user asked for it, so nothing is shown.
        if (!cancelled()) context().ShowMessage(ExportErrorMessage(e.code));
    } catch (...) {
        if (!cancelled()) context().ShowMessage(msg::kUnexpected);
    }
    return false;
}

std::int32_t CExportProgress::PluginProgress(std::int32_t done, std::int32_t total) {
    if (showProgressBar_) view().ShowProgressBar(done != 0);
    view().SetProgress(done, total);
    // A cancel already taken keeps the button disabled.
    view().EnableCancel(!cancelled());
    CallbackHandled();
    if (onProgress) onProgress(done, total);
    // Read again after the view and onProgress have had their turn, so a cancel taken meanwhile
    // reaches the plug-in in this same call; 1 asks it to stop.
    return cancelled() ? 1 : 0;
}

// The caches are held by reference and must outlive the worker; the snapshot, path and extension
// belong to this object.
CIndexSaveProgress::CIndexSaveProgress(CoreContext& context, ProgressRunner& runner, IndexSnapshot snapshot,
                                       IndexCaches& caches, std::filesystem::path path, std::string extension)
    : WorkProgress(context, runner, progress::kIndexSaveDialog), snapshot_(std::move(snapshot)), caches_(caches),
      path_(std::move(path)), extension_(std::move(extension)) {}

void CIndexSaveProgress::OnInitDialog() { SetStatusTextId(text::kIndexSaving); }

void CIndexSaveProgress::OnShown() {
    StartWorker([this] { return Save(); });
}

bool CIndexSaveProgress::Save() {
    bool saved = false;
    try {
        saved = SaveIndexImage(snapshot_, caches_, path_, extension_, context().clock.get().now());
    } catch (...) {
        saved = false;
    }
    if (!saved) context().ShowMessage(msg::kWriteFailed);
    return saved;
}

} // namespace pexora::core
