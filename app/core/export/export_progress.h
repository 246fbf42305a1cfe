// The export progress operation: hands a scanned image to the exporter host on a worker thread,
// follows the plug-in's progress (bar range and position, Cancel enabled once it runs), lets the
// user cancel and turns the host's failures into messages. The dialog that shows it is a thin
// view over this; headless callers run it on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/core/export/exporter_host.h"
#include "app/core/frames/index_image_file.h"

namespace pexora::core {

class CoreContext;

// The seven values handed to the host unchanged.
struct ExportOptions {
    const std::uint8_t* exifData = nullptr;
    std::int32_t exifSize = 0;
    const std::uint8_t* iccProfile = nullptr;
    std::int32_t iccSize = 0;
    const TiffTextTag* extraTags = nullptr;
    std::int32_t extraTagsSize = 0;
    std::int32_t writeJfif = 1;
};

// What the dialog shows of the progress; written on the worker, read by the view.
struct ExportProgressView {
    std::atomic<bool> barVisible{false};
    std::atomic<std::int32_t> rangeMax{0};
    std::atomic<std::int32_t> position{0};
    std::atomic<bool> cancelEnabled{false};
};

// The message shown for an ExportError code.
int ExportErrorMessage(std::int32_t code);

class CExportProgress {
public:
    CExportProgress(CoreContext& context, std::string path, CImageBuffer* image, std::int32_t textValue1,
                    std::int32_t textValue2, bool showProgressBar, const ExportOptions& options = {});
    ~CExportProgress();
    CExportProgress(const CExportProgress&) = delete;
    CExportProgress& operator=(const CExportProgress&) = delete;

    // The status line: string 9228 (9104 when that is empty).
    std::string StatusText() const;
    // The worker's body: the export, a message on failure, then finished.
    void Work();
    // Work on a thread of its own, waited for: kIdOk when the file was written, else kIdCancel.
    int RunHeadless();

    void Cancel() { cancel_ = true; }
    bool Cancelled() const { return cancel_; }
    bool Finished() const { return finished_; }
    const ExportProgressView& View() const { return view_; }
    CExporterHost& Host() { return host_; }

    // Called on the worker after each progress update (the view's refresh; tests cancel here).
    std::function<void(CExportProgress&)> onProgress;

    // The plug-in's progress callback; 0 without a current operation.
    static std::int32_t ProgressCallback(std::int32_t done, std::int32_t total, std::int32_t reserved);

private:
    CoreContext& context_;
    std::string path_;
    CImageBuffer* image_;
    std::int32_t textValue1_, textValue2_;
    bool showProgressBar_;
    ExportOptions options_;
    CExporterHost host_;
    ExportProgressView view_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
};

// The index-save operation: writes the snapshot of the index images taken on the user-interface
// thread as a sheet or an index-image file on a worker. Any failure (a false result, a JPEG or
// file error, an exception) shows 9096 and ends cancelled; finished is set in every case.
class CIndexSaveProgress {
public:
    CIndexSaveProgress(CoreContext& context, IndexSnapshot snapshot, IndexCaches& caches, std::filesystem::path path,
                       std::string extension);

    // The status line: "インデックス画像を保存しています。"
    static const char* StatusText();
    void Work();
    int RunHeadless();
    bool Cancelled() const { return cancel_; }
    bool Finished() const { return finished_; }

private:
    CoreContext& context_;
    IndexSnapshot snapshot_;
    IndexCaches& caches_;
    std::filesystem::path path_;
    std::string extension_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
};

} // namespace pexora::core
