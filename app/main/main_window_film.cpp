// The main window's film choice, scan-option buttons and device buttons, and the previews that
// the pages ask for. Each device operation runs in its progress dialog (or the batch) while the
// controls-ready flag is 0, so the timer leaves the controls alone meanwhile.
#include <QAbstractButton>
#include <QComboBox>

#include "app/core/batch/batch_queue.h"
#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/image/image_buffer.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/scan_progress.h"
#include "app/core/scanner/scanner.h"
#include "app/core/scanner/scanner_errors.h"
#include "app/core/scanner/scanner_select.h"
#include "app/main/main_window.h"
#include "app/main/models/main_window_states.h"
#include "app/main/models/option_buttons.h"
#include "app/main/pages/main_window_page.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/progress_dialog.h"

namespace pexora::app {
namespace {

// IndexScan refuses to start without a holder on this ScannerType, and OnEject considers a rewind
// on no other.
constexpr std::int32_t kScannerTypeWithHolderCheck = 4;
constexpr std::int32_t kNoHolder = 0;
constexpr std::int32_t kApsCartridge = 4;
constexpr std::int32_t kNoHolderStatus = 5;
// PreviewFrameArea hands this mode to CScanProgress.
constexpr std::int32_t kAreaPreviewMode = 2;

// Formats whose holder combo offers the glass choice on model type 8.
constexpr core::FilmFormatCode kGlassHolderFormats[] = {core::film::kB645, core::film::kB660, core::film::kB670,
                                                         core::film::kB680, core::film::kB690};
constexpr std::int32_t kGlassHolderScannerType = 8;

// The pages that show previews and reload when they are dropped.
constexpr int kPreviewPages[] = {mainui::kPreviewTab, mainui::kCorrectionTab, mainui::kGemTab, mainui::kExposureTab};

} // namespace

// The runner is made on first use with this window as its argument and then kept. The scans get
// the same object that runs them, both in their constructor arguments and through RunModal.
core::ProgressRunner& CPQDlog::Progress() {
    if (!progress_) progress_ = std::make_unique<qt::QtProgressRunner>(this);
    return *progress_;
}

// Each control is looked up and tested before it is connected, so a dialog without one of them
// loses that function and nothing else.
void CPQDlog::ConnectFilmAndDevices() {
    // Qt emits activated for a choice made by the user, not for setCurrentIndex. Code that moves
    // these combos itself must therefore call the apply method too, as SetWizardFilm does.
    if (auto* formats = qt::Control<QComboBox>(*this, kFilmFormatCombo))
        connect(formats, &QComboBox::activated, this, &CPQDlog::OnFormatChosen);
    // One handler serves both combos because ApplyFilmTypeAndHolder reads both again, whichever of
    // them moved.
    for (int id : {kFilmTypeCombo, kHolderCombo})
        if (auto* combo = qt::Control<QComboBox>(*this, id))
            connect(combo, &QComboBox::activated, this, [this] { ApplyFilmTypeAndHolder(); });
    const std::pair<int, void (CPQDlog::*)()> options[] = {
        {kRocButton, &CPQDlog::OnRocClicked}, {kGemButton, &CPQDlog::OnGemClicked}, {kIceButton, &CPQDlog::OnIceClicked}};
    for (const auto& [id, handler] : options)
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) connect(button, &QAbstractButton::clicked, this, handler);
    const std::pair<int, std::function<void()>> devices[] = {
        {kIndexScanButton, [this] { IndexScan(); }}, {kPreviewButton, [this] { PreviewButton(); }},
        {kScanButton, [this] { ScanButton(); }},     {kEjectButton, [this] { OnEject(); }}};
    // The lambda copies id and operation, because the devices array is gone by the time a button
    // is clicked.
    for (const auto& [id, operation] : devices)
        if (auto* button = qt::Control<QAbstractButton>(*this, id))
            connect(button, &QAbstractButton::clicked, this, [this, id, operation] { RunDeviceButton(id, operation); });
    if (auto* preferences = qt::Control<QAbstractButton>(*this, kPreferencesButton))
        connect(preferences, &QAbstractButton::clicked, this, [this] { OpenPreferences(); });
    if (auto* wizard = qt::Control<QAbstractButton>(*this, kWizardButton))
        connect(wizard, &QAbstractButton::clicked, this, [this] {
            if (context_.modelConfig.customWizard == 1) OpenCustomWizard();
        });
}

