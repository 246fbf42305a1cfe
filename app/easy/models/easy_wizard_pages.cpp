/*
 * Drives the six wizard pages over one shared settings object: a page loads its part when it
 * becomes active, and pages 1 to 5 write theirs back on leaving. The film is also set in the
 * context, where page 3 finds it for the frame list and pages 4 and 6 for the monochrome test.
 * OnWizardNext and OnWizardBack return a step, a stay or the template of a page to jump to.
 * Between pages 2 and 3, startIndex starts the timer for one index scan, and indexPending stays
 * set until a scan succeeds.
 */
#include "app/easy/models/easy_wizard_pages.h"

#include <algorithm>
#include <cstdio>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/model/model_tables.h"

namespace pexora::easy {

namespace {

constexpr int kTypeListPositions = 6;

core::CFrameStore& Frames(core::CoreContext& context) { return context.frames(); }

} // namespace

// ---- page 1 ----

SelectFilmPageModel::SelectFilmPageModel(core::CoreContext& context, EasyWizardSettings* settings)
    : context_(context), settings_(settings) {
    // One type position is remembered per format, so switching to the other format and back
    // restores the earlier choice. The model's defaults fill it at first.
    for (int slot = 0; slot < static_cast<int>(remembered_.size()); ++slot)
        remembered_[static_cast<std::size_t>(slot)] = core::GetDefaultFilmTypeIndex(context_.modelConfig, slot);
}

std::vector<std::string> SelectFilmPageModel::FormatEntries() { return {"35mm", "APS カートリッジ"}; }

std::vector<std::string> SelectFilmPageModel::TypeEntries() const {
    std::vector<std::string> entries;
    for (int position = 0; position < kTypeListPositions; ++position) {
        const core::FilmTypeId id = core::GetFilmTypeId(context_.modelConfig, format_, position);
        // An id of 0 marks an unused position, so the list can have fewer than six entries.
        if (id != 0) entries.push_back(context_.LoadString(id));
    }
    return entries;
}

void SelectFilmPageModel::OnSetActive(ui::WizardSheetModel& sheet) {
    if (settings_) {
        // The clamp keeps the index on one of the two formats, because it is used to index
        // remembered_ just below.
        format_ = std::clamp(Frames(context_).FindFilmFormatIndex(settings_->filmFormat), 0, 1);
        type_ = Frames(context_).FindFilmTypeIndex(settings_->filmFormat, settings_->filmType);
        remembered_[static_cast<std::size_t>(format_)] = type_;
        context_.SetCurrentFilm(settings_->filmFormat, core::film::kWithoutGlass, settings_->filmType);
    }
    sheet.ShowButton(ui::kWizardBackButton, false);
}

void SelectFilmPageModel::SelectFormat(int index) {
    // An index outside the list, such as -1 for no choice, leaves format and type as they are.
    if (index == format_ || index < 0 || index >= static_cast<int>(remembered_.size())) return;
    format_ = index;
    type_ = remembered_[static_cast<std::size_t>(index)];
}

void SelectFilmPageModel::SelectType(int index) {
    type_ = index;
    remembered_[static_cast<std::size_t>(format_)] = index;
}

int SelectFilmPageModel::OnWizardNext(ui::WizardSheetModel& sheet) {
    remembered_[static_cast<std::size_t>(format_)] = type_;
    const core::FilmFormatCode format = core::GetFilmFormatCode(context_.modelConfig, format_);
    // The type position counts within the chosen format, so the format takes part in the lookup.
    const core::FilmTypeCode type = core::GetFilmTypeCode(context_.modelConfig, format_, type_);
    if (settings_) {
        settings_->filmFormat = format;
        settings_->filmType = type;
        settings_->formatText = FormatEntries()[static_cast<std::size_t>(format_)];
        const std::vector<std::string> types = TypeEntries();
        // A type position without an entry gives an empty text instead of reading past the list.
        settings_->typeText = type_ >= 0 && type_ < static_cast<int>(types.size()) ? types[static_cast<std::size_t>(type_)] : "";
        // Later pages ask the context, not the settings, for the film, so it has to be set before
        // the sheet moves on.
        context_.SetCurrentFilm(format, core::film::kWithoutGlass, type);
    }
    // Undoes the hiding done in OnSetActive; the button belongs to the sheet and would otherwise
    // stay hidden on the following pages.
    sheet.ShowButton(ui::kWizardBackButton, true);
    return ui::kWizardStep;
}

// ---- page 2 ----

void ChoiceIndexPageModel::OnSetActive(ui::WizardSheetModel&) {
    // Choice 0 stands for making the index and 1 for going without.
    if (settings_) choice_ = settings_->doIndex ? 0 : 1;
}

void ChoiceIndexPageModel::store() {
    if (!settings_) return;
    settings_->doIndex = choice_ == 0 ? 1 : 0;
    // Each yes asks for a new scan, even after an earlier one succeeded. A no leaves the flag
    // alone, since page 3 tests it together with doIndex.
    if (settings_->doIndex) settings_->indexPending = 1;
}

int ChoiceIndexPageModel::OnWizardNext(ui::WizardSheetModel&) {
    store();
    // Set on the way forward only, because page 3 comes next and uses it up; going back just
    // stores the choice.
    if (settings_ && settings_->doIndex) settings_->startIndex = 1;
    return ui::kWizardStep;
}

int ChoiceIndexPageModel::OnWizardBack(ui::WizardSheetModel&) {
    store();
    return ui::kWizardStep;
}

// ---- page 3 ----

SelectFramePageModel::SelectFramePageModel(core::CoreContext& context, EasyWizardSettings* settings)
    : context_(context), settings_(settings) {}

std::int32_t SelectFramePageModel::frameCount() const {
    return context_.frames().GetFrameCount(context_.GetCurrentFilmFormat());
}

void SelectFramePageModel::OnInitDialog() {
    rebuild();
    fill({0});
}

void SelectFramePageModel::rebuild() {
    Frames(context_).RebuildFrameList(context_.GetCurrentFilmFormat(), context_.GetCurrentGlass(),
                                      context_.GetCurrentFilmType(), -1);
    applyTurn();
}

// A rebuilt list starts each frame at its own default turn; the box decides what every frame
// shows and is scanned with, so each frame is set to the box rather than turned by it.
void SelectFramePageModel::applyTurn() {
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    for (std::int32_t i = 0; i < frameCount(); ++i) {
        core::CFilmFrame* frame = Frames(context_).GetFrame(format, i);
        if (!frame) continue;
        std::int32_t rotation = 0, flipH = 0, flipV = 0;
        // The flips are read only to be handed back unchanged, while the old rotation is replaced.
        // Calling this again therefore gives the same result.
        frame->GetOrientation(&rotation, &flipH, &flipV);
        frame->SetOrientation(rotate_ ? 180 : 0, flipH, flipV);
    }
}

// Drops positions the list does not have and falls back to the first frame, so something is
// selected whenever there are frames. With 6 frames, {2, 7} becomes {2} and {9} becomes {0}; with
// none, the selection stays empty.
void SelectFramePageModel::fill(std::vector<std::int32_t> selection) {
    const std::int32_t count = frameCount();
    std::erase_if(selection, [count](std::int32_t k) { return k < 0 || k >= count; });
    if (selection.empty() && count > 0) selection.push_back(0);
    selection_ = std::move(selection);
    // The first selected position becomes the current frame, and -1 stands for none.
    Frames(context_).SetCurrentFrame(context_.GetCurrentFilmFormat(), selection_.empty() ? -1 : selection_.front());
    if (refresh) refresh();
}

std::vector<std::string> SelectFramePageModel::Labels() const {
    std::vector<std::string> labels;
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    for (std::int32_t i = 0; i < frameCount(); ++i) {
        const core::CFilmFrame* frame = context_.frames().GetFrame(format, i);
        // A missing frame still gets an empty label, so that label and frame positions stay in
        // step.
        labels.push_back(frame ? frame->GetNumberText() : std::string());
    }
    return labels;
}

void SelectFramePageModel::OnSetActive(ui::WizardSheetModel& sheet) {
    if (!settings_) return;
    // Next stays locked until TimerElapsed unlocks it.
    if (settings_->startIndex) sheet.EnableButton(ui::kWizardNextButton, false);
    // Loaded before applyTurn, which turns every frame by this value.
    rotate_ = settings_->rotate180 != 0;
    // A format that has no list yet (chosen anew on page 1) gets its default one.
    if ((settings_->doIndex && settings_->indexPending) || frameCount() == 0) {
        // An index scan that is still due also begins with a fresh list, even when there is one
        // already.
        Frames(context_).RebuildFrameList(context_.GetCurrentFilmFormat(), context_.GetCurrentGlass(),
                                          context_.GetCurrentFilmType(), -1);
    }
    applyTurn();
    // The frames chosen before are shown chosen again.
    std::vector<std::int32_t> chosen;
    // A flag's index is the frame's position in the list; fill removes those the present list
    // lacks.
    for (int i = 0; i < kWizardFrameFlags; ++i)
        if (settings_->frameFlags[static_cast<std::size_t>(i)]) chosen.push_back(i);
    fill(std::move(chosen));
    if (settings_->startIndex) {
        // Cleared at once, so coming back to this page does not start the timer again.
        settings_->startIndex = 0;
        // Set before startTimer is called, because TimerElapsed ignores a tick that finds it
        // false.
        timerRunning_ = true;
        if (startTimer) startTimer(kIndexTimerMilliseconds);
    }
}

void SelectFramePageModel::TimerElapsed(ui::WizardSheetModel& sheet) {
    if (!timerRunning_) return;
    // Reset first, so a further tick of the same timer does nothing.
    timerRunning_ = false;
    // Unlocked before the tests below, as the user must be able to go on even when no scan is due.
    sheet.EnableButton(ui::kWizardNextButton, true);
    if (!settings_ || !settings_->doIndex || !settings_->indexPending || !runIndexScan) return;
    // A copy is taken because selection_ can change while the scan runs; it is put back by fill
    // afterwards.
    const std::vector<std::int32_t> chosen = selection_;
    // After a failed scan the flag stays set, and the page builds a fresh list the next time it is
    // shown.
    if (runIndexScan()) settings_->indexPending = 0;
    // The scan may have built the list anew for the holder it found.
    applyTurn();
    fill(chosen);
}

void SelectFramePageModel::SetRotate(bool on) {
    rotate_ = on;
    applyTurn();
    // The frames change but the selection does not, so a redraw is enough and fill is not needed.
    if (refresh) refresh();
}

void SelectFramePageModel::SelectionChanged(std::vector<std::int32_t> positions) {
    // Unlike fill, this takes the positions as they come and allows an empty selection; store does
    // the range check later.
    selection_ = std::move(positions);
    Frames(context_).SetCurrentFrame(context_.GetCurrentFilmFormat(), selection_.empty() ? -1 : selection_.front());
}

void SelectFramePageModel::store() {
    if (!settings_) return;
    settings_->rotate180 = rotate_ ? 1 : 0;
    // Old flags are wiped first, or frames no longer selected would stay chosen.
    settings_->frameFlags.fill(0);
    // The smaller of list length and flag count is the limit, so a frame beyond the flags can be
    // selected but is not remembered.
    const std::int32_t count = std::min<std::int32_t>(frameCount(), kWizardFrameFlags);
    for (std::int32_t k : selection_)
        if (k >= 0 && k < count) settings_->frameFlags[static_cast<std::size_t>(k)] = 1;
}

int SelectFramePageModel::OnWizardNext(ui::WizardSheetModel&) {
    store();
    return ui::kWizardStep;
}

int SelectFramePageModel::OnWizardBack(ui::WizardSheetModel&) {
    store();
    return ui::kWizardStep;
}

// ---- page 4 ----

void SelectJobPageModel::OnSetActive(ui::WizardSheetModel&) {
    if (settings_) purpose_ = settings_->purpose;
}

void SelectJobPageModel::store() {
    if (!settings_) return;
    settings_->purpose = purpose_;
    // A purpose without a caption leaves the earlier text in place.
    if (const std::string_view caption = PurposeCaption(purpose_); !caption.empty()) settings_->purposeText = caption;
}

int SelectJobPageModel::OnWizardNext(ui::WizardSheetModel&) {
    store();
    if (!settings_ || !IsMonochromeFilm(EffectiveFilmType(context_))) return ui::kWizardStep;
    // Monochrome film skips page 5, so its three flags are cleared here; values left from an
    // earlier colour film would otherwise reach the final page and the run.
    settings_->ice = settings_->roc = settings_->gem = 0;
    return kFinalPageTemplate;
}

int SelectJobPageModel::OnWizardBack(ui::WizardSheetModel&) {
    store();
    return ui::kWizardStep;
}

// ---- page 5 ----

void IcePageModel::OnSetActive(ui::WizardSheetModel&) {
    if (settings_) checks = {settings_->ice != 0, settings_->roc != 0, settings_->gem != 0};
}

void IcePageModel::store() {
    if (!settings_) return;
    settings_->ice = checks[0] ? 1 : 0;
    settings_->roc = checks[1] ? 1 : 0;
    settings_->gem = checks[2] ? 1 : 0;
}

int IcePageModel::OnWizardNext(ui::WizardSheetModel&) {
    store();
    return ui::kWizardStep;
}

int IcePageModel::OnWizardBack(ui::WizardSheetModel&) {
    store();
    return ui::kWizardStep;
}

// ---- page 6 ----

void FinalPageModel::OnSetActive(ui::WizardSheetModel& sheet) {
    // Taken once only, since a later activation could find the run caption already on the button
    // and save that instead.
    if (!savedNext_) savedNext_ = sheet.Button(ui::kWizardNextButton).caption;
    sheet.SetButtonCaption(ui::kWizardNextButton, context_.LoadString(kRunCaption));
    if (!settings_) {
        texts_ = {};
        return;
    }
    const auto onOff = [](std::int32_t flag) { return std::string(flag ? "ON" : "OFF"); };
    // The order is fixed: format, type, number of frames, purpose, then the three flags of page 5
    // as ON or OFF.
    texts_ = {settings_->formatText, settings_->typeText, std::to_string(settings_->ChosenCount()), settings_->purposeText,
              onOff(settings_->ice), onOff(settings_->roc), onOff(settings_->gem)};
}

int FinalPageModel::OnWizardBack(ui::WizardSheetModel& sheet) {
    // The sheet shares this button among its pages, so the run caption must not stay on it.
    if (savedNext_) sheet.SetButtonCaption(ui::kWizardNextButton, *savedNext_);
    // The same test as in page 4's OnWizardNext; the two have to agree, or Back would open a page
    // that Next had skipped.
    if (IsMonochromeFilm(EffectiveFilmType(context_))) return kPurposePageTemplate;
    return ui::kWizardStep;
}

int FinalPageModel::OnWizardNext(ui::WizardSheetModel& sheet) {
    if (!settings_ || !run) return ui::kWizardStay;
    // When run returns false the sheet stays open on this page, and the user can start again or go
    // back.
    if (run()) sheet.EndSheet(ui::kWizardOk);
    // Stay is returned after success too: EndSheet has closed the wizard, and there is no page to
    // step to.
    return ui::kWizardStay;
}

} // namespace pexora::easy
