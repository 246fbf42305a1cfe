// The custom scan wizard from the main window: the sheet on the window's setting, and the run
// it starts. A run is a chain of posted commands: 32802 installs the setting's film, preferences
// and jobs, asks for the output file once and scans the first chosen frame; each frame's batch
// ends with UIEnable, which posts 32800 for the next one; 32801 ejects the film and opens the
// sheet again on its last page, where "実行" runs the same setting on the next film.
#include <QAbstractButton>
#include <QComboBox>

#include <algorithm>

#include "app/core/batch/batch_queue.h"
#include "app/core/core_context.h"
#include "app/core/export/output_choice.h"
#include "app/core/frames/frame_store.h"
#include "app/core/frames/main_window_commands.h"
#include "app/core/prefs/preferences.h"
#include "app/main/main_window.h"
#include "app/main/models/main_window_states.h"
#include "app/main/models/wizard_pages.h"
#include "app/main/models/wizard_setting.h"
#include "app/main/pages/index_page.h"
#include "app/main/pages/main_window_page.h"
#include "app/main/pages/preview_page.h"
#include "app/main/wizard/wizard_correct_page.h"
#include "app/main/wizard/wizard_exposure_page.h"
#include "app/main/wizard/wizard_film_page.h"
#include "app/main/wizard/wizard_finish_page.h"
#include "app/main/wizard/wizard_ice_page.h"
#include "app/main/wizard/wizard_pref_page.h"
#include "app/main/wizard/wizard_scan_page.h"
#include "app/main/wizard/wizard_select_page.h"
#include "app/qt/controls/help_text_tracker.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"
#include "app/qt/wizard/wizard_sheet.h"