// Wraps a device operation started from a button. The flag goes back to true before CheckQuit
// runs, and the operation's own result is dropped here.
void CPQDlog::RunDeviceButton(int control, const std::function<void()>& operation) {
    controlsReady_ = false;
    operation();
    // A checkable button would stay down after the click, so it is released here. On a button that
    // is not checkable, setChecked does nothing.
    if (auto* button = qt::Control<QAbstractButton>(*this, control)) button->setChecked(false);
    controlsReady_ = true;
    CheckQuit();
}

// ---- film ----

void CPQDlog::OnFormatChosen(int position) {
    // activated also fires when the user picks the entry that is already chosen. Returning here
    // spares the frames a needless ApplyFilmFormat.
    if (position < 0 || position == formatPosition_) return;
    formatPosition_ = position;
    ApplyFilmFormat();
}

// Stores the two combo choices for the current format position, makes them the current film, and
// then discards what was previewed, corrected or measured for that format before the pages are
// told.
void CPQDlog::ApplyFilmTypeAndHolder() {
    // A negative position turns into a very large unsigned number in this cast, so the one
    // comparison below rejects both -1 and a position past the end.
    const std::size_t position = static_cast<std::size_t>(formatPosition_);
    if (position >= holderIndex_.size()) return;
    // A combo with nothing selected reports -1. The index remembered for this position then stays
    // as it was.
    if (const auto* types = qt::Control<QComboBox>(*this, kFilmTypeCombo); types && types->currentIndex() >= 0)
        filmTypeIndex_[position] = types->currentIndex();
    if (const auto* holders = qt::Control<QComboBox>(*this, kHolderCombo); holders && holders->currentIndex() >= 0)
        holderIndex_[position] = holders->currentIndex();
    const core::ModelConfig& config = context_.modelConfig;
    const core::FilmFormatCode format = core::GetFilmFormatCode(config, formatPosition_);
    // This has to precede UpdateOptionButtons at the end, which reads the film type back from the
    // context to decide whether the film counts as colour.
    context_.SetCurrentFilm(format, core::CFrameStore::GlassFlagFromHolderIndex(holderIndex_[position]),
                            core::GetFilmTypeCode(config, formatPosition_, filmTypeIndex_[position]));
    Frames().SetFilmForFormat(formatPosition_, holderIndex_[position], filmTypeIndex_[position]);
    for (std::int32_t i = 0; i < Frames().GetFrameCount(format); ++i) {
        Frames().DeletePreviewCache(format, i);
        Frames().DeleteCroppedPreviewCache(format, i);
    }
    Frames().ResetCorrections(format);
    Frames().ClearMeasurements(format);
    // The pages hear of the change after the caches, corrections and measurements are gone, so a
    // page that reads the store on this notice does not pick up the old film's data.
    NotifyPages({mainui::kIndexTab, mainui::kPreviewTab, mainui::kCorrectionTab, mainui::kExposureTab, mainui::kGemTab},
                PageNotice::FilmChanged);
    UpdateOptionButtons();
}

// Enables the index tab for a strip holder and goes to it; otherwise greys it and goes to the
// preview tab. The ROC and GEM handlers also use it to leave a tab that no longer applies.
void CPQDlog::UpdateIndexTab() {
    qt::CLockTabCtrl* tabs = Tabs();
    if (!tabs) return;
    const bool strip = Frames().IsStripHolder();
    tabs->EnableTabWithColour(mainui::kIndexTab, strip, strip ? qt::kTabBlack : qt::kTabGrey);
    SelectTab(strip ? mainui::kIndexTab : mainui::kPreviewTab);
}

