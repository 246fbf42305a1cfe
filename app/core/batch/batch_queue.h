// The batch scan-and-save: one queued entry per chosen frame, each a snapshot of the frame's scan
// settings (with the tone part of its correction baked into its tone tables), its correction and
// the preferences at queuing time. A run asks once for the output file, asks before overwriting,
// then scans, corrects and writes entry after entry on the user-interface thread; the scan and
// export dialogs, the save dialog and the frames come in through interfaces so that it also runs
// without windows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/area/frame_setting.h"
#include "app/core/correction/correct_param.h"
#include "app/core/export/output_choice.h"
#include "app/core/image/image_buffer.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/headless_progress.h"

namespace pexora::core {

class CoreContext;
class CFrameStore;
class CScanner;

// Internal commands sent to the main window around a run.
inline constexpr int kCommandUiDisable = 32783;
inline constexpr int kCommandUiEnable = 32784;

// The scan dialog: scans the frame into output (which it creates); kIdOk on success. A failure
// has been shown when it returns.
class BatchScanDialog {
public:
    virtual ~BatchScanDialog() = default;
    virtual int RunScan(CFrameSetting& frame, CImageBuffer& output) = 0;
};

// The export dialog: writes the image to path; true when it was written, false after a failure
// (shown) or a cancel.
class BatchExportDialog {
public:
    virtual ~BatchExportDialog() = default;
    virtual bool RunExport(const std::string& path, CImageBuffer& image) = 0;
};

// The frames of the current film format as the batch reads them.
class BatchFrameSource {
public:
    virtual ~BatchFrameSource() = default;
    // False for an index the current format does not have.
    virtual bool GetFrame(std::int32_t index, CFrameSetting& setting, CCorrectParam& correction) = 0;
    // The mean luminance (0-255) of the frame's cached preview; 128 without one.
    virtual std::int32_t MeanLuminance(std::int32_t frameNumber) = 0;
    // Clears the measured exposure and focus of the format's frames (the next slide is new).
    virtual void ClearMeasurements() = 0;
};

struct BatchServices {
    OutputFileDialog* outputDialog = nullptr;
    BatchScanDialog* scan = nullptr;
    BatchExportDialog* exporter = nullptr;
    BatchFrameSource* frames = nullptr;
    std::function<void(int command)> notifyMainWindow;
};

class CBatchFrame {
public:
    // Copies the three parts and bakes the correction's tone into the setting's tone tables.
    CBatchFrame(const CFrameSetting& setting, const CPreferences& preferences, const CCorrectParam& correction,
                std::int32_t contrastPivot, bool colourFilm);

    CFrameSetting setting;
    CCorrectParam correction;
    CPreferences preferences;
};

class CBatchQueue {
public:
    CBatchQueue(CoreContext& context, CScanner& scanner, BatchServices services);

    void Clear();
    // False for a negative index or one the current format has no frame for.
    bool AddFrame(std::int32_t frameIndex, const CPreferences& preferences);
    void Add(const CBatchFrame& entry) { entries_.push_back(entry); }

    // The interactive run: output choice, overwrite questions, then every entry.
    bool Run();
    // A run to a given output without the up-front questions: the caller has asked about the
    // names in approved. Any other file that would be replaced is still asked about when its
    // turn comes; a slide feeder's slides are numbered one after the other.
    bool RunTo(const std::string& base, const std::string& extension, std::int32_t jpegQuality,
               std::vector<std::string> approved = {});

    // The save dialog the runs ask with; a caller that runs to a name of its own asks with it too.
    OutputFileDialog* OutputDialog() const { return services_.outputDialog; }
    bool Failed() const { return failed_; }
    bool Busy() const { return busy_; }
    std::int32_t ScannedCount() const { return scannedCount_; }
    CImageBuffer& GetOutputImage() { return output_; }
    bool HasFrames() { return LoadFirst(); }
    const std::vector<CBatchFrame>& Entries() const { return entries_; }

private:
    enum class Numbering { None, ByFrame, Counter };
    bool RunEntries(const std::string& base, const std::string& extension, std::int32_t jpegQuality, Numbering numbering,
                    std::vector<std::string> approved);
    bool WriteEntries(const std::string& base, const std::string& extension, std::int32_t jpegQuality,
                      Numbering numbering, std::vector<std::string>& approved);
    bool LoadFirst();
    void StoreFirst();
    void RemoveFirst();
    bool ScanFirst();
    bool ApplyCorrection();
    void BeginBusy();
    bool EndBusy(bool result);
    bool IsSlideFeeder() const;
    Numbering NumberingOfRun() const;

    CoreContext& context_;
    CScanner& scanner_;
    BatchServices services_;
    std::vector<CBatchFrame> entries_;
    std::optional<CBatchFrame> working_;
    CImageBuffer output_;
    bool busy_ = false;
    bool failed_ = false;
    std::int32_t scannedCount_ = 0;
};

} // namespace pexora::core

namespace pexora::core {

// The frames of the current film format from the frame store: each frame's scan settings and
// working correction, the mean luminance of its cached preview.
class FrameStoreBatchFrames final : public BatchFrameSource {
public:
    FrameStoreBatchFrames(CoreContext& context, CFrameStore& store) : context_(context), store_(store) {}
    bool GetFrame(std::int32_t index, CFrameSetting& setting, CCorrectParam& correction) override;
    std::int32_t MeanLuminance(std::int32_t frameNumber) override;
    void ClearMeasurements() override;

private:
    CoreContext& context_;
    CFrameStore& store_;
};

// The export dialog without a window, with the batch's values (progress bar shown, JFIF header):
// the export progress operation run by a headless runner whose UI thread is the one that
// constructs it (the batch's).
class HeadlessExportDialog final : public BatchExportDialog {
public:
    explicit HeadlessExportDialog(CoreContext& context) : context_(context) {}
    bool RunExport(const std::string& path, CImageBuffer& image) override;
    HeadlessProgressRunner& runner() { return runner_; }

private:
    CoreContext& context_;
    HeadlessProgressRunner runner_;
};

} // namespace pexora::core