namespace pexora::app {
namespace {

namespace cmd = core::command;

constexpr int kCancelHelp = 2542;          // "カスタムスキャンウィザードを終了します"
constexpr int kNoFrameToScan = 9034;       // "指定したコマが存在しません　インデックスを確認して下さい"
// Pages whose controls are enabled again when the sheet closes without starting a run.
constexpr int kPagesGivenBack[] = {mainui::kIndexTab, mainui::kPreviewTab, mainui::kCorrectionTab,
                                   mainui::kExposureTab};

// Auto crop finds the frame inside its border with variant 1, outside with variant 0.
constexpr std::int32_t kTrimVariantInside = 1;
constexpr std::int32_t kTrimVariantOutside = 0;

} // namespace

// Made on first use and kept by the window, so a reopened sheet shows the setting that was last
// edited.
mainui::CWizardSetting& CPQDlog::WizardSetting() {
    if (!wizardSetting_) wizardSetting_ = std::make_unique<mainui::CWizardSetting>(context_);
    return *wizardSetting_;
}

// The cast gives a null pointer if the page is missing or of another class, so callers have to
// test the result.
WizardTrimStep* CPQDlog::WizardTrim() { return dynamic_cast<CPQTrimPage*>(Page(mainui::kPreviewTab)); }

// Fills the setting from the window's current format and selection, then shows the sheet. The run
// itself starts later, from the posted command, after the flag is true again.
void CPQDlog::OpenCustomWizard() {
    controlsReady_ = false;
    auto* index = dynamic_cast<CPQIndexPage*>(Page(mainui::kIndexTab));
    // The natural order is restored before the selection is read, so the frames taken into the
    // setting belong to that order.
    if (index) index->RestoreNaturalOrder();
    const std::vector<std::int32_t> selected = index ? index->SelectedFrames() : std::vector<std::int32_t>{};
    std::vector<const core::CFilmFrame*> frames;
    const std::int32_t positions = std::clamp(context_.modelConfig.formatCount, 0, core::kFormatSlots);
    // One entry is added per format position, null or not, so an index into frames is also a
    // format position.
    for (std::int32_t position = 0; position < positions; ++position)
        frames.push_back(Frames().GetFrame(core::GetFilmFormatCode(context_.modelConfig, position), -1));
    WizardSetting().Init(formatPosition_, selected, frames);
    RunWizardSheet();
    controlsReady_ = true;
}

// Shows the sheet for a fresh start, after a finished run and after a failed start;
// wizardRunActive_ and wizardStartFailed_ tell these apart.
void CPQDlog::RunWizardSheet() {
    mainui::CWizardSetting& setting = WizardSetting();
    // Paired with the RemoveText at the end, which both outcomes reach.
    helpTracker_->AddText(ui::kWizardCancelButton, context_.LoadString(kCancelHelp));
    int result = ui::kWizardCancel;
    {
        qt::CWizardSheet sheet(this);
        sheet.AddPage(new CWizardSelectPage(context_, setting));
        sheet.AddPage(new CWizardFilmPage(context_, scanner_, setting));
        sheet.AddPage(new CWizardPrefPage(context_, scanner_, setting));
        sheet.AddPage(new CWizardScanPage(context_, setting));
        sheet.AddPage(new CWizardIcePage(context_, setting));
        sheet.AddPage(new CWizardExposurePage(context_, setting));
        sheet.AddPage(new CWizardCorrectPage(context_, setting));
        auto* finish = new CWizardFinishPage(context_, setting, helpTracker_.get());
        // The finish page is opened through kWizardFinishPageIndex, so adding or moving a page
        // here means that constant must still match this position.
        sheet.AddPage(finish);
        if (wizardRunActive_) {
            // After a failed start the page is told the run is not done. The flag is cleared just
            // below, so it affects one opening of the sheet.
            finish->Model().SetDone(!wizardStartFailed_);
            sheet.SetStartPage(mainui::kWizardFinishPageIndex);
        }
        wizardStartFailed_ = false;
        result = sheet.DoModal();
    }
    if (result == ui::kWizardOk) {
        // Posting rather than calling OnWizStart lets this function and its caller return first,
        // so the sheet is destroyed and the controls flag restored before the run begins.
        commands_.Post(cmd::kWizardStart);
    } else {
        for (int tab : kPagesGivenBack)
            if (MainWindowPage* page = Page(tab)) qt::EnableAllChildren(*page, true);
        // Ends the run state, so the next sheet opens on its normal first page instead of the
        // finish page.
        wizardRunActive_ = false;
    }
    helpTracker_->RemoveText(ui::kWizardCancelButton);
}

// Decides whether a frame index belongs to the run. The switches matter only for a strip format
// with selectedFramesOnly set; otherwise each index is accepted. The range test must stay ahead of
// the array access.
bool CPQDlog::WizardScansFrame(const mainui::CWizardSetting& setting, std::int32_t index) {
    if (!Frames().IsStripFormat(setting.GetFilmFormat()) || setting.selectedFramesOnly == 0) return true;
    return index >= 0 && index < mainui::kWizardFrameSwitches &&
           setting.frameChecked[static_cast<std::size_t>(index)] != 0;
}

// Prepares the run in dependent steps: film, preferences, jobs, output name, overwrite answers,
// first frame. Leaving early posts a command, so that the sheet comes back.
void CPQDlog::OnWizStart() {
    wizardRunActive_ = true;
    wizardStartFailed_ = false;
    wizardStopRequested_ = false;
    wizardApproved_.clear();
    // PrepareForRun works on a copy, so what it changes does not show up in the setting the user
    // sees when the sheet reopens.
    mainui::CWizardSetting copy(WizardSetting());
    copy.PrepareForRun();
    const core::FilmFormatCode format = copy.GetFilmFormat();
    const std::int32_t glass = copy.GetGlassFlag();
    const core::FilmTypeCode type = copy.GetFilmType();

    // The frame count is adjusted before the index page reloads and before the loop below counts
    // the frames to scan.
    Frames().AdjustFrameCount(format, glass, type);
    ReloadPage(mainui::kIndexTab);
    SetWizardFilm(format, glass, type);

    // The setting's preferences are the ones in force for the run, fitted to this model as
    // preference.dat's are.
    const core::CPreferences kept = context_.GetPreferences();
    context_.SetPreferences(copy.preferences);
    // Fits the preferences now in the context, not the setting's copy, so it has to follow
    // SetPreferences. ApplyPreferenceChanges then compares the fitted words with the kept ones.
    context_.GetPreferences().ApplyModelTables(context_.modelConfig);
    ApplyPreferenceChanges(kept);
    const core::CPreferences& installed = context_.GetPreferences();
    // The buttons are brought into line with the installed words. setChecked does not emit
    // clicked, so the option handlers do not run and drop the previews again.
    for (const auto& [id, word] : {std::pair{kRocButton, core::pref::kRocOn}, std::pair{kGemButton, core::pref::kGemOn},
                                   std::pair{kIceButton, core::pref::kIceOn}})
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) button->setChecked(installed.Word(word) != 0);

    core::CFilmFrame* wizardFrame = copy.ChosenFrame();
    if (wizardFrame) wizardFrame->SetExposure(copy.exposure);

    // Every frame to scan takes the wizard frame's job.
    std::vector<std::int32_t> frameNumbers;
    const std::int32_t frameCount = Frames().GetFrameCount(format);
    for (std::int32_t j = 0; j < frameCount; ++j) {
        if (!WizardScansFrame(copy, j)) continue;
        core::CFilmFrame* frame = Frames().GetFrame(format, j);
        // Without a chosen frame there is no job to hand out, so no frame is changed and
        // frameNumbers stays empty.
        if (!frame || !wizardFrame) continue;
        frame->SetJob(wizardFrame->jobCategory, wizardFrame->GetJobName());
        frame->SetJobSettings(wizardFrame->GetScanSetting());
        frameNumbers.push_back(frame->Number());
    }