// Depends on the context's current format, so the film must be set there first. The combo is
// enabled on model type 8 with one of the five listed formats; a type 8 model with another format
// gets it disabled.
void CPQDlog::UpdateHolderCombo() {
    auto* holders = qt::Control<QComboBox>(*this, kHolderCombo);
    if (!holders) return;
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    holders->setEnabled(context_.modelConfig.ScannerType == kGlassHolderScannerType &&
                        std::find(std::begin(kGlassHolderFormats), std::end(kGlassHolderFormats), format) !=
                            std::end(kGlassHolderFormats));
}

// ---- scan options ----

void CPQDlog::UpdateOptionButtons() {
    // The click handlers called at the end reload and notify pages. Should one of those lead back
    // here, the nested call returns at once instead of working on half-applied states.
    if (updatingOptions_) return;
    updatingOptions_ = true;
    const auto button = [this](int id) { return qt::Control<QAbstractButton>(*this, id); };
    const auto on = [&](int id) { return button(id) && button(id)->isChecked(); };
    const core::FilmTypeCode type = context_.GetCurrentFilmType();
    mainui::OptionButtonInputs inputs;
    inputs.rocGemKit = mainui::HasRocGemKit(context_.modelConfig.ScannerType);
    inputs.iceKit = context_.modelConfig.iceAvailable == 1;
    // IsInitialised is tested first, so the store is not asked about a film type before it is
    // ready. kColourExtra is left out even if the store counts it as colour film.
    inputs.colourFilm = Frames().IsInitialised() && Frames().IsColorFilm(type) && type != core::film::kColourExtra;
    inputs.captureMode = context_.GetPreferences().Word(core::pref::kCaptureMode);
    inputs.rocOn = on(kRocButton);
    inputs.gemOn = on(kGemButton);
    inputs.iceOn = on(kIceButton);
    const mainui::OptionButtonStates states = mainui::ComputeOptionButtons(inputs);
    const std::pair<int, const mainui::OptionButtonState&> rows[] = {
        {kRocButton, states.roc}, {kGemButton, states.gem}, {kIceButton, states.ice}};
    // Both the enabled state and the check mark are settled for the three buttons before a handler
    // runs below, since a handler may reload pages.
    for (const auto& [id, state] : rows) {
        QAbstractButton* control = button(id);
        if (!control) continue;
        if (control->isEnabled() != state.enabled) control->setEnabled(state.enabled);
        // setChecked does not emit clicked, so this alone leaves the preference word at its old
        // value; the switchOff calls below take care of that.
        if (!state.enabled && control->isChecked()) control->setChecked(false);
    }
    // The handlers read the button again. If ROC was checked and is now disabled with switchOff
    // set, the loop has unchecked it, so OnRocClicked finds it off and stores 0 in kRocOn.
    if (states.roc.switchOff) OnRocClicked();
    if (states.gem.switchOff) OnGemClicked();
    if (states.ice.switchOff) OnIceClicked();
    updatingOptions_ = false;
}

// Stores the button as 1 or 0 and throws away previews of every format, not just the current one.
// A missing button counts as off.
void CPQDlog::OnRocClicked() {
    const auto* roc = qt::Control<QAbstractButton>(*this, kRocButton);
    const bool on = roc && roc->isChecked();
    context_.GetPreferences().Word(core::pref::kRocOn) = on ? 1 : 0;
    // The exposure tab does not apply to restored scans.
    if (on && CurrentTab() == mainui::kExposureTab) UpdateIndexTab();
    if (CurrentTab() == mainui::kPreviewTab) ReloadPage(mainui::kPreviewTab);
    Frames().ClearExposureMeasured(context_.GetCurrentFilmFormat());
    InvalidateAllPreviews();
}

