// The export and index-save progress operations: the dialogs 3024 and 3025 on the one protocol of
// the progress dialogs. The export hands a scanned image to the exporter host on the dialog's
// worker, shows the plug-in's progress (bar range and position, Cancel enabled once it runs),
// stops the plug-in on Cancel and turns the host's failures into messages. The index save writes
// the snapshot of the index images taken on the user-interface thread; it cannot be cancelled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/core/export/exporter_host.h"
#include "app/core/frames/index_image_file.h"
#include "app/core/scan/work_progress.h"

namespace pexora::core {

namespace progress {
inline constexpr int kExportDialog = 3024;      // the scan dialog's template
inline constexpr int kIndexSaveDialog = 3025;
} // namespace progress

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

// The message shown for an ExportError code.
int ExportErrorMessage(std::int32_t code);

class CExportProgress final : public WorkProgress {
public:
    CExportProgress(CoreContext& context, ProgressRunner& runner, std::string path, CImageBuffer* image,
                    std::int32_t textValue1, std::int32_t textValue2, bool showProgressBar,
                    const ExportOptions& options = {});

    // The status line: string 9228 (9104 when that is empty).
    std::string StatusText() const;
    void OnInitDialog() override;
    void OnShown() override;
    CExporterHost& Host() { return host_; }

    // Called on the worker after each progress of the plug-in has reached the view (rows done,
    // rows in all); a test may hold the plug-in here.
    std::function<void(std::int32_t done, std::int32_t total)> onProgress;

private:
    // The export, a message on failure; false after a failure or a cancel.
    bool Export();
    std::int32_t PluginProgress(std::int32_t done, std::int32_t total);

    std::string path_;
    CImageBuffer* image_;
    std::int32_t textValue1_, textValue2_;
    bool showProgressBar_;
    ExportOptions options_;
    CExporterHost host_;
};

// Any failure of the save (a false result, a JPEG or file error, an exception) shows 9096 and
// ends the dialog cancelled.
class CIndexSaveProgress final : public WorkProgress {
public:
    CIndexSaveProgress(CoreContext& context, ProgressRunner& runner, IndexSnapshot snapshot, IndexCaches& caches,
                       std::filesystem::path path, std::string extension);

    // The status line "インデックス画像を保存しています。".
    void OnInitDialog() override;
    void OnShown() override;
    bool UserCanCancel() const override { return false; }

private:
    bool Save();

    IndexSnapshot snapshot_;
    IndexCaches& caches_;
    std::filesystem::path path_;
    std::string extension_;
};

} // namespace pexora::core