    // One output name for the whole run.
    mainui::CWizardSetting& setting = WizardSetting();
    core::OutputFileDialog* dialog = batch_ ? batch_->OutputDialog() : nullptr;
    const std::int32_t bits = installed.OutputBitDepth();
    // With no batch or dialog the run cannot start. The name, extension and quality come from the
    // kept setting rather than the copy, because WizardScanFrame reads them from there for each
    // frame.
    if (!dialog || !core::ChooseOutputFile(context_, *dialog, bits, setting.outputBaseName, setting.outputExtension,
                                           setting.jpegQuality)) {
        commands_.Post(cmd::kWizardStartFailed);
        return;
    }
    // A strip holder gets the overwrite question for the collected frame numbers, another holder
    // for the single name. The approvals gathered here are passed to each frame's RunTo.
    const bool agreed = Frames().IsStripHolder()
                            ? core::ConfirmOverwriteFrames(context_, setting.outputBaseName, setting.outputExtension,
                                                           bits, frameNumbers, &wizardApproved_)
                            : core::ConfirmOverwrite(context_, setting.outputBaseName, setting.outputExtension, bits,
                                                     &wizardApproved_);
    if (!agreed) {
        commands_.Post(cmd::kWizardStartFailed);
        return;
    }

    // The first frame to scan. None at all ends the run as an empty index does.
    wizardRunPosition_ = 0;
    // The search stops at the smaller of the two counts. With six frames and only 2 and 4 checked,
    // positions 0 and 1 are skipped and the run starts at 2; with none checked it ends at the
    // limit.
    const std::int32_t limit = std::min(frameCount, context_.modelConfig.maxFrameCount);
    while (wizardRunPosition_ < limit && !WizardScansFrame(copy, wizardRunPosition_)) ++wizardRunPosition_;
    if (wizardRunPosition_ >= frameCount || wizardRunPosition_ >= limit) {
        context_.ShowMessage(kNoFrameToScan);
        // The stop flag makes OnWizDone skip the eject, so the film stays in the scanner when
        // there was nothing to scan.
        wizardStopRequested_ = true;
        commands_.Post(cmd::kWizardDone);
        return;
    }
    // A failed first frame sets the stop flag, and the next kWizardNextScan then goes straight to
    // the end of the run.
    if (!WizardScanFrame()) wizardStopRequested_ = true;
}

// Brings format, glass and type to the wanted values in that order, since the holder and type
// choices are stored per format. A part that already matches the context is left alone, which
// saves the frames from being reset.
void CPQDlog::SetWizardFilm(core::FilmFormatCode format, std::int32_t glassFlag, core::FilmTypeCode type) {
    const core::ModelConfig& config = context_.modelConfig;
    if (format != context_.GetCurrentFilmFormat()) {
        const std::int32_t positions = std::clamp(config.formatCount, 0, core::kFormatSlots);
        for (std::int32_t position = 0; position < positions; ++position)
            if (core::GetFilmFormatCode(config, position) == format) {
                // A format the model does not list matches no position, and the film format then
                // stays as it is.
                formatPosition_ = position;
                ApplyFilmFormat();
                break;
            }
    }
    if (glassFlag != context_.GetCurrentGlass())
        if (auto* holders = qt::Control<QComboBox>(*this, kHolderCombo)) {
            // Entry 1 of the holder combo stands for glass and entry 0 for none. The apply call is
            // needed because setCurrentIndex does not emit activated.
            holders->setCurrentIndex(glassFlag != 0 ? 1 : 0);
            ApplyFilmTypeAndHolder();
        }
    if (type != context_.GetCurrentFilmType())
        if (auto* types = qt::Control<QComboBox>(*this, kFilmTypeCombo)) {
            types->setCurrentIndex(Frames().FindFilmTypeIndex(format, type));
            ApplyFilmTypeAndHolder();
        }
}

