/*
 * Carries one wizard run from the settings record to the saved files. RunWizardScan makes the film
 * current, fixes the scan options and collects the chosen frames that exist; it then gives them
 * their job and settles the output name and the overwrites, all before the first preview, and
 * hands each frame to ScanWizardFrame. The helpers take the film format from the context and the
 * settings, name and approvals from the members, so they rely on RunWizardScan having set these.
 * The first step that fails ends the run.
 */
#include "app/easy/models/wizard_scan_run.h"

#include <cstdio>
#include <vector>

#include "app/core/batch/batch_queue.h"
#include "app/core/core_context.h"
#include "app/core/export/output_choice.h"
#include "app/core/frames/frame_store.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/scanner/scanner.h"

namespace pexora::easy {

namespace {

constexpr std::int32_t kLanguageString = 27;
constexpr std::int32_t kHolderWithoutGlass = 1;
constexpr std::int32_t kAutoCropMode = 1;

// The scan options fixed by the wizard, by the options' names.
struct FixedOption {
    core::PrefKey key;
    std::int32_t value;
};
// kAutoFocus is only a starting value here: setFocusForFrame changes it during an APS run.
constexpr FixedOption kFixedOptions[] = {
    {core::PrefKey::kAutoExposurePositive, 1}, {core::PrefKey::kQuitAfterScan, 1},
    {core::PrefKey::kApsRewindAtEject, 0},     {core::PrefKey::kCaptureMode, 0},
    {core::PrefKey::kMultiSample, 0},          {core::PrefKey::kAutoFocus, 1},
    {core::PrefKey::kColorMatching, 1},        {core::PrefKey::kOutputColourSpace, 0},
};

} // namespace

// Writes into the context's own preferences, and nothing in the run puts the earlier values back.
void WizardScanRun::fixScanOptions() {
    core::CPreferences& prefs = s_.progress.context.GetPreferences();
    for (const FixedOption& option : kFixedOptions) prefs.Word(option.key) = option.value;
    prefs.Word(core::PrefKey::kIceOn) = settings_.ice;
    prefs.Word(core::PrefKey::kGemOn) = settings_.gem;
    prefs.Word(core::PrefKey::kRocOn) = settings_.roc;
}

bool WizardScanRun::RunWizardScan(const EasyWizardSettings& settings) {
    settings_ = settings;
    core::CoreContext& context = s_.progress.context;
    core::CFrameStore& frames = context.frames();
    const core::FilmFormatCode format = settings_.filmFormat;

    // The frame list is adjusted before GetFrameCount is asked below, and the film is made current
    // before the helpers read its format from the context.
    frames.AdjustFrameCount(format, core::film::kWithoutGlass, settings_.filmType);
    context.SetCurrentFilm(format, core::film::kWithoutGlass, settings_.filmType);
    frames.SetFilmForFormat(frames.FindFilmFormatIndex(format), kHolderWithoutGlass,
                            frames.FindFilmTypeIndex(format, settings_.filmType));
    frames.DeletePreviewCache(format, -1);
    frames.DeleteCroppedPreviewCache(format, -1);
    frames.ResetCorrections(format);
    fixScanOptions();

    const std::int32_t count = frames.GetFrameCount(format);
    std::vector<std::int32_t> chosen;
    bool anyFlag = false;
    for (std::int32_t i = 0; i < kWizardFrameFlags; ++i) {
        if (!settings_.frameFlags[static_cast<std::size_t>(i)]) continue;
        anyFlag = true;
        // With flags 2 and 8 set and 6 frames present, 2 is kept and 8 is dropped without a
        // message; with only 8 set the run stops below.
        if (i >= count) continue;
        chosen.push_back(i);
    }
    // Frames chosen for a longer holder than the one loaded: nothing of it can be scanned.
    if (anyFlag && chosen.empty()) {
        context.ShowMessage(kNoSuchFrame);
        return false;
    }
    // All jobs are looked up before the user is asked for a name, so a missing one stops the run
    // before any frame is scanned.
    for (std::int32_t i : chosen)
        if (!SelectPurposeJob(i, settings_.purpose)) return false;

    if (!core::ChooseOutputFile(context, s_.outputDialog, context.GetPreferences().OutputBitDepth(), base_, extension_,
                                quality_))
        return false;

    approved_.clear();
    const std::int32_t bits = context.GetPreferences().OutputBitDepth();
    if (frames.IsStripHolder()) {
        std::vector<std::int32_t> numbers;
        // The overwrite question goes by the frame's own number, not by its position in the list.
        for (std::int32_t i : chosen) numbers.push_back(frames.GetFrame(format, i)->GetScanSetting().frameNumber);
        if (!core::ConfirmOverwriteFrames(context, base_, extension_, bits, numbers, &approved_)) return false;
    } else if (!core::ConfirmOverwrite(context, base_, extension_, bits, &approved_)) {
        return false;
    }

    std::int32_t done = 0;
    for (std::int32_t i : chosen) {
        if (!ScanWizardFrame(i, done)) return false;
        ++done;
    }
    return true;
}

bool WizardScanRun::SelectPurposeJob(std::int32_t i, std::int32_t purpose) {
    core::CoreContext& context = s_.progress.context;
    core::CFrameStore& frames = context.frames();
    const core::FilmFormatCode format = context.GetCurrentFilmFormat();
    core::CFilmFrame* frame = frames.GetFrame(format, i);
    if (!frame) return false;
    const std::string name(PurposeJobName(purpose, context.LoadString(kLanguageString)));
    // Works on a copy, so a job that cannot be found leaves this frame as it was.
    core::CFrameSetting copy = frame->GetScanSetting();
    core::CJobStore& jobs = frames.GetJobStore();
    // Without its job the frame would be scanned at whatever size it had: the run stops first.
    if (name.empty() || !jobs.FindJobByName(format, kPurposeJobCategory, name, copy.area)) {
        const std::string file = name + "." + std::string(core::JobExtension(format));
        std::string text = context.LoadString(kPurposeJobMissing);
        // Room for the message, the file name and the terminating null; the two characters of %s
        // are replaced and so are spare.
        std::vector<char> buffer(text.size() + file.size() + 1);
        std::snprintf(buffer.data(), buffer.size(), text.c_str(), file.c_str());
        context.messages().Show({kPurposeJobMissing, buffer.data(), core::kBoxOk});
        return false;
    }
    frame->SetJob(jobs.FindCategory(std::string(kPurposeJobCategory)), name);
    frame->ApplyJobSettings(copy);
    return true;
}

void WizardScanRun::setFocusForFrame(std::int32_t done) {
    // An APS cartridge keeps its focus from frame to frame; a strip is focused every time.
    if (s_.progress.context.GetCurrentFilmFormat() != core::film::kAps) return;
    // done counts finished frames, not positions: with frames 3 and 5 chosen, 3 is focused and 5
    // is not.
    s_.progress.context.GetPreferences().Word(core::PrefKey::kAutoFocus) = done == 0 ? 1 : 0;
}

bool WizardScanRun::ScanWizardFrame(std::int32_t i, std::int32_t done) {
    core::CoreContext& context = s_.progress.context;
    core::CFrameStore& frames = context.frames();
    const core::FilmFormatCode format = context.GetCurrentFilmFormat();
    // A position out of range or not chosen counts as success, so it is passed over without
    // stopping the run.
    if (i < 0 || i >= frames.GetFrameCount(format) || i >= kWizardFrameFlags ||
        !settings_.frameFlags[static_cast<std::size_t>(i)])
        return true;

    setFocusForFrame(done);
    core::CFrameScanProgress preview(s_.progress, std::vector<std::int32_t>{i});
    if (s_.progress.runner.RunModal(preview) != core::kIdOk) return false;

    core::CFilmFrame* frame = frames.GetFrame(format, i);
    if (!frame) return false;
    core::CFrameSetting& setting = frame->GetScanSetting();
    // A frame locked on either side goes into the crop with the output lock alone; one without
    // locks stays unlocked.
    if (setting.area.inputLock || setting.area.outputLock) {
        setting.area.inputLock = 0;
        setting.area.outputLock = 1;
    }
    core::CDibBitmap bitmap;
    // The crop is optional: without a preview bitmap or a rectangle the frame is still scanned,
    // with the area it already has.
    if (frames.LoadPreviewBitmap(format, i, bitmap)) {
        core::Rect rectangle{};
        if (s_.progress.scanner.AutoCrop(setting, &bitmap, rectangle, kAutoCropMode)) {
            setting.autoTrim = 1;
            frame->SetTrimRect(rectangle);
            setting.autoTrim = 0;
        }
    }

    // Each frame runs as a batch of its own, so whatever the queue still holds must go first.
    s_.batch.Clear();
    setFocusForFrame(done);
    if (!s_.batch.AddFrame(i, context.GetPreferences())) return false;
    return s_.batch.RunTo(base_, extension_, quality_, approved_);
}

} // namespace pexora::easy
