/*
 * Passes the trimming choice between the setting and two public fields, and decides on Next where
 * the sheet goes. When IcePageApplies says no, the sheet is first put on the ICE page, so that the
 * step leads past it to the exposure page.
 */
#include "app/main/models/wizard_scan_page_model.h"

#include "app/core/core_context.h"
#include "app/main/models/wizard_pages.h"

namespace pexora::mainui {

namespace pref = core::pref;

WizardScanPageModel::WizardScanPageModel(core::CoreContext& context, CWizardSetting& setting)
    : context_(context), setting_(setting) {}

void WizardScanPageModel::OnSetActive(ui::WizardSheetModel&) {
    autoTrim = setting_.autoTrim != 0;
    trimSide = setting_.trimSide;
}

int WizardScanPageModel::OnWizardNext(ui::WizardSheetModel& sheet) {
    store();
    if (!IcePageApplies(context_, setting_)) {
        // Nothing of the next page applies to this film: none of its switches may stay on.
        core::CPreferences& words = setting_.preferences;
        words.Word(pref::kGemOn) = 0;
        words.Word(pref::kRocOn) = 0;
        words.Word(pref::kIceOn) = 0;
        sheet.SetActivePage(kWizardIcePageIndex);
    }
    return ui::kWizardStep;
}

int WizardScanPageModel::OnWizardBack(ui::WizardSheetModel&) {
    store();
    return ui::kWizardStep;
}

std::int32_t WizardScanPageModel::DataSizeBits() const {
    const std::int32_t mode = setting_.preferences.Word(pref::kCaptureMode);
    // Capture modes 1 and 2 give 16 bits; any other value, 0 included, gives 8.
    return mode == 1 || mode == 2 ? 16 : 8;
}

void WizardScanPageModel::store() {
    setting_.autoTrim = autoTrim ? 1 : 0;
    setting_.trimSide = trimSide;
}

} // namespace pexora::mainui
