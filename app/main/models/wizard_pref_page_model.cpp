/*
 * Moves a group of preference words between the wizard's setting and public fields that the window
 * edits directly. OnSetActive loads them and settles the film type on which the enable queries
 * depend; store() writes them back on Next and Back. The queries only tell what to disable and
 * never change a value. The profile path is private because it has to pass the scanner's check in
 * ChooseProfile.
 */
#include "app/main/models/wizard_pref_page_model.h"

#include <filesystem>
#include <system_error>

#include "app/core/core_context.h"
#include "app/core/scanner/scanner.h"
#include "app/core/util/file_dialogs.h"
#include "app/core/util/text_utils.h"

namespace pexora::mainui {

namespace film = core::film;
namespace pref = core::pref;

WizardPrefPageModel::WizardPrefPageModel(core::CoreContext& context, core::CScanner& scanner, CWizardSetting& setting)
    : context_(context), scanner_(scanner), setting_(setting) {}

void WizardPrefPageModel::OnSetActive(ui::WizardSheetModel&) {
    filmType_ = setting_.GetFilmType();
    // The detected type is kept in this page only; the setting still says kAuto. It is found once
    // per activation, so the enable queries do not change while the page is shown.
    if (filmType_ == film::kAuto) filmType_ = scanner_.GetDetectedFilmType(true);
    colour_ = core::IsColorFilmType(filmType_, &scanner_);

    const core::CPreferences& words = setting_.preferences;
    autoExposurePositive = words.Word(pref::kAutoExposurePositive) != 0;
    negativeManual = words.Word(pref::kNegativeExposureManual) != 0;
    autoFocus = words.Word(pref::kAutoFocus) != 0;
    captureMode = words.Word(pref::kCaptureMode);
    multiSample = words.Word(pref::kMultiSample);
    colorMatching = words.Word(pref::kColorMatching) != 0;
    colourSpace = words.Word(pref::kOutputColourSpace);
    useMonitorProfile = words.Word(pref::kUseMonitorProfile) != 0;
    apsRotate = words.Word(pref::kApsRotate180) != 0;
    // A profile that is gone is as good as none.
    profilePath_ = words.MonitorProfilePath();
    // The overload with an error code does not throw; a path that cannot be examined gives false
    // and is dropped like a missing one. The next store() then writes the empty path into the
    // setting.
    std::error_code error;
    if (profilePath_.empty() || !std::filesystem::exists(profilePath_, error)) profilePath_.clear();
}

int WizardPrefPageModel::OnWizardNext(ui::WizardSheetModel&) {
    // Stored before the check, so the entries are in the setting even when Next is refused for
    // want of a profile.
    store();
    if (colorMatching && useMonitorProfile && profilePath_.empty()) {
        context_.ShowMessage(kWizardNoProfile);
        return ui::kWizardStay;
    }
    return ui::kWizardStep;
}

int WizardPrefPageModel::OnWizardBack(ui::WizardSheetModel&) {
    store();
    return ui::kWizardStep;
}

void WizardPrefPageModel::ChooseProfile() {
    core::FileDialogRequest request;
    request.filter = context_.LoadString(kWizardProfileFilter);
    request.defaultExtension = "ICM";
    // A refused profile opens the dialog again with the same request. profilePath_ changes only on
    // acceptance, so Cancel keeps the earlier choice, even after several refusals.
    for (;;) {
        std::string path;
        if (context_.fileDialogs().Run(request, path) != core::kFileDialogOk) return;
        // The scanner tells why it refuses a profile.
        if (scanner_.VerifyMonitorProfile(path)) {
            profilePath_ = path;
            return;
        }
    }
}

std::string WizardPrefPageModel::ProfileLabel() const { return core::GetFileTitle(profilePath_, false); }

bool WizardPrefPageModel::NegativeExposureEnabled() const {
    return filmType_ == film::kColourNegative || filmType_ == film::kMonoNegative || filmType_ == film::kMonoExtra;
}

bool WizardPrefPageModel::MultiSampleEnabled() const { return context_.modelConfig.ScannerType != 7; }

bool WizardPrefPageModel::ApsRotateEnabled() const { return context_.modelConfig.ScannerType != 8; }

// Values of disabled controls are written too, so a choice is not lost by passing through with a
// film that cannot use it. CWizardSetting::PrepareForRun later clears auto exposure and colour
// matching where the film type rules them out.
void WizardPrefPageModel::store() {
    core::CPreferences& words = setting_.preferences;
    words.Word(pref::kAutoExposurePositive) = autoExposurePositive ? 1 : 0;
    words.Word(pref::kNegativeExposureManual) = negativeManual ? 1 : 0;
    words.Word(pref::kAutoFocus) = autoFocus ? 1 : 0;
    words.Word(pref::kCaptureMode) = captureMode;
    words.Word(pref::kMultiSample) = multiSample;
    words.Word(pref::kColorMatching) = colorMatching ? 1 : 0;
    words.Word(pref::kOutputColourSpace) = colourSpace;
    words.Word(pref::kUseMonitorProfile) = useMonitorProfile ? 1 : 0;
    words.Word(pref::kApsRotate180) = apsRotate ? 1 : 0;
    words.SetMonitorProfilePath(profilePath_);
}

} // namespace pexora::mainui