// Selects the frame at wizardRunPosition_, previews and corrects it if the setting needs that, and
// runs a batch holding just that frame. On false the callers set the stop flag.
bool CPQDlog::WizardScanFrame() {
    const mainui::CWizardSetting setting(WizardSetting());
    const std::int32_t position = wizardRunPosition_;
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    if (position >= Frames().GetFrameCount(format) || !WizardScansFrame(setting, position)) return true;
    if (auto* index = dynamic_cast<CPQIndexPage*>(Page(mainui::kIndexTab))) index->SelectFrame(position);
    else Frames().SetCurrentFrame(format, position);

    const bool automatic = setting.autoToneCurve || setting.autoColorBalance || setting.autoHsl || setting.autoReserved;
    // A preview is needed for auto crop, for a named correction job, or for automatic correction
    // with at least one switch on. Automatic mode with each switch off scans directly and leaves
    // the frame's correction untouched.
    const bool prescan = setting.autoTrim != 0 ||
                         (setting.correctionMode == mainui::kCorrectionJob && !setting.correctionJobName.empty()) ||
                         (setting.correctionMode == mainui::kAutomaticCorrection && automatic);
    if (prescan) {
        if (!WizardPrescan(setting)) return false;
        // WizardPrescan has already applied the correction to the whole preview. It is applied
        // once more after the crop, so that automatic steps can work on the cropped frame.
        if (setting.autoTrim != 0) {
            if (WizardTrimStep* trim = wizardTrimOverride_ ? wizardTrimOverride_ : WizardTrim())
                trim->AutoCrop(setting.trimSide == 0 ? kTrimVariantInside : kTrimVariantOutside);
            ApplyWizardCorrection(setting);
        }
    } else if (setting.correctionMode == mainui::kNoCorrection) {
        if (WizardCorrectionSteps* steps = wizardCorrectionOverride_ ? wizardCorrectionOverride_ : WizardCorrection())
            steps->ResetCorrection();
    }

    // No batch means no UIEnable to carry the chain on, so the command is posted here. The caller
    // has set the stop flag by the time it is handled, and the run ends.
    if (!batch_) {
        commands_.Post(cmd::kWizardNextScan);
        return false;
    }
    batch_->Clear();
    batch_->AddFrame(position, context_.GetPreferences());
    // The batch's end posts the next frame's command (UIEnable).
    return batch_->RunTo(setting.outputBaseName, setting.outputExtension, setting.jpegQuality, wizardApproved_) &&
           !batch_->Failed();
}

// Previews the current frame from reset geometry and applies the correction. On failure it posts
// the next command itself, because no batch will run for this frame to do so.
bool CPQDlog::WizardPrescan(const mainui::CWizardSetting& setting) {
    SelectTab(mainui::kPreviewTab);
    if (core::CFilmFrame* frame = CurrentFrame()) frame->ResetGeometry();
    if (!PreviewCurrentFrame(true)) {
        commands_.Post(cmd::kWizardNextScan);
        return false;
    }
    // The correction page reloads first, so its steps meet the new preview; the preview page
    // reloads last, after the correction has been applied.
    ReloadPage(mainui::kCorrectionTab);
    ApplyWizardCorrection(setting);
    ReloadPage(mainui::kPreviewTab);
    return true;
}

// Used after the preview and again after auto crop. An override, when set, takes the place of the
// correction page's steps; with neither, nothing is done.
void CPQDlog::ApplyWizardCorrection(const mainui::CWizardSetting& setting) {
    WizardCorrectionSteps* steps = wizardCorrectionOverride_ ? wizardCorrectionOverride_ : WizardCorrection();
    if (!steps) return;
    switch (setting.correctionMode) {
    case mainui::kNoCorrection: steps->ResetCorrection(); break;
    case mainui::kCorrectionJob: steps->ApplyCorrectionJob(setting.correctionJobName, true); break;
    case mainui::kAutomaticCorrection:
        // The steps run in this fixed order, and each is skipped when its switch is off.
        if (setting.autoColorBalance) steps->AutoColorBalance();
        if (setting.autoToneCurve) steps->AutoToneCurve();
        if (setting.autoHsl) steps->AutoHsl();
        if (setting.autoReserved) steps->AutoReserved();
        break;
    default: break;
    }
}

// Handles one frame per command and returns, leaving the batch's end to post the next. With frames
// 1 and 4 checked out of six, the call after frame 1 passes over 2 and 3 and scans 4; the one
// after that finds nothing and posts kWizardDone.
void CPQDlog::OnWizNextScan() {
    if (!wizardStopRequested_) {
        const mainui::CWizardSetting& setting = WizardSetting();
        const std::int32_t count = Frames().GetFrameCount(context_.GetCurrentFilmFormat());
        for (std::int32_t position = wizardRunPosition_ + 1; position < count; ++position) {
            if (!WizardScansFrame(setting, position)) continue;
            // The position is stored before the scan because WizardScanFrame takes its frame from
            // this member.
            wizardRunPosition_ = position;
            if (!WizardScanFrame()) wizardStopRequested_ = true;
            return;
        }
    }
    commands_.Post(cmd::kWizardDone);
}

// Ejects the film only after a run that was not stopped, with the controls flag off meanwhile. The
// sheet reopens in both cases, on the finish page, since wizardRunActive_ is still set.
void CPQDlog::OnWizDone() {
    if (!wizardStopRequested_) {
        controlsReady_ = false;
        OnEject();
        controlsReady_ = true;
    }
    RunWizardSheet();
}

// Nothing is ejected here, so the film stays in place for another try.
void CPQDlog::OnWizStartFail() {
    wizardStartFailed_ = true;
    RunWizardSheet();
}

} // namespace pexora::app
