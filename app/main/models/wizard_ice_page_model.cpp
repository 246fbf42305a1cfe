/*
 * Edits four preference words of the wizard's setting through private copies. OnSetActive loads
 * the copies, the setters change them, and store() writes them back on both Next and Back. The
 * level exists twice, as the number level_ and as the text levelText_; the text is what store()
 * checks and takes, so both buttons are refused while it is no valid level.
 */
#include "app/main/models/wizard_ice_page_model.h"

#include <algorithm>

#include "app/core/core_context.h"
#include "app/core/film/film_codes.h"
#include "app/main/models/dialog_fields.h"
#include "app/main/models/wizard_pages.h"

namespace pexora::mainui {

namespace pref = core::pref;

// The film type is read from the setting's chosen frame at each call, so the answer can change
// when another format or film type is chosen.
bool IcePageApplies(const core::CoreContext& context, const CWizardSetting& setting) {
    const core::FilmTypeCode type = setting.GetFilmType();
    const std::int32_t scannerType = context.modelConfig.ScannerType;
    return core::IsColorFilmType(type, context.currentScanner) && type != core::film::kColourExtra &&
           scannerType != 7 && scannerType != 3;
}

WizardIcePageModel::WizardIcePageModel(core::CoreContext& context, CWizardSetting& setting)
    : context_(context), setting_(setting) {}

void WizardIcePageModel::OnSetActive(ui::WizardSheetModel&) {
    const core::CPreferences& words = setting_.preferences;
    ice_ = words.Word(pref::kIceOn) != 0;
    roc_ = words.Word(pref::kRocOn) != 0;
    gem_ = words.Word(pref::kGemOn) != 0;
    // A stored level outside the range is pulled into it before it is shown, for example 130
    // becomes 100, so the page never opens with a text that store() would refuse.
    SliderMoved(std::clamp(words.Word(pref::kGemLevel), 0, kWizardGemLevelMaximum));
    refresh();
}

// The ROC word is tested after store() has written it as 1 or 0, so it reflects the switch on the
// page. With ROC on, the sheet is put on page 5 first and the step leads on to page 6.
int WizardIcePageModel::OnWizardNext(ui::WizardSheetModel& sheet) {
    if (!store()) return ui::kWizardStay;
    // ROC does the exposure page's work: step on from it.
    if (setting_.preferences.Word(pref::kRocOn) == 1) sheet.SetActivePage(kWizardExposurePageIndex);
    return ui::kWizardStep;
}

int WizardIcePageModel::OnWizardBack(ui::WizardSheetModel&) { return store() ? ui::kWizardStep : ui::kWizardStay; }

void WizardIcePageModel::SetIce(bool on) {
    ice_ = on;
    refresh();
}

void WizardIcePageModel::SetGem(bool on) {
    gem_ = on;
    refresh();
}

void WizardIcePageModel::SliderMoved(std::int32_t position) {
    level_ = std::clamp(position, 0, kWizardGemLevelMaximum);
    levelText_ = std::to_string(level_);
}

void WizardIcePageModel::LevelBoxLeft() {
    const FieldRead read = ReadIntegerField(kWizardGemLevelBox, levelText_, 0, kWizardGemLevelMaximum);
    // A text that is no level stays for Next to refuse.
    if (!read.error) level_ = read.value;
}

bool WizardIcePageModel::IceEnabled() const { return context_.modelConfig.iceAvailable != 0; }

// The capture mode comes from the setting, not from this page, so it counts as last stored there.
// A disabled ROC keeps its value in roc_, and store() still writes it;
// CWizardSetting::PrepareForRun clears it for mode 2.
bool WizardIcePageModel::RocEnabled() const { return setting_.preferences.Word(pref::kCaptureMode) != 2; }

void WizardIcePageModel::refresh() {
    // A setting may arrive with ICE on although the model lacks it; clearing the copy here makes
    // store() write 0.
    if (!IceEnabled()) ice_ = false;
}

bool WizardIcePageModel::store() {
    // The text is checked before any word is written, so a refusal leaves the preferences as they
    // were.
    const FieldRead read = ReadIntegerField(kWizardGemLevelBox, levelText_, 0, kWizardGemLevelMaximum);
    if (read.error) {
        context_.messages().Show(FieldErrorMessage(*read.error, context_.strings()));
        return false;
    }
    // The box and the slider show the same level from here on.
    SliderMoved(read.value);
    core::CPreferences& words = setting_.preferences;
    words.Word(pref::kIceOn) = ice_ ? 1 : 0;
    words.Word(pref::kRocOn) = roc_ ? 1 : 0;
    words.Word(pref::kGemOn) = gem_ ? 1 : 0;
    words.Word(pref::kGemLevel) = level_;
    return true;
}

} // namespace pexora::mainui