// Unlike the ROC and ICE handlers, this one keeps the stored previews. It clears the
// measured-exposure state of the current format and reloads the preview tab if that is showing.
void CPQDlog::OnGemClicked() {
    const auto* gem = qt::Control<QAbstractButton>(*this, kGemButton);
    const bool on = gem && gem->isChecked();
    context_.GetPreferences().Word(core::pref::kGemOn) = on ? 1 : 0;
    // The GEM tab is left when GEM goes off, whereas the exposure tab is left when ROC goes on.
    if (!on && CurrentTab() == mainui::kGemTab) UpdateIndexTab();
    if (CurrentTab() == mainui::kPreviewTab) ReloadPage(mainui::kPreviewTab);
    Frames().ClearExposureMeasured(context_.GetCurrentFilmFormat());
}

void CPQDlog::OnIceClicked() {
    const auto* ice = qt::Control<QAbstractButton>(*this, kIceButton);
    // The condition groups as (ice && ice->isChecked()) ? 1 : 0, so a missing button stores 0.
    context_.GetPreferences().Word(core::pref::kIceOn) = ice && ice->isChecked() ? 1 : 0;
    InvalidateAllPreviews();
}

// Drops preview caches and geometry across the store, reloads the four preview pages, and then
// clears the measurements format by format.
void CPQDlog::InvalidateAllPreviews() {
    Frames().DeleteAllPreviewCaches();
    Frames().ResetAllGeometry();
    for (int tab : kPreviewPages) ReloadPage(tab);
    // The model's count is held between 0 and the number of format slots; a negative count becomes
    // 0 and the loop does nothing.
    const std::int32_t formats = std::clamp(context_.modelConfig.formatCount, 0, core::kFormatSlots);
    for (std::int32_t position = 0; position < formats; ++position)
        Frames().ClearMeasurements(core::GetFilmFormatCode(context_.modelConfig, position));
    // The GEM page was reloaded above while the measurements still existed, so it is refreshed
    // once they are cleared.
    NotifyPages({mainui::kGemTab}, PageNotice::Refresh);
}

// ---- device buttons ----

bool CPQDlog::IndexScan() {
    if (context_.modelConfig.ScannerType == kScannerTypeWithHolderCheck && scanner_.GetHolderKind() == kNoHolder) {
        core::ShowScannerError(context_, kNoHolderStatus, core::kBoxOk);
        return false;
    }
    SelectTab(mainui::kIndexTab);
    core::FrameStoreFrames frames(context_);
    MainWindowPage* index = Page(mainui::kIndexTab);
    // The index page's command object goes into the scan if the page exists, otherwise a null
    // pointer does.
    core::CIndexScanProgress scan({context_, scanner_, Progress(), frames, &commands_, index ? &index->Commands() : nullptr});
    // The member points at a local object, so it is valid only while RunModal runs. It must be
    // cleared before this function returns, or it would be left dangling.
    runningIndexScan_ = &scan;
    const bool ok = Progress().RunModal(scan) == core::kIdOk;
    runningIndexScan_ = nullptr;
    NotifyPages({mainui::kIndexTab}, PageNotice::SelectFirstFrame);
    // The holder kind is recorded whatever the outcome, so a scan that was cancelled still updates
    // the preference.
    context_.GetPreferences().Word(core::pref::kHolderType) = scanner_.GetHolderKind();
    return ok;
}

// Off the index tab this previews the current frame; on it, the selected ones. Their geometry is
// reset first, so the preview does not start from an earlier crop.
void CPQDlog::PreviewButton() {
    // The holder check comes before the format and frames are read, because RebuildFramesForHolder
    // may change them.
    if (Frames().CheckHolderTypeChanged()) RebuildFramesForHolder();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    if (CurrentTab() != mainui::kIndexTab) {
        if (core::CFilmFrame* frame = CurrentFrame()) frame->ResetGeometry();
        PreviewCurrentFrame(true);
    } else {
        const FrameSelection* selection = dynamic_cast<const FrameSelection*>(Page(mainui::kIndexTab));
        const std::vector<std::int32_t> selected = selection ? selection->SelectedFrames() : std::vector<std::int32_t>{};
        // With nothing selected no preview starts, so the PreviewEnded notice is not sent either.
        if (selected.empty()) return;
        for (std::int32_t i : selected)
            if (core::CFilmFrame* frame = Frames().GetFrame(format, i)) frame->ResetGeometry();
        PreviewSelectedFrames(selected);
    }
    NotifyPages({mainui::kPreviewTab}, PageNotice::PreviewEnded);
}

