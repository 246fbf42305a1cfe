#include "app/core/export/export_progress.h"

#include <thread>

#include "app/core/core_context.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/util/text_utils.h"

namespace pexora::core {
namespace {

// The operation the plug-in's progress reaches; one export runs at a time.
std::atomic<CExportProgress*> g_current{nullptr};

// The headless run of both operations: the body on a thread of its own, waited for; kIdOk unless
// it was cancelled (a failure cancels).
template <class Operation>
int RunOnOwnThread(Operation& operation) {
    std::thread worker([&operation] { operation.Work(); });
    worker.join();
    return operation.Cancelled() ? kIdCancel : kIdOk;
}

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

CExportProgress::CExportProgress(CoreContext& context, std::string path, CImageBuffer* image, std::int32_t textValue1,
                                 std::int32_t textValue2, bool showProgressBar, const ExportOptions& options)
    : context_(context), path_(std::move(path)), image_(image), textValue1_(textValue1), textValue2_(textValue2),
      showProgressBar_(showProgressBar), options_(options), host_(ExporterFolder(context)) {
    g_current = this;
    CExporterHost::SetProgressCallback(&CExportProgress::ProgressCallback);
}

CExportProgress::~CExportProgress() {
    CExportProgress* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

std::string CExportProgress::StatusText() const {
    std::string pattern = context_.LoadString(msg::kProcessingFile);
    if (pattern.empty()) return context_.LoadString(msg::kProcessing);
    // The table's text may name the two values and the file; ours names none of them.
    const std::string name = GetFileTitle(path_, true);
    auto replace = [&](std::string_view spec, const std::string& value) {
        if (auto at = pattern.find(spec); at != std::string::npos) pattern.replace(at, spec.size(), value);
    };
    replace("%d", std::to_string(textValue1_));
    replace("%d", std::to_string(textValue2_));
    replace("%s", name);
    return pattern;
}

void CExportProgress::Work() {
    try {
        host_.Export(path_, image_, options_.exifData, options_.exifSize, options_.iccProfile, options_.iccSize,
                     options_.extraTags, options_.extraTagsSize, options_.writeJfif);
    } catch (const ExportException& e) {
        if (!cancel_) context_.ShowMessage(ExportErrorMessage(e.code));
        cancel_ = true;
    } catch (...) {
        if (!cancel_) context_.ShowMessage(msg::kUnexpected);
        cancel_ = true;
    }
    finished_ = true;
}

int CExportProgress::RunHeadless() { return RunOnOwnThread(*this); }

std::int32_t CExportProgress::ProgressCallback(std::int32_t done, std::int32_t total, std::int32_t) {
    CExportProgress* self = g_current;
    if (!self) return 0;
    if (self->showProgressBar_) self->view_.barVisible = done != 0;
    self->view_.rangeMax = total;
    self->view_.position = done;
    self->view_.cancelEnabled = true;
    if (self->onProgress) self->onProgress(*self);
    return self->cancel_ ? 1 : 0;
}

CIndexSaveProgress::CIndexSaveProgress(CoreContext& context, IndexSnapshot snapshot, IndexCaches& caches,
                                       std::filesystem::path path, std::string extension)
    : context_(context), snapshot_(std::move(snapshot)), caches_(caches), path_(std::move(path)),
      extension_(std::move(extension)) {}

const char* CIndexSaveProgress::StatusText() { return "インデックス画像を保存しています。"; }

void CIndexSaveProgress::Work() {
    bool saved = false;
    try {
        saved = SaveIndexImage(snapshot_, caches_, path_, extension_, context_.clock.get().now());
    } catch (...) {
        saved = false;
    }
    if (!saved) {
        context_.ShowMessage(msg::kWriteFailed);
        cancel_ = true;
    }
    finished_ = true;
}

int CIndexSaveProgress::RunHeadless() { return RunOnOwnThread(*this); }

} // namespace pexora::core
