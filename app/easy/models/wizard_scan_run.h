// The easy wizard's scan run: the chosen film made current with its default frame list, the
// purpose's scan job on every chosen frame, the scan options the easy program does not let the
// user choose, one output name, the overwrite question by frame number, then per frame a
// preview with automatic crop and the scan and save through the batch. Device work runs in the
// progress dialogs of the services; the run itself is synchronous on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/scan/scan_progress.h"
#include "app/easy/models/easy_wizard_settings.h"

namespace pexora::core {
class CBatchQueue;
class OutputFileDialog;
} // namespace pexora::core

namespace pexora::easy {

// The message of a purpose's scan job that cannot be read (%s: the job file's name).
inline constexpr int kPurposeJobMissing = 61020;
inline constexpr int kNoSuchFrame = 9034;

struct WizardRunServices {
    core::ProgressServices progress;
    core::OutputFileDialog& outputDialog;
    core::CBatchQueue& batch;
};

class WizardScanRun {
public:
    explicit WizardScanRun(WizardRunServices services) : s_(std::move(services)) {}

    // True when every chosen frame was scanned and saved, or when no frame was chosen; false when
    // the user refused the output file or an overwrite, a purpose job could not be read, no
    // chosen frame is on the holder, or a preview or scan failed or was cancelled.
    bool RunWizardScan(const EasyWizardSettings& settings);

    // Gives the frame at position i the purpose's job; false (shown) when its file cannot be read.
    bool SelectPurposeJob(std::int32_t i, std::int32_t purpose);
    bool ScanWizardFrame(std::int32_t i, std::int32_t done);

    const std::string& OutputBase() const { return base_; }
    const std::string& OutputExtension() const { return extension_; }

private:
    void fixScanOptions();
    void setFocusForFrame(std::int32_t done);

    WizardRunServices s_;
    EasyWizardSettings settings_;
    std::string base_;
    std::string extension_;
    std::int32_t quality_ = 0;
    std::vector<std::string> approved_;   // existing files the user agreed to replace
};

} // namespace pexora::easy