core::CFilmFrame* CPQDlog::CurrentFrame() const {
    // The store's stand-in frame (no frame chosen, or none on the holder) is not one to scan.
    const std::int32_t index = Frames().GetCurrentFrameIndex();
    // With six frames, indexes 0 to 5 pass, while -1 and 6 give a null pointer that callers must
    // test.
    if (index < 0 || index >= Frames().GetFrameCount(context_.GetCurrentFilmFormat())) return nullptr;
    return Frames().GetCurrentFrame();
}

bool CPQDlog::PreviewCurrentFrame(bool selectPreviewTab) {
    if (!CurrentFrame()) return false;
    if (selectPreviewTab) SelectTab(mainui::kPreviewTab);
    return PreviewFrames(Frames().GetCurrentFrameIndex(), false, false, -1, -1);
}

// One progress object takes the whole list, so several frames are previewed in a single modal run.
bool CPQDlog::PreviewSelectedFrames(const std::vector<std::int32_t>& frameIndexes) {
    SelectTab(mainui::kPreviewTab);
    core::FrameStoreFrames frames(context_);
    core::CFrameScanProgress scan({context_, scanner_, Progress(), frames, &commands_, nullptr}, frameIndexes);
    return Progress().RunModal(scan) == core::kIdOk;
}

// x and y count only when afPoint is set; otherwise the scan gets -1 for both, as
// PreviewCurrentFrame also passes.
bool CPQDlog::PreviewFrames(std::int32_t frameIndex, bool afPoint, bool manualFocus, std::int32_t x, std::int32_t y) {
    core::FrameStoreFrames frames(context_);
    core::CFrameScanProgress scan({context_, scanner_, Progress(), frames, &commands_, nullptr}, frameIndex,
                                  afPoint ? x : -1, afPoint ? y : -1, manualFocus, false);
    return Progress().RunModal(scan) == core::kIdOk;
}

