/*
 * Holds the correction choices in fields of its own while the page is shown: they are read from
 * the shared setting on entry and written back on Next and on Back. Between those calls the
 * setting does not follow the page.
 */
#include "app/main/models/wizard_correct_page_model.h"

#include "app/core/core_context.h"
#include "app/core/correction/correct_job_store.h"
#include "app/core/film/film_codes.h"
#include "app/main/models/wizard_pages.h"

namespace pexora::mainui {

namespace pref = core::pref;

WizardCorrectPageModel::WizardCorrectPageModel(core::CoreContext& context, CWizardSetting& setting)
    : context_(context), setting_(setting) {}

void WizardCorrectPageModel::OnSetActive(ui::WizardSheetModel&) {
    mode = setting_.correctionMode;
    jobName_ = setting_.correctionJobName;
    // A setting can name a job that has since been deleted; with the name cleared, Next asks for a
    // new choice.
    if (!jobName_.empty() && !core::CCorrectJobStore(context_).CorrectJobExists(jobName_)) jobName_.clear();
    autoToneCurve = setting_.autoToneCurve != 0;
    autoColorBalance = setting_.autoColorBalance != 0;
    autoHsl = setting_.autoHsl != 0;
}

int WizardCorrectPageModel::OnWizardNext(ui::WizardSheetModel&) {
    // Stored before the check, so the mode is kept in the setting even when Next is refused.
    store();
    if (mode == kCorrectionJob && jobName_.empty()) {
        context_.ShowMessage(kWizardNoJobChosen);
        return ui::kWizardStay;
    }
    return ui::kWizardStep;
}

int WizardCorrectPageModel::OnWizardBack(ui::WizardSheetModel& sheet) {
    store();
    // ROC stands in for the exposure page: step back from it.
    if (IcePageApplies(context_, setting_) && setting_.preferences.Word(pref::kRocOn) == 1)
        sheet.SetActivePage(kWizardExposurePageIndex);
    return ui::kWizardStep;
}

std::string WizardCorrectPageModel::JobLabel() const {
    return jobName_.empty() ? context_.LoadString(kWizardNoJobString) : jobName_;
}

bool WizardCorrectPageModel::AutoHslEnabled() const {
    return mode == kAutomaticCorrection && core::IsColorFilmType(setting_.GetFilmType(), context_.currentScanner);
}

// The automatic switches are written whatever the mode, so they survive a change to another mode
// and back.
void WizardCorrectPageModel::store() {
    setting_.correctionMode = mode;
    setting_.correctionJobName = jobName_;
    setting_.autoToneCurve = autoToneCurve ? 1 : 0;
    setting_.autoColorBalance = autoColorBalance ? 1 : 0;
    setting_.autoHsl = autoHsl ? 1 : 0;
    setting_.autoReserved = 0;
}

} // namespace pexora::mainui