// Scans the cropped area of the current frame into a local image and stores that as the frame's
// preview. The flag and the capture mode are changed for the duration, so an added early return
// must put both back.
bool CPQDlog::PreviewFrameArea(bool afPoint, bool manualFocus, std::int32_t x, std::int32_t y) {
    controlsReady_ = false;
    core::CFilmFrame* frame = CurrentFrame();
    if (!frame) {
        // Without a frame there is nothing to preview; the controls must come back all the same.
        controlsReady_ = true;
        return false;
    }
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const std::int32_t index = Frames().GetCurrentFrameIndex();
    // Read before MarkPreviewCropped, so it tells whether the frame was already cropped when this
    // call began; the clean-up after the scan depends on that.
    const bool hadCroppedPreview = frame->IsPreviewCropped() != 0;
    core::CFrameSetting copy = frame->MarkPreviewCropped();
    scanner_.PrepareFrameGeometry(copy);
    // The tables become a straight ramp that starts over every 256 entries: entry 255 holds 255,
    // entry 256 holds 0 and entry 300 holds 44. Only the copy changes, not the frame's own
    // setting.
    for (std::size_t i = 0; i < copy.toneTables.size(); ++i) copy.toneTables[i] = static_cast<std::uint8_t>(i % 256);
    core::CPreferences& prefs = context_.GetPreferences();
    // prefs refers to the live preferences, so the scan sees capture mode 0. The saved value goes
    // back in before the pages are notified.
    const std::int32_t captureMode = prefs.Word(core::pref::kCaptureMode);
    prefs.Word(core::pref::kCaptureMode) = 0;

    // The old cropped preview goes before the scan starts, so a scan that fails leaves no cropped
    // preview in the cache.
    Frames().DeleteCroppedPreviewCache(format, index);
    core::CImageBuffer image;
    core::FrameStoreFrames frames(context_);
    bool stored = false;
    {
        core::CScanProgress scan({context_, scanner_, Progress(), frames, &commands_, nullptr}, copy, image,
                                 kAreaPreviewMode, manualFocus, false, afPoint ? x : -1, afPoint ? y : -1);
        if (Progress().RunModal(scan) == core::kIdOk) {
            core::CDibBitmap bitmap;
            const std::vector<std::uint8_t> packed = image.ToPackedDib();
            // Storing takes three successes in turn: a non-empty packed image, a bitmap built from
            // it, and a cache result that is not negative. A failure at one of them skips the rest
            // and leaves stored false.
            if (!packed.empty() && bitmap.CreateFromPackedDib(packed) != 0 &&
                Frames().SavePreviewCache(format, frame->Number(), bitmap) >= 0) {
                // Origin and resolution come from the prepared copy, but width and height from the
                // image really received.
                frame->SetPreviewInfo({copy.previewOrigin, copy.area.inputRes, image.GetWidth(), image.GetHeight()});
                stored = true;
            }
        }
    }
    // Geometry is reset only if this call was the first to crop the preview. A frame that was
    // cropped before keeps its geometry even though its cached picture is gone.
    if (!stored && !hadCroppedPreview) frame->ResetGeometry();
    prefs.Word(core::pref::kCaptureMode) = captureMode;
    NotifyPages({mainui::kPreviewTab}, PageNotice::AreaPreviewEnded);
    if (stored) NotifyPages({mainui::kGemTab}, PageNotice::Refresh);
    controlsReady_ = true;
    return stored;
}

// Collects the selected frames into the batch and runs it.
void CPQDlog::ScanButton() {
    // An earlier quit request is cleared here, so one that stands when the batch has run was made
    // since.
    quitRequested_ = false;
    if (!batch_) return;
    const auto* selection = dynamic_cast<const FrameSelection*>(Page(mainui::kIndexTab));
    std::vector<std::int32_t> frames = selection ? selection->SelectedFrames() : std::vector<std::int32_t>{};
    if (frames.empty()) return;   // the button is disabled then
    // Off the index tab only the first selected frame, the one the other pages show.
    if (CurrentTab() != mainui::kIndexTab) frames.resize(1);
    // Frames queued by an earlier run must go first, or they would be scanned again with the new
    // ones.
    batch_->Clear();
    for (std::int32_t index : frames) batch_->AddFrame(index, context_.GetPreferences());
    batch_->Run();
    CheckQuit();
}

// An APS cartridge is rewound before the eject when the preference asks for it. The conditions are
// tested left to right, so the scanner is asked for its holder only on a type 4 model with the
// preference on.
void CPQDlog::OnEject() {
    if (context_.modelConfig.ScannerType == kScannerTypeWithHolderCheck &&
        context_.GetPreferences().Word(core::pref::kApsRewindAtEject) == 1 && scanner_.GetHolderKind() == kApsCartridge)
        Rewind();
    scanner_.Eject();
}

// The result of the progress dialog is not examined: the APS previews and corrections are dropped
// and the pages reloaded even if the rewind was cancelled.
void CPQDlog::Rewind() {
    core::CRewindProgress rewind(context_, Progress(), scanner_);
    Progress().RunModal(rewind);
    Frames().DeleteApsPreviewCaches();
    Frames().ResetCorrections(core::film::kAps);
    for (int tab : {mainui::kPreviewTab, mainui::kCorrectionTab, mainui::kExposureTab}) ReloadPage(tab);
}

} // namespace pexora::app
